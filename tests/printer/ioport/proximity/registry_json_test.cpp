// The registry's JSON text against nlohmann's own pretty print of the
// document it stands for, device types written as texts.

#include <gtest/gtest.h>

#include <string>

#include "printer/ioport/proximity/rariz_uved_registry.h"

namespace {

using nlohmann::json;
using printer::RegistrySettings;

// Each case pairs a registry with the document its text must equal byte for byte, so indentation,
// key order and escaping are all checked. A device type is written as its text: 1 becomes Printer
// and 3 becomes RA-VezIder, and 3.0 and true count as 3 and 1. A type without a text, such as 7,
// loses its key while the entry stays. Entries that are no objects pass through unchanged.
TEST(ProximityRegistry, TheTextIsThePrettyPrintOfTheWholeDocument) {
  const struct {
    const char* what;
    RegistrySettings registry;
    json document;
  } cases[] = {
      {"empty", {}, json::object()},
      {"an empty entry", {{"BT:A", json::object()}}, {{"BT:A", json::object()}}},
      {"an unknown type alone", {{"BT:A", {{"Device Type", 7}}}}, {{"BT:A", json::object()}}},
      {"types of other kinds",
       {{"BT:A", {{"Device Type", 3.0}, {"MAC Address", "M"}}}, {"BT:B", {{"Device Type", true}}}},
       {{"BT:A", {{"Device Type", "RA-VezIder"}, {"MAC Address", "M"}}}, {"BT:B", {{"Device Type", "Printer"}}}}},
      {"nested values",
       {{"BT:A",
         {{"Extra", {{"list", {1, {{"x", json::array()}}, "a\nb"}}, {"o", json::object()}}},
          {"Device Type", 1},
          {"Nick Name", "Till"}}}},
       {{"BT:A",
         {{"Extra", {{"list", {1, {{"x", json::array()}}, "a\nb"}}, {"o", json::object()}}},
          {"Device Type", "Printer"},
          {"Nick Name", "Till"}}}}},
      {"entries that are no objects",
       {{"BT:L", {1, 2}}, {"BT:N", nullptr}, {"BT:S", "text"}},
       {{"BT:L", {1, 2}}, {"BT:N", nullptr}, {"BT:S", "text"}}},
      {"keys to escape", {{"BT:\"q\"\\\xC3\xA9\n", {{"k\ty", 1}}}}, {{"BT:\"q\"\\\xC3\xA9\n", {{"k\ty", 1}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so the check below sees only what this call wrote.
    std::string failure;
    const auto text = printer::registryToJSON(c.registry, &failure);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), c.document.dump(2));
    EXPECT_TRUE(failure.empty());
  }
}

// The byte 0xFF occurs nowhere in UTF-8. One such key costs the whole text, the good entry
// included.
TEST(ProximityRegistry, APortNameThatIsNoUTF8GivesNothingAndADescription) {
  std::string failure;
  EXPECT_EQ(printer::registryToJSON({{"BT:ok", {{"MAC Address", "A"}}}, {"BT:\xFF", json::object()}}, &failure),
            std::nullopt);
  // The description also shows the good entry, so it covers more than the offending key.
  EXPECT_NE(failure.find("BT:ok"), std::string::npos);
}

}  // namespace

// The model and version a firmware text gives, and the number a version
// text stands for.

#include "printer/ioport/facade/firmware_information.h"

#include <gtest/gtest.h>

namespace {

using printer::deriveFirmwareNames;
using printer::versionFloatValue;

// An empty text and a missing one are different results here: "S7T1" gives an empty version,
// "DOR100LAN" gives none.
TEST(FirmwareNames, Derivation) {
  struct Case {
    const char* firmware;
    bool fixedPort;
    std::optional<std::string> model, version;
  };
  // After "ver" in any case, the version is the run of digits and dots, so "Ver2.1a" stops at the
  // a and "X Verb" has none. Texts starting with S7 take the remainder instead, less KR, J1 or T1
  // where present.
  const Case cases[] = {
      {"RIV654 (RAD_O-001) Ver2.1a", false, "RIV654 (RAD_O-001) ", "2.1"},
      {"RIV654 (RAD_O-001) Ver2.1a", true, std::nullopt, std::nullopt},
      {"DOR100LAN", false, "DOR100LAN", std::nullopt},
      {"DOR100LAN Ver2.0", false, "DOR100LAN Ver2.0", std::nullopt},
      {"S7KR0123", false, "VU700", "0123"},
      {"S7J1xy", false, "VU700", "xy"},
      {"S7T1", false, "VU700", ""},
      {"S7AB12", false, "VU700", "AB12"},
      {"S7", false, "VU700", ""},
      {"RAD143IIIW (RAD_O-001) VER3.1 a", false, "RAD143IIIW (RAD_O-001) ", "3.1"},
      {"ZA-Z300 ver2.4.1-b", false, "ZA-Z300 ", "2.4.1"},
      {"Ver", false, "", std::nullopt},
      {"X Verb", false, "X ", std::nullopt},
      {"Ver.5", false, "", ".5"},
      {"", false, std::nullopt, std::nullopt},
      {"no release", false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto names = deriveFirmwareNames(c.firmware, c.fixedPort);
    EXPECT_EQ(names.modelName, c.model) << c.firmware;
    EXPECT_EQ(names.firmwareVersion, c.version) << c.firmware;
  }
}

TEST(FirmwareNames, VersionNumbers) {
  // Only a leading plain decimal number counts: "2.4.1" stops at the second dot, "1e3" at the e,
  // and text without a number gives 0.
  const std::pair<const char*, float> cases[] = {
      {"2.4a", 2.4f}, {"2.4", 2.4f}, {"2.39", 2.39f}, {"10", 10.0f}, {"", 0.0f},   {"a1", 0.0f},
      {" 2.0", 2.0f}, {"2.10", 2.1f}, {".5", 0.5f},   {"-1.5", -1.5f}, {"+3", 3.0f}, {"2,4", 2.0f},
      {"nan", 0.0f},  {"inf", 0.0f},  {"Infinity", 0.0f}, {"1e3", 1.0f}, {"2.4.1", 2.4f}, {".", 0.0f},
  };
  for (const auto& [text, value] : cases) EXPECT_FLOAT_EQ(versionFloatValue(text), value) << text;
  // The gates compare these numbers.
  EXPECT_TRUE(versionFloatValue("2.39") < 2.4f);
  // Needs exact equality, which EXPECT_FLOAT_EQ does not prove. A double 2.4 lies just below 2.4f
  // and would wrongly count as older.
  EXPECT_FALSE(versionFloatValue("2.4") < 2.4f);
  EXPECT_TRUE(versionFloatValue("2.0") >= 2.0f);
}

}  // namespace

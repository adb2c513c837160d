/*
 * Checks the bytes the scale command builders collect and the frames passThroughCommands wraps
 * them in. Append calls add to one buffer in call order, and passThroughCommands puts 1B 1D 42 50
 * and a low-byte-first length before it. The base class adds only bytes given to it directly,
 * while APSBuilderImpl supplies the scale's own commands.
 */
#include "printer/commands/devices/scale_command_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace {

using printer::APSBuilderImpl;
using printer::Bytes;
using printer::ISSCBBuilder;
using tests::hex;
using tests::toHex;

// Two commands share one frame: three bytes each give the length 06 00. A builder with no commands
// still gives a frame, with length 0.
TEST(APSBuilderImpl, CommandsInTheirFrame) {
  struct Case {
    std::string name;
    std::function<void(APSBuilderImpl&)> op;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {"nothing", [](APSBuilderImpl&) {}, "1B 1D 42 50 00 00"},
      {"zero clear", [](APSBuilderImpl& b) { b.appendZeroClear(); }, "1B 1D 42 50 03 00 0A 5A 0D"},
      {"unit change", [](APSBuilderImpl& b) { b.appendUnitChange(); }, "1B 1D 42 50 03 00 0A 55 0D"},
      {"weight request", [](APSBuilderImpl& b) { b.appendWeightRequest(); }, "1B 1D 42 50 03 00 0A 57 0D"},
      {"in sequence",
       [](APSBuilderImpl& b) {
         b.appendZeroClear();
         b.appendWeightRequest();
       },
       "1B 1D 42 50 06 00 0A 5A 0D 0A 57 0D"},
  };
  for (const Case& c : cases) {
    APSBuilderImpl builder;
    c.op(builder);
    EXPECT_EQ(toHex(builder.passThroughCommands()), toHex(hex(c.frame))) << c.name;
  }
}

TEST(ISSCBBuilder, BaseAppendsOnlyVerbatimBytes) {
  ISSCBBuilder builder;
  builder.appendZeroClear();
  builder.appendUnitChange();
  EXPECT_TRUE(builder.commands().empty());
  builder.appendByte(0x0A);
  builder.appendData(hex("57"));
  const Bytes cr = hex("0D FF");
  // Only the first of the two bytes is appended; the null pointer with count 3 below adds nothing.
  builder.appendBytes(cr.data(), 1);
  builder.appendBytes(nullptr, 3);
  EXPECT_EQ(toHex(builder.passThroughCommands()), "1B 1D 42 50 03 00 0A 57 0D");
  // Framing leaves the collected bytes as they were.
  EXPECT_EQ(toHex(builder.commands()), "0A 57 0D");
}

// 65536 bytes exceed the 16-bit length by one, so they become frames of 65535 and 1 byte, with 12
// header bytes in total.
TEST(ISSCBBuilder, LongCommandsAreSplitIntoScaleFrames) {
  ISSCBBuilder builder;
  builder.appendData(Bytes(65536, 0x57));
  const Bytes out = builder.passThroughCommands();
  ASSERT_EQ(out.size(), 65536u + 12);
  EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + 6)), "1B 1D 42 50 FF FF");
  EXPECT_EQ(toHex(Bytes(out.begin() + 6 + 65535, out.end())), "1B 1D 42 50 01 00 57");
}

}  // namespace

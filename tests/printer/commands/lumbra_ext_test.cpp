/*
 * Checks which concrete classes the LumbraExt factories return and that their results share no
 * state. The model number is passed to each factory but must not affect the class, so extreme and
 * negative values are tried as well as plain ones.
 */
#include "printer/commands/lumbra_ext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/support/hex.h"

namespace {

using printer::LumbraExt;
using tests::toHex;

// One device model of each kind: every model number gives the same class.
constexpr std::int64_t kModels[] = {0, 1, -1, 99, std::numeric_limits<std::int64_t>::min()};

TEST(LumbraExt, DeviceFactoriesIgnoreTheModelNumber) {
  for (std::int64_t model : kModels) {
    const auto display = LumbraExt::createDisplayCommandBuilder(model);
    // dynamic_cast on a pointer gives null for an object of another class, so this tests the
    // concrete type behind the returned interface.
    EXPECT_NE(dynamic_cast<printer::DIR222BuilderImpl*>(display.get()), nullptr) << model;
    const auto scale = LumbraExt::createScaleCommandBuilder(model);
    EXPECT_NE(dynamic_cast<printer::APSBuilderImpl*>(scale.get()), nullptr) << model;
    const auto displayConnect = LumbraExt::createDisplayConnectParser(model);
    EXPECT_NE(dynamic_cast<printer::SDCPConnectParser*>(displayConnect.get()), nullptr) << model;
    const auto bcrConnect = LumbraExt::createBcrConnectParser(model);
    EXPECT_NE(dynamic_cast<printer::SBcrCPConnectParser*>(bcrConnect.get()), nullptr) << model;
    const auto scaleConnect = LumbraExt::createScaleConnectParser(model);
    EXPECT_NE(dynamic_cast<printer::SSCPConnectParser*>(scaleConnect.get()), nullptr) << model;
    const auto weight = LumbraExt::createScaleWeightParser(model);
    EXPECT_NE(dynamic_cast<printer::APSWeightParserImpl*>(weight.get()), nullptr) << model;
  }
}

TEST(LumbraExt, EachCallGivesAFreshObject) {
  const auto first = LumbraExt::createDisplayCommandBuilder(0);
  // Changed before second is created, so a shared builder would carry this command over. The count
  // after 40 goes from 00 00 to 04 00 for the four bytes added.
  first->appendClearScreen();
  const auto second = LumbraExt::createDisplayCommandBuilder(0);
  EXPECT_EQ(toHex(second->passThroughCommands()), "1B 1D 42 40 00 00");
  EXPECT_EQ(toHex(first->passThroughCommands()), "1B 1D 42 40 04 00 1B 5B 32 4A");
}

}  // namespace

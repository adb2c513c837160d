#pragma once
// The printer library's entry: its version text and the factories of the
// command builders and of the builders and reply parsers for the devices
// behind the printer. Each factory returns a new object owned by the caller.

#include <cstdint>
#include <memory>

#include "printer/commands/display_command_builder.h"
#include "printer/commands/peripheral_parsers.h"
#include "printer/commands/scale_command_builder.h"

namespace printer {

class LumbraExt {
 public:
  LumbraExt() = delete;

  // -- printer command builders ----------------------------------------------
  // (description and createCommandBuilder)

  // -- devices behind the printer ---------------------------------------------
  // There is one model of each device; the model number is not read.
  static std::unique_ptr<ISDCBBuilder> createDisplayCommandBuilder(std::int64_t model);
  static std::unique_ptr<ISSCBBuilder> createScaleCommandBuilder(std::int64_t model);
  static std::unique_ptr<ISCPConnectParser> createDisplayConnectParser(std::int64_t model);
  static std::unique_ptr<ISCPConnectParser> createBcrConnectParser(std::int64_t model);
  static std::unique_ptr<ISCPConnectParser> createScaleConnectParser(std::int64_t model);
  static std::unique_ptr<ISSCPWeightParser> createScaleWeightParser(std::int64_t model);
};

}  // namespace printer

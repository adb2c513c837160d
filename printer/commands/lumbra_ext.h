#pragma once
// The printer library's entry: its version text and the factories of the
// command builders and of the builders and reply parsers for the devices
// behind the printer. Each factory returns a new object owned by the caller.

#include <cstdint>
#include <memory>
#include <string>

#include "printer/commands/builder.h"
#include "printer/commands/devices/display_command_builder.h"
#include "printer/commands/devices/peripheral_parsers.h"
#include "printer/commands/devices/scale_command_builder.h"
#include "printer/commands/types.h"

namespace printer {

class LumbraExt {
 public:
  LumbraExt() = delete;

  // -- printer command builders ----------------------------------------------
  // "Lumbra_Extension version 1.8.0".
  static std::string description();
  // A new command builder for the emulation; VuvaPRNT for 1 and for every
  // number without a builder of its own.
  static std::unique_ptr<ISCBBuilder> createCommandBuilder(LumbraExtEmulation emulation);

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

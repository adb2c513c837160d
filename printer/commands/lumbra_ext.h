#pragma once
// The printer library's entry: its version text and the factories of its
// builders. It holds no state.

#include <memory>
#include <string>

#include "printer/commands/builder.h"
#include "printer/commands/types.h"

namespace printer {

class LumbraExt {
 public:
  // "Lumbra_Extension version 1.8.0".
  static std::string description();

  // A new command builder for the emulation; VuvaPRNT for 1 and for every
  // number without a builder of its own.
  static std::unique_ptr<ISCBBuilder> createCommandBuilder(LumbraExtEmulation emulation);
};

}  // namespace printer

#include "printer/commands/lumbra_ext.h"

#include "printer/commands/emulation_builders.h"

namespace printer {

namespace {

constexpr const char* kVersion = "1.8.0";

}  // namespace

std::string LumbraExt::description() { return std::string("Lumbra_Extension version ") + kVersion; }

std::unique_ptr<ISCBBuilder> LumbraExt::createCommandBuilder(LumbraExtEmulation emulation) {
  switch (emulation) {
    case LumbraExtEmulation::VuvaLine:
      return std::make_unique<VuvaLineBuilderImpl>();
    case LumbraExtEmulation::VuvaGraphic:
      return std::make_unique<VuvaGraphicBuilderImpl>();
    case LumbraExtEmulation::EscPos:
      return std::make_unique<EscPosBuilderImpl>();
    case LumbraExtEmulation::EscPosMobile:
      return std::make_unique<EscPosMobileBuilderImpl>();
    case LumbraExtEmulation::VuvaDotImpact:
      return std::make_unique<VuvaDotImpactBuilderImpl>();
    case LumbraExtEmulation::VuvaPRNTL:
      return std::make_unique<VuvaPRNTLBuilderImpl>();
    case LumbraExtEmulation::VuvaPRNT:
    default:
      return std::make_unique<VuvaPRNTBuilderImpl>();
  }
}

}  // namespace printer

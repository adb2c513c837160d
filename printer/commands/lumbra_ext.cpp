/*
 * Turns a device or emulation choice into a new object handed back through its interface, so a
 * caller works with an ISCBBuilder or a parser without naming the concrete class. Only
 * createCommandBuilder chooses between classes; the factories for the devices behind the printer
 * each build one fixed class and ignore their argument. No state is kept between calls, so they
 * can come in any order, and two calls give two separate objects.
 */
#include "printer/commands/lumbra_ext.h"

#include "printer/commands/emulation_builders.h"

namespace printer {

// -- printer command builders ------------------------------------------------

std::string LumbraExt::description() { return "Lumbra_Extension version 1.8.0"; }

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
    // Catches values cast from numbers that name no enumerator, so the result is never null. An
    // emulation added to the enum without a case here also lands on this builder.
    default:
      return std::make_unique<VuvaPRNTBuilderImpl>();
  }
}

// -- devices behind the printer -----------------------------------------------

std::unique_ptr<ISDCBBuilder> LumbraExt::createDisplayCommandBuilder(std::int64_t) {
  return std::make_unique<DIR222BuilderImpl>();
}

std::unique_ptr<ISSCBBuilder> LumbraExt::createScaleCommandBuilder(std::int64_t) {
  return std::make_unique<APSBuilderImpl>();
}

std::unique_ptr<ISCPConnectParser> LumbraExt::createDisplayConnectParser(std::int64_t) {
  return std::make_unique<SDCPConnectParser>();
}

std::unique_ptr<ISCPConnectParser> LumbraExt::createBcrConnectParser(std::int64_t) {
  return std::make_unique<SBcrCPConnectParser>();
}

std::unique_ptr<ISCPConnectParser> LumbraExt::createScaleConnectParser(std::int64_t) {
  return std::make_unique<SSCPConnectParser>();
}

std::unique_ptr<ISSCPWeightParser> LumbraExt::createScaleWeightParser(std::int64_t) {
  return std::make_unique<APSWeightParserImpl>();
}

}  // namespace printer

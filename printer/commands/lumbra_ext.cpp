#include "printer/commands/lumbra_ext.h"

namespace printer {

// -- printer command builders ------------------------------------------------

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

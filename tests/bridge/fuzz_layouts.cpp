// Receipt and ticket documents from arbitrary bytes (malformed UTF-8 and
// JSON included) through both layouts: no crash, hang, leak or overread, and
// every document, readable or not, starts with the printer's initialisation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "bridge/layouts.h"
#include "platform/log.h"
#include "printer/commands/lumbra_ext.h"

namespace {

class DiscardingSink final : public platform::LogSink {
 public:
  void write(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setLogSink(std::make_shared<DiscardingSink>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  for (const bool receipt : {true, false}) {
    const auto builder = printer::LumbraExt::createCommandBuilder(printer::LumbraExtEmulation::VuvaLine);
    if (receipt)
      bridge::appendReceipt(*builder, document);
    else
      bridge::appendTicket(*builder, document);
    const printer::Bytes& bytes = builder->commands();
    if (bytes.size() < 2 || bytes[0] != 0x1B || bytes[1] != 0x40) std::abort();
  }
  return 0;
}

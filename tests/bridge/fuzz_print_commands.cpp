// A page's print-command list, from arbitrary bytes read as JSON, through the
// interpreter into every emulation's builder: no crash, hang, leak or
// overread, whatever kinds and numbers the commands hold. Images come from a
// stand-in source that gives a small picture, an error or nothing, so that
// every placement is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "bridge/print_commands.h"
#include "platform/log.h"
#include "printer/commands/lumbra_ext.h"

namespace {

class DiscardingSink final : public platform::LogSink {
 public:
  void write(std::string_view) override {}
};

bridge::ImageFetch fetch(const std::string& uri) {
  static const auto picture = [] {
    auto image = std::make_shared<platform::Image>(3, 2);
    for (std::int64_t x = 0; x < 3; ++x) image->at(x, x % 2) = platform::ARGBPixel{255, 0, 0, 0};
    return image;
  }();
  if (!uri.empty() && uri[0] == 'i') return {picture, ""};
  if (!uri.empty() && uri[0] == 'e') return {nullptr, "refused"};
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setLogSink(std::make_shared<DiscardingSink>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto commands = nlohmann::json::parse(data, data + size, nullptr, false);
  if (commands.is_discarded()) return 0;
  for (std::int64_t e = 1; e <= 7; ++e) {
    const auto builder = printer::LumbraExt::createCommandBuilder(static_cast<printer::LumbraExtEmulation>(e));
    builder->beginDocument();
    const auto outcome = bridge::appendCommands(*builder, &commands, fetch);
    builder->endDocument();
    if (outcome.imageFailure && outcome.imageFailure->index >= commands.size()) std::abort();
  }
  return 0;
}

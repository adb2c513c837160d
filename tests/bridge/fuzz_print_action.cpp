// The arguments of a page's "print" call, from arbitrary bytes read as JSON,
// through the printing plugin onto a scripted port: no crash, hang or leak,
// and exactly one answer per call, whatever the arguments hold. The first
// byte picks how the port behaves, so that every answer is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "platform/log.h"
#include "tests/bridge/plugin_harness.h"

namespace {

class DiscardingSink final : public platform::LogSink {
 public:
  void write(std::string_view) override {}
};

tests::PortScript scriptFor(std::uint8_t choice) {
  tests::PortScript script;
  script.offlineAtBegin = (choice & 1) != 0;
  script.offlineAtEnd = (choice & 2) != 0;
  if ((choice & 4) != 0)
    script.take = [](int call, std::uint32_t offered) { return call % 3 == 0 ? 0 : offered / 2 + 1; };
  if ((choice & 8) != 0) script.throwAt = static_cast<tests::PortStep>(1 + (choice >> 4) % 3);
  script.foreignException = (choice & 0x40) != 0;
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setLogSink(std::make_shared<DiscardingSink>());
  // Sleeps and the write limit pass at once.
  auto clock = std::make_shared<platform::TestClock>();
  clock->setAutoAdvance(true);
  platform::setClock(clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto arguments = nlohmann::json::parse(data + 1, data + size, nullptr, false);
  if (arguments.is_discarded()) return 0;
  tests::ScriptedRegistry registry;
  registry.script = scriptFor(data[0]);
  registry.refuse = (data[0] & 0x80) != 0;
  auto context = std::make_shared<tests::QueuedContext>();
  auto plugin = std::make_shared<bridge::VuvaPRNT>();
  plugin->setCommandDelegate(context);
  plugin->setPortRegistry(registry.registry());
  plugin->execute("print",
                  shell::InvokedCommand("VuvaPRNT.fuzz.1", "VuvaPRNT", "print",
                                        arguments.is_array() ? arguments : nlohmann::json::array({arguments})));
  context->runAll();
  if (context->results().size() != 1) std::abort();
  for (std::size_t i = 0; registry.port(i); ++i) {
    if (registry.releases()[i] != 1) std::abort();
  }
  return 0;
}

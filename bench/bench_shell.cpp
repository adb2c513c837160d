// The shell core's part of a page call: message in, plugin action, result
// through the main queue to the web view; and the script-safe JSON of a
// result. (bench_app measures the whole app, WebKit included.)

#include <benchmark/benchmark.h>

#include "bench/shell_core.h"
#include "shell/json_script.h"
#include "shell/view_controller.h"

namespace {

class Echo : public shell::Plugin {
 public:
  Echo() { addAction("echo", &Echo::echo); }
  void echo(const shell::InvokedCommand& command) {
    commandDelegate().sendPluginResult(
        shell::PluginResult::messageAsArray(shell::CommandStatus::OK, command.arguments()), command.callbackId());
  }
};

void BM_PageCallRoundTrip(benchmark::State& state) {
  shell::PluginRegistry registry;
  registry.registerClass<Echo>("Echo");
  bench::ShellCore core(R"({"Echo": "Echo"})", registry);
  const std::string message =
      R"({"callbackId":"Echo.bench.1","service":"Echo","action":"echo","args":["TCP:192.168.1.100","VuvaPRNT",{"text":"Total  12.50\n","cutReceipt":true}]})";
  for (auto _ : state) benchmark::DoNotOptimize(core.roundTrip(message).data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageCallRoundTrip);

void BM_ScriptSafeResult(benchmark::State& state) {
  nlohmann::json message = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) {
    message.push_back({{"portName", "TCP:192.168.1." + std::to_string(i)},
                       {"modelName", "Receipt printer \u00e9\u20ac </script>\u2028"},
                       {"macAddress", "00:11:62:00:00:" + std::to_string(10 + i)}});
  }
  const auto result = shell::PluginResult::messageAsArray(shell::CommandStatus::OK, message);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string payload = result.payloadFor("VuvaPRNT.bench.7");
    bytes += payload.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ScriptSafeResult);

}  // namespace

BENCHMARK_MAIN();

// The senders against the port calls they make, with a 64 KiB job into the
// loopback printer:
// - sendCommands on a port kept open (BM_CommunicationSend) against the
//   checked block's calls made directly on it (BM_CheckedBlockDirect);
// - sendCommands by name (BM_CommunicationSendByName) against getPort, those
//   calls and releasePort made directly (BM_ByNameDirect).
// The ...ShareOf... runs take both in turn and report the sender's speed as
// a share of the direct calls' ("share").

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/loopback_job.h"
#include "bridge/communication.h"
#include "printer/ioport/facade/da_zera.h"

namespace {

const char* const kAddress = "127.27.200.1";
const std::string kPortName = std::string("TCP:") + kAddress;
constexpr std::size_t kJobBytes = 64 * 1024;
constexpr std::uint32_t kTimeoutMillis = 10000;

std::vector<std::uint8_t> job() {
  auto bytes = bench::makeJob();
  bytes.resize(kJobBytes);
  return bytes;
}

// What sendCommands asks of the port, asked directly.
bool checkedBlockDirect(printer::DAZera& port, const std::vector<std::uint8_t>& bytes) {
  try {
    printer::VuvaPrinterStatus_2 status{};
    port.beginCheckedBlock(&status, 2);
    if (status.offline == 1) return false;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (std::uint32_t written = 0; written < length;) {
      written += port.writePort(bytes.data(), bytes.size(), written, length - written);
    }
    port.setEndCheckedBlockTimeoutMillis(30000);
    port.endCheckedBlock(&status, 2);
    return status.offline != 1;
  } catch (const printer::PortException&) {
    return false;
  }
}

bool byNameDirect(const std::vector<std::uint8_t>& bytes) {
  auto port = printer::DAZera::getPort(kPortName, "", kTimeoutMillis);
  if (!port) return false;
  const bool ok = checkedBlockDirect(*port, bytes);
  printer::DAZera::releasePort(port);
  return ok;
}

bool sendByName(const std::vector<std::uint8_t>& bytes) {
  return bridge::Communication::sendCommands(bytes, kPortName, "", kTimeoutMillis);
}

// Runs the job once per iteration, on the wall clock (it waits for the
// printer); stops at the first that fails.
template <typename Job>
void everyIteration(benchmark::State& state, Job run) {
  for (auto _ : state) {
    if (!run()) {
      state.SkipWithError("a job failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobBytes));
}

void BM_CommunicationSend(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto bytes = job();
  auto port = printer::DAZera::getPort(kPortName, "", kTimeoutMillis);
  everyIteration(state, [&] { return port && bridge::Communication::sendCommands(bytes, port.get()); });
}
BENCHMARK(BM_CommunicationSend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckedBlockDirect(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto bytes = job();
  auto port = printer::DAZera::getPort(kPortName, "", kTimeoutMillis);
  everyIteration(state, [&] { return port && checkedBlockDirect(*port, bytes); });
}
BENCHMARK(BM_CheckedBlockDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommunicationSendShareOfCheckedBlockDirect(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto bytes = job();
  auto port = printer::DAZera::getPort(kPortName, "", kTimeoutMillis);
  const auto seconds = bench::inTurn(
      state, [&] { return port && checkedBlockDirect(*port, bytes); },
      [&] { return port && bridge::Communication::sendCommands(bytes, port.get()); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}
BENCHMARK(BM_CommunicationSendShareOfCheckedBlockDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommunicationSendByName(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto bytes = job();
  everyIteration(state, [&] { return sendByName(bytes); });
}
BENCHMARK(BM_CommunicationSendByName)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ByNameDirect(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto bytes = job();
  everyIteration(state, [&] { return byNameDirect(bytes); });
}
BENCHMARK(BM_ByNameDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommunicationSendByNameShareOfByNameDirect(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto bytes = job();
  const auto seconds =
      bench::inTurn(state, [&] { return byNameDirect(bytes); }, [&] { return sendByName(bytes); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}
BENCHMARK(BM_CommunicationSendByNameShareOfByNameDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

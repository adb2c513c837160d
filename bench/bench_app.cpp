// The whole app, WebKit included: start-up to the first reply on the page,
// and one call-and-reply round trip from the page. Runs the end-to-end app
// of this build under a virtual display and reads the figures it prints.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A figure stays at -1 until its line has been read, so the caller can tell a missing start-up
// time from a measured one.
struct Figures {
  double startupMs = -1;
  double roundTripUs = -1;
  bool passed = false;
};

Figures runOnce(const fs::path& app, const fs::path& config) {
  const tests::TempDir homeDir("bench_app");
  const fs::path& home = homeDir.path();
  // The closing 2>&1 folds the error stream into the pipe, so the figures are found whichever
  // stream they are printed on.
  const std::string command = "env HOME='" + home.string() + "' XDG_CACHE_HOME='" + home.string() +
                              "/.cache' NO_AT_BRIDGE=1 xvfb-run -a '" + app.string() + "' --config='" +
                              config.string() + "' --watchdog=60 2>&1";
  Figures figures;
  if (FILE* out = popen(command.c_str(), "r")) {
    std::array<char, 4096> line{};
    const std::regex startup(R"(first reply on the page: ([0-9.]+) ms)");
    const std::regex trip(R"(round trip: ([0-9.]+) us)");
    std::cmatch match;
    while (std::fgets(line.data(), line.size(), out) != nullptr) {
      if (std::regex_search(line.data(), match, startup)) figures.startupMs = std::stod(match[1]);
      if (std::regex_search(line.data(), match, trip)) figures.roundTripUs = std::stod(match[1]);
      if (std::string(line.data()).find("E2E PASSED") != std::string::npos) figures.passed = true;
    }
    // pclose comes first in the && so that it runs, and waits for the child, even when no pass
    // line was seen. A run passes only with both that line and exit status 0.
    figures.passed = pclose(out) == 0 && figures.passed;
  }
  return figures;
}

void BM_AppStartupAndRoundTrip(benchmark::State& state) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  // From build/bench/bench_app this leads to build/tests/e2e, so both must sit in the same build
  // tree.
  const fs::path e2e = self.parent_path().parent_path() / "tests" / "e2e";
  if (!fs::exists(e2e / "pos_app_e2e")) {
    state.SkipWithError("the end-to-end app is not built (POS_BUILD_APP=OFF?)");
    return;
  }
  double tripSum = 0;
  for (auto _ : state) {
    const Figures figures = runOnce(e2e / "pos_app_e2e", e2e / "config.json");
    if (!figures.passed || figures.startupMs < 0) {
      state.SkipWithError("the end-to-end run failed");
      return;
    }
    // The library takes seconds here: a printed 450 ms becomes 0.45. The time is the app's own
    // figure, so launching the virtual display before it stays out.
    state.SetIterationTime(figures.startupMs / 1000.0);
    tripSum += figures.roundTripUs;
  }
  state.counters["round_trip_us"] = tripSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AppStartupAndRoundTrip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Fixed command encoders: the commands around one receipt line, and tab stops.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "printer/commands/code_page_commands.h"
#include "printer/commands/feed_commands.h"
#include "printer/commands/position_commands.h"
#include "printer/commands/spacing_commands.h"
#include "printer/commands/tab_position_command.h"
#include "printer/commands/text_style_commands.h"

namespace {

using namespace printer;

// A styled line: code page, alignment, magnification, emphasis on and off,
// underline on and off, spacing and a feed, in the ESC/POS and Vuva forms.
void BM_StyledLineCommands(benchmark::State& state) {
  Bytes buffer;
  buffer.reserve(1 << 16);
  for (auto _ : state) {
    buffer.clear();
    SCBCodePage::appendEscPos(buffer, SCBCodePageType::CP1252);
    SCBAlignment::appendEscPos(buffer, SCBAlignmentPosition::Center);
    SCBMultiple::appendEscPos(buffer, 2, 2);
    SCBEmphasis::appendEscPos(buffer, true);
    SCBUnderLine::appendEscPos(buffer, true);
    SCBCharacterSpace::appendEscPos(buffer, 1);
    SCBUnderLine::appendEscPos(buffer, false);
    SCBEmphasis::appendEscPos(buffer, false);
    SCBLineFeed::appendEscPos(buffer, 1);
    SCBCodePage::appendVuva(buffer, SCBCodePageType::CP1252);
    SCBAlignment::appendVuva(buffer, SCBAlignmentPosition::Center);
    SCBMultiple::appendVuva(buffer, 2, 2);
    SCBCharacterSpace::appendVuva(buffer, 1);
    SCBLineFeed::appendVuva(buffer, 1);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * 14);
}
BENCHMARK(BM_StyledLineCommands);

void BM_TabStops(benchmark::State& state) {
  std::vector<std::int64_t> positions;
  for (std::int64_t i = state.range(0); i > 0; --i) positions.push_back(i * 7 % 300 - 5);
  Bytes buffer;
  buffer.reserve(1 << 10);
  for (auto _ : state) {
    buffer.clear();
    SCBHorizontalTabPosition::appendEscPos(buffer, positions);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TabStops)->Arg(8)->Arg(32)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

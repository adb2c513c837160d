// The printing plugin's own work on a job, against the same job done by
// hand, on a 60-line receipt given as a parsed print-command list (alignment,
// emphasis, tabs, a Code 128 barcode, a QR code and a cut):
// - interpreted into a Vuva Line builder, against the same builder calls
//   made in C++;
// - printed by the page message of "print" through the shell core and the
//   one-shot write path onto the loopback printer, up to the answer, against
//   the same bytes written through getPort, a checked block and releasePort.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/loopback_job.h"
#include "bench/printing_page.h"
#include "bridge/checked_write.h"
#include "bridge/print_commands.h"
#include "printer/commands/builder.h"
#include "printer/commands/lumbra_ext.h"
#include "printer/ioport/facade/da_zera.h"

namespace {

using namespace printer;

constexpr int kItems = 54;

std::string itemLine(int i) { return "Item " + std::to_string(i) + "\t1 x 9.99\t9.99\n"; }

const std::string kBarcode = "{BR0012345";
const std::string kQr = "https://example.test/r/12345";

// The receipt as the page sends it: 60 commands.
const nlohmann::json& receiptCommands() {
  static const nlohmann::json list = [] {
    nlohmann::json l = nlohmann::json::array();
    l.push_back({{"appendCodePage", "CP1252"}});
    l.push_back({{"appendEncoding", "Windows-1252"}});
    l.push_back({{"appendAlignment", "center"}, {"data", "Caf\xC3\xA9 Vuva\n"}});
    l.push_back({{"appendHorizontalTabPosition", {20, 32}}});
    for (int i = 0; i < kItems; ++i) {
      if (i % 2 == 0)
        l.push_back({{"appendEmphasis", itemLine(i)}});
      else
        l.push_back({{"append", itemLine(i)}});
    }
    l.push_back({{"appendBarcode", kBarcode},
                 {"BarcodeSymbology", "Code128"},
                 {"BarcodeWidth", "Mode2"},
                 {"height", 60},
                 {"hri", true},
                 {"alignment", "center"}});
    l.push_back({{"appendQrCode", kQr}, {"QrCodeModel", "No2"}, {"QrCodeLevel", "M"}, {"cell", 5}, {"alignment", "center"}});
    l.push_back({{"appendCutPaper", "PartialCutWithFeed"}});
    return l;
  }();
  return list;
}

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void buildDirect(ISCBBuilder& b, const std::vector<std::string>& lines) {
  b.appendCodePage(SCBCodePageType::CP1252);
  b.appendDataWithAlignment(Bytes{'C', 'a', 'f', 0xE9, ' ', 'V', 'u', 'v', 'a', '\n'}, SCBAlignmentPosition::Center);
  b.appendHorizontalTabPosition({20, 32});
  for (int i = 0; i < kItems; ++i) {
    if (i % 2 == 0)
      b.appendDataWithEmphasis(bytes(lines[static_cast<std::size_t>(i)]));
    else
      b.appendData(bytes(lines[static_cast<std::size_t>(i)]));
  }
  b.appendBarcodeDataWithAlignment(bytes(kBarcode), SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 60, true,
                                   SCBAlignmentPosition::Center);
  b.appendQrCodeDataWithAlignment(bytes(kQr), SCBQrCodeModel::No2, SCBQrCodeLevel::M, 5, SCBAlignmentPosition::Center);
  b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
}

template <class Build>
void receipt(benchmark::State& state, Build build) {
  std::size_t size = 0;
  for (auto _ : state) {
    const auto builder = LumbraExt::createCommandBuilder(LumbraExtEmulation::VuvaLine);
    builder->beginDocument();
    build(*builder);
    builder->endDocument();
    size = builder->commands().size();
    benchmark::DoNotOptimize(builder->commands().data());
  }
  state.counters["receipt_bytes"] = static_cast<double>(size);
}

void BM_InterpretReceipt(benchmark::State& state) {
  const nlohmann::json& list = receiptCommands();
  receipt(state, [&](ISCBBuilder& b) { bridge::appendCommands(b, &list); });
}
BENCHMARK(BM_InterpretReceipt)->Unit(benchmark::kMicrosecond);

void BM_BuildReceiptDirect(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < kItems; ++i) lines.push_back(itemLine(i));
  receipt(state, [&](ISCBBuilder& b) { buildDirect(b, lines); });
}
BENCHMARK(BM_BuildReceiptDirect)->Unit(benchmark::kMicrosecond);

// --- Printing by port name ---------------------------------------------------------

const char* const kAddress = "127.24.200.1";
const std::string kPortName = std::string("TCP:") + kAddress;

printer::Bytes receiptBytes() {
  const auto builder = LumbraExt::createCommandBuilder(LumbraExtEmulation::VuvaLine);
  builder->beginDocument();
  bridge::appendCommands(*builder, &receiptCommands());
  builder->endDocument();
  return builder->commands();
}

// The page, and the page message of one print call.
class Page {
 public:
  bool print() { return page_.succeeds(message_); }

 private:
  bench::PrintingPage page_;
  std::string message_ = bench::pageMessage("VuvaPRNT.bench.1", "print", {kPortName, "VuvaLine", receiptCommands()});
};

bool writeDirect(const printer::Bytes& job) {
  auto port = printer::DAZera::getPort(kPortName, "", 10000);
  if (!port) return false;
  const auto result = bridge::writeChecked(*port, job);
  printer::DAZera::releasePort(port);
  return result.outcome == bridge::WriteOutcome::Written;
}

void BM_PrintOneShot(benchmark::State& state) {
  bench::printerOnce(kAddress);
  Page page;
  bench::everyIteration(state, [&] { return page.print(); });
}
BENCHMARK(BM_PrintOneShot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteDirect(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const printer::Bytes job = receiptBytes();
  bench::everyIteration(state, [&] { return writeDirect(job); });
}
BENCHMARK(BM_WriteDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn: "share" is the print call's speed as a share of the direct
// write's.
void BM_PrintOneShotShareOfWriteDirect(benchmark::State& state) {
  bench::printerOnce(kAddress);
  Page page;
  const printer::Bytes job = receiptBytes();
  const auto seconds = bench::inTurn(state, [&] { return writeDirect(job); }, [&] { return page.print(); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}
BENCHMARK(BM_PrintOneShotShareOfWriteDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// A whole receipt in each emulation: 60 styled lines, a stored logo, a
// barcode, a QR code and a 576-dot photo-like image converted with
// diffusion, built through the library entry's builder factory.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "printer/commands/barcode/barcode_command.h"
#include "printer/commands/builder.h"
#include "printer/commands/lumbra_ext.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace printer;

// Built on the first call and then shared: the local static lives until the program ends, so the
// address buildReceipt hands to the builder stays valid throughout.
const platform::Image& receiptImage() {
  static const platform::Image image = tests::photoLike(576, 240);
  return image;
}

// Takes the builder by its interface, so the same sequence of calls serves whichever emulation the
// caller created.
void buildReceipt(ISCBBuilder& b, bool withImage) {
  b.beginDocument();
  b.appendCodePage(SCBCodePageType::CP1252);
  b.appendInternational(SCBInternationalType::USA);
  b.appendLogo(SCBLogoSize::Normal, 1);
  b.appendDataWithAlignment(Bytes{'S', 'h', 'o', 'p'}, SCBAlignmentPosition::Center);
  b.appendLineFeed();
  // Set ahead of the loop because each item line holds two tabs, one for each of these positions.
  b.appendHorizontalTabPosition({20, 32});
  for (int i = 0; i < 60; ++i) {
    const std::string line = "Item " + std::to_string(i) + "\t1 x 9.99\t9.99";
    const Bytes data(line.begin(), line.end());
    switch (i % 4) {
      case 0:
        b.appendDataWithEmphasis(data);
        break;
      case 1:
        b.appendDataWithUnderLine(data);
        break;
      case 2:
        b.appendDataWithMultiple(data, 1, 2);
        break;
      default:
        b.appendData(data);
        break;
    }
    b.appendLineFeed();
  }
  b.appendUnitFeed(24);
  b.appendBarcodeDataWithAlignment(Bytes{'{', 'B', 'R', '0', '0', '1', '2', '3', '4', '5'},
                                   SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 60, true,
                                   SCBAlignmentPosition::Center);
  b.appendQrCodeDataWithAlignment(Bytes{'h', 't', 't', 'p', 's', ':', '/', '/', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.',
                                        't', 'e', 's', 't', '/', 'r', '/', '1', '2', '3', '4', '5'},
                                  SCBQrCodeModel::No2, SCBQrCodeLevel::M, 5, SCBAlignmentPosition::Center);
  if (withImage) b.appendBitmap(&receiptImage(), true, 576, true);
  b.appendPeripheral(SCBPeripheralChannel::No1);
  b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
  b.endDocument();
}

// Shared body of both receipt benchmarks; withImage is the one difference between them.
void receipt(benchmark::State& state, bool withImage) {
  const auto emulation = static_cast<LumbraExtEmulation>(state.range(0));
  // Builds the image before the timed loop, so that the first iteration does not carry its cost.
  receiptImage();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new builder for each receipt keeps one iteration's commands out of the next; creating and
    // destroying it is part of the measured time.
    const std::unique_ptr<ISCBBuilder> builder = LumbraExt::createCommandBuilder(emulation);
    buildReceipt(*builder, withImage);
    // Overwritten rather than summed: it ends as the size of one receipt, which is why the total
    // below multiplies it by the iteration count.
    bytes = builder->commands().size();
    benchmark::DoNotOptimize(builder->commands().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["receipt_bytes"] = static_cast<double>(bytes);
}
void BM_Receipt(benchmark::State& state) { receipt(state, true); }
// Runs seven times, with state.range(0) from 1 to 7. The cast to LumbraExtEmulation checks
// nothing, so these bounds must follow the enumeration's values.
BENCHMARK(BM_Receipt)->ArgName("emulation")->DenseRange(1, 7)->Unit(benchmark::kMicrosecond);

// The same without the image: text, logo, barcode and QR code only.
void BM_ReceiptWithoutImage(benchmark::State& state) { receipt(state, false); }
BENCHMARK(BM_ReceiptWithoutImage)->ArgName("emulation")->DenseRange(1, 7)->Unit(benchmark::kMicrosecond);

// The raster-only barcode alone: the receipt's Code 128 drawn, 60 rows and
// the human-readable line.
void BM_VuvaGraphicBarcode(benchmark::State& state) {
  const Bytes data = {'{', 'B', 'R', '0', '0', '1', '2', '3', '4', '5'};
  Bytes buffer;
  for (auto _ : state) {
    // Emptied on each pass so that the buffer ends with a single barcode, the size that is
    // multiplied by the iterations below.
    buffer.clear();
    SCBBarcode::appendVuvaGraphic(buffer, data, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 60, true, 0);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_VuvaGraphicBarcode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

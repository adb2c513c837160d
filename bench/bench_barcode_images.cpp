// Drawing one-dimensional barcodes into raster lines: a typical receipt
// barcode of each family, bars and human-readable line.

#include <benchmark/benchmark.h>

#include <string>

#include "printer/commands/barcode/barcode_image_builder.h"

namespace {

using printer::Bytes;
using printer::SCBBarcodeSymbology;

void drawBarcode(benchmark::State& state, SCBBarcodeSymbology symbology, const std::string& text) {
  const Bytes data(text.begin(), text.end());
  for (auto _ : state) {
    // A new builder for each pass, so its creation is timed along with the drawing; the copy of
    // the text above the loop is not.
    auto builder = printer::ISIBBarcodeBuilder::createBarcodeImageBuilder(symbology, 16);
    builder->createImage(data, printer::SCBBarcodeWidth::Mode2);
    benchmark::DoNotOptimize(builder->barcodeImage());
    benchmark::DoNotOptimize(builder->hriImage());
  }
}

// Twelve digits, without the thirteenth of a JAN-13 code, the check digit, which works out as 1
// here.
BENCHMARK_CAPTURE(drawBarcode, jan13, SCBBarcodeSymbology::JAN13, "400638133393");
BENCHMARK_CAPTURE(drawBarcode, upce, SCBBarcodeSymbology::UPCE, "04210000526");
BENCHMARK_CAPTURE(drawBarcode, code39, SCBBarcodeSymbology::Code39, "ORDER-0042");
BENCHMARK_CAPTURE(drawBarcode, itf, SCBBarcodeSymbology::ITF, "12345678901234");
BENCHMARK_CAPTURE(drawBarcode, code93, SCBBarcodeSymbology::Code93, "Receipt 0042");
// The text comes from a C string, which ends at the first zero byte, so the binary values start at
// 1.
BENCHMARK_CAPTURE(drawBarcode, code128, SCBBarcodeSymbology::Code128, "{BReceipt{C\x01\x02\x03\x04");

}  // namespace

BENCHMARK_MAIN();

/*
 * Maps a symbology to the builder class that draws it and hands the caller sole ownership of a new
 * object. The position goes to the constructor as it was given, and the base class clamps it
 * there. Nothing is drawn yet: that takes a call to the virtual createImage.
 */
#include <memory>

#include "printer/commands/barcode/barcode_image_builder.h"
#include "printer/commands/barcode/code93_code128_builders.h"
#include "printer/commands/barcode/ean_upc_builders.h"
#include "printer/commands/barcode/two_width_builders.h"

namespace printer {

std::unique_ptr<ISIBBarcodeBuilder> ISIBBarcodeBuilder::createBarcodeImageBuilder(SCBBarcodeSymbology symbology,
                                                                                   std::int64_t position) {
  switch (symbology) {
    case SCBBarcodeSymbology::UPCA:
      return std::make_unique<UpcaBuilderImpl>(position);
    case SCBBarcodeSymbology::JAN8:
      return std::make_unique<Jan8BuilderImpl>(position);
    case SCBBarcodeSymbology::JAN13:
      return std::make_unique<Jan13BuilderImpl>(position);
    case SCBBarcodeSymbology::Code39:
      return std::make_unique<Code39BuilderImpl>(position);
    case SCBBarcodeSymbology::ITF:
      return std::make_unique<ItfBuilderImpl>(position);
    case SCBBarcodeSymbology::Code128:
      return std::make_unique<Code128BuilderImpl>(position);
    case SCBBarcodeSymbology::Code93:
      return std::make_unique<Code93BuilderImpl>(position);
    case SCBBarcodeSymbology::NW7:
      return std::make_unique<Nw7BuilderImpl>(position);
    // Shares its branch with default, so a symbology value with no case of its own still yields a
    // builder and the result is not null.
    case SCBBarcodeSymbology::UPCE:
    default:
      return std::make_unique<UpceBuilderImpl>(position);
  }
}

}  // namespace printer

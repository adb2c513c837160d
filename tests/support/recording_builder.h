#pragma once
// A command builder that records every operation an emulation can override,
// one readable line per call ("appendAlignment(1)"), and then does what the
// base does, so verbatim appends still reach commands(). Images that reach
// the raster hook are kept as black-and-white pictures for inspection.

#include <string>
#include <vector>

#include "printer/commands/builder.h"

namespace tests {

// A converter as the raster encoders see it.
struct RecordedBitmap {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t position = 0;
  bool compression = false;
  // rows[y][x] is true for a black dot; width x height.
  std::vector<std::vector<bool>> rows;
};

class RecordingBuilder : public printer::ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<RecordedBitmap>& bitmaps() const { return bitmaps_; }
  void clear();

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(printer::SCBInitializationType type) override;
  void appendByte(std::uint8_t data) override;
  void appendData(const printer::Bytes& data) override;
  void appendBytes(const std::uint8_t* bytes, std::uint64_t length) override;
  void appendFontStyle(printer::SCBFontStyleType type) override;
  void appendCodePage(printer::SCBCodePageType type) override;
  void appendInternational(printer::SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(printer::SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(printer::SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(printer::SCBCutPaperAction action) override;
  void appendPeripheral(printer::SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(printer::SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const printer::Bytes& data, printer::SCBBarcodeSymbology symbology,
                         printer::SCBBarcodeWidth width, std::int64_t height, bool hri) override;
  void appendBarcodeDataWithAbsolutePosition(const printer::Bytes& data, printer::SCBBarcodeSymbology symbology,
                                             printer::SCBBarcodeWidth width, std::int64_t height, bool hri,
                                             std::int64_t position) override;
  void appendPdf417Data(const printer::Bytes& data, std::int64_t line, std::int64_t column,
                        printer::SCBPdf417Level level, std::int64_t module, std::int64_t aspect) override;
  void appendPdf417DataWithAbsolutePosition(const printer::Bytes& data, std::int64_t line, std::int64_t column,
                                            printer::SCBPdf417Level level, std::int64_t module, std::int64_t aspect,
                                            std::int64_t position) override;
  void appendQrCodeData(const printer::Bytes& data, printer::SCBQrCodeModel model, printer::SCBQrCodeLevel level,
                        std::int64_t cell) override;
  void appendQrCodeDataWithAbsolutePosition(const printer::Bytes& data, printer::SCBQrCodeModel model,
                                            printer::SCBQrCodeLevel level, std::int64_t cell,
                                            std::int64_t position) override;
  // Recorded as "appendBitmap(<width>x<height>,<position>,<compression>)".
  void appendBitmap(const printer::SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(printer::SCBBlackMarkType type) override;
  void beginPageMode(const printer::Rect& rect, printer::SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(printer::SCBBitmapConverterRotation rotation) override;

 private:
  void record(std::string line) { calls_.push_back(std::move(line)); }

  std::vector<std::string> calls_;
  std::vector<RecordedBitmap> bitmaps_;
};

}  // namespace tests

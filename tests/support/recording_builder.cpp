#include "tests/support/recording_builder.h"

#include <cstdio>

#include "tests/support/hex.h"

namespace tests {

namespace {

using printer::toUnderlying;

std::string num(std::int64_t v) { return std::to_string(v); }
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
std::string flag(bool v) { return v ? "true" : "false"; }
template <class E>
std::string opt(E e) {
  return std::to_string(toUnderlying(e));
}

std::string call(const char* name, std::initializer_list<std::string> args) {
  std::string s = name;
  s += '(';
  bool first = true;
  for (const auto& a : args) {
    if (!first) s += ',';
    s += a;
    first = false;
  }
  s += ')';
  return s;
}

}  // namespace

void RecordingBuilder::clear() {
  calls_.clear();
  bitmaps_.clear();
}

void RecordingBuilder::beginDocument() { record("beginDocument()"); }
void RecordingBuilder::endDocument() { record("endDocument()"); }
void RecordingBuilder::appendInitialization(printer::SCBInitializationType type) {
  record(call("appendInitialization", {opt(type)}));
}
void RecordingBuilder::appendByte(std::uint8_t data) {
  record(call("appendByte", {toHex({data})}));
  ISCBBuilder::appendByte(data);
}
void RecordingBuilder::appendData(const printer::Bytes& data) {
  record(call("appendData", {toHex(data)}));
  ISCBBuilder::appendData(data);
}
void RecordingBuilder::appendBytes(const std::uint8_t* bytes, std::uint64_t length) {
  if (bytes == nullptr)
    record(call("appendBytes", {"null", std::to_string(length)}));
  else
    record(call("appendBytes", {toHex(printer::Bytes(bytes, bytes + length))}));
  ISCBBuilder::appendBytes(bytes, length);
}
void RecordingBuilder::appendFontStyle(printer::SCBFontStyleType type) { record(call("appendFontStyle", {opt(type)})); }
void RecordingBuilder::appendCodePage(printer::SCBCodePageType type) { record(call("appendCodePage", {opt(type)})); }
void RecordingBuilder::appendInternational(printer::SCBInternationalType type) {
  record(call("appendInternational", {opt(type)}));
}
void RecordingBuilder::appendLineFeed() { record("appendLineFeed()"); }
void RecordingBuilder::appendLineFeed(std::int64_t line) { record(call("appendLineFeed", {num(line)})); }
void RecordingBuilder::appendUnitFeed(std::int64_t unit) { record(call("appendUnitFeed", {num(unit)})); }
void RecordingBuilder::appendCharacterSpace(std::int64_t space) { record(call("appendCharacterSpace", {num(space)})); }
void RecordingBuilder::appendLineSpace(std::int64_t lineSpace) { record(call("appendLineSpace", {num(lineSpace)})); }
void RecordingBuilder::appendEmphasis(bool emphasis) { record(call("appendEmphasis", {flag(emphasis)})); }
void RecordingBuilder::appendInvert(bool invert) { record(call("appendInvert", {flag(invert)})); }
void RecordingBuilder::appendMultiple(std::int64_t width, std::int64_t height) {
  record(call("appendMultiple", {num(width), num(height)}));
}
void RecordingBuilder::appendUnderLine(bool underLine) { record(call("appendUnderLine", {flag(underLine)})); }
void RecordingBuilder::appendLogo(printer::SCBLogoSize size, std::int64_t number) {
  record(call("appendLogo", {opt(size), num(number)}));
}
void RecordingBuilder::appendAbsolutePosition(std::int64_t position) {
  record(call("appendAbsolutePosition", {num(position)}));
}
void RecordingBuilder::appendAlignment(printer::SCBAlignmentPosition position) {
  record(call("appendAlignment", {opt(position)}));
}
void RecordingBuilder::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  std::string list = "[";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i) list += ',';
    list += num(positions[i]);
  }
  list += "]";
  record(call("appendHorizontalTabPosition", {list}));
}
void RecordingBuilder::appendCutPaper(printer::SCBCutPaperAction action) { record(call("appendCutPaper", {opt(action)})); }
void RecordingBuilder::appendPeripheral(printer::SCBPeripheralChannel channel, std::int64_t time) {
  record(call("appendPeripheral", {opt(channel), num(time)}));
}
void RecordingBuilder::appendSound(printer::SCBSoundChannel channel, std::int64_t repeat) {
  record(call("appendSound", {opt(channel), num(repeat)}));
}
void RecordingBuilder::appendBarcodeData(const printer::Bytes& data, printer::SCBBarcodeSymbology symbology,
                                         printer::SCBBarcodeWidth width, std::int64_t height, bool hri) {
  record(call("appendBarcodeData", {toHex(data), opt(symbology), opt(width), num(height), flag(hri)}));
}
void RecordingBuilder::appendBarcodeDataWithAbsolutePosition(const printer::Bytes& data,
                                                             printer::SCBBarcodeSymbology symbology,
                                                             printer::SCBBarcodeWidth width, std::int64_t height,
                                                             bool hri, std::int64_t position) {
  record(call("appendBarcodeDataWithAbsolutePosition",
              {toHex(data), opt(symbology), opt(width), num(height), flag(hri), num(position)}));
  ISCBBuilder::appendBarcodeDataWithAbsolutePosition(data, symbology, width, height, hri, position);
}
void RecordingBuilder::appendPdf417Data(const printer::Bytes& data, std::int64_t line, std::int64_t column,
                                        printer::SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  record(call("appendPdf417Data", {toHex(data), num(line), num(column), opt(level), num(module), num(aspect)}));
}
void RecordingBuilder::appendPdf417DataWithAbsolutePosition(const printer::Bytes& data, std::int64_t line,
                                                            std::int64_t column, printer::SCBPdf417Level level,
                                                            std::int64_t module, std::int64_t aspect,
                                                            std::int64_t position) {
  record(call("appendPdf417DataWithAbsolutePosition",
              {toHex(data), num(line), num(column), opt(level), num(module), num(aspect), num(position)}));
  ISCBBuilder::appendPdf417DataWithAbsolutePosition(data, line, column, level, module, aspect, position);
}
void RecordingBuilder::appendQrCodeData(const printer::Bytes& data, printer::SCBQrCodeModel model,
                                        printer::SCBQrCodeLevel level, std::int64_t cell) {
  record(call("appendQrCodeData", {toHex(data), opt(model), opt(level), num(cell)}));
}
void RecordingBuilder::appendQrCodeDataWithAbsolutePosition(const printer::Bytes& data, printer::SCBQrCodeModel model,
                                                            printer::SCBQrCodeLevel level, std::int64_t cell,
                                                            std::int64_t position) {
  record(call("appendQrCodeDataWithAbsolutePosition", {toHex(data), opt(model), opt(level), num(cell), num(position)}));
  ISCBBuilder::appendQrCodeDataWithAbsolutePosition(data, model, level, cell, position);
}
void RecordingBuilder::appendBitmap(const printer::SCBBitmapConverter& converter, std::int64_t position,
                                    bool compression) {
  record(call("appendBitmap", {num(converter.width()) + "x" + num(converter.height()), num(position), flag(compression)}));
  RecordedBitmap b;
  b.width = converter.width();
  b.height = converter.height();
  b.position = position;
  b.compression = compression;
  b.rows.assign(static_cast<std::size_t>(b.height), std::vector<bool>(static_cast<std::size_t>(b.width)));
  for (std::int64_t y = 0; y < b.height; ++y)
    for (std::int64_t x = 0; x < b.width; ++x)
      b.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = converter.isPixelBlack(x, y);
  bitmaps_.push_back(std::move(b));
}
void RecordingBuilder::appendBlackMark(printer::SCBBlackMarkType type) { record(call("appendBlackMark", {opt(type)})); }
void RecordingBuilder::beginPageMode(const printer::Rect& rect, printer::SCBBitmapConverterRotation rotation) {
  record(call("beginPageMode", {num(rect.x), num(rect.y), num(rect.width), num(rect.height), opt(rotation)}));
}
void RecordingBuilder::endPageMode() { record("endPageMode()"); }
void RecordingBuilder::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  record(call("appendPageModeVerticalAbsolutePosition", {num(position)}));
}
void RecordingBuilder::appendPageModeRotation(printer::SCBBitmapConverterRotation rotation) {
  record(call("appendPageModeRotation", {opt(rotation)}));
}

}  // namespace tests

/*
 * Turns barcode data into printer command bytes appended to the caller's buffer, with one method
 * for each command form. The text forms send settings and data and leave the drawing to the
 * printer, while the graphic form has a builder make the bars and sends them as raster rows. For
 * the Vuva text and mobile forms, Code 128 input is first read into items by Code128EscapedData,
 * and each form then writes those items its own way. Data that cannot be encoded leaves the
 * barcode out, though some forms still send their closing byte.
 */
#include "printer/commands/barcode/barcode_command.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "printer/commands/barcode/barcode_image_builder.h"
#include "printer/commands/barcode/code128_escaped_data.h"
#include "printer/commands/command_values.h"
#include "printer/commands/control_code.h"
#include "printer/commands/feed_commands.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// By symbology: UPC-E, UPC-A, EAN-8, EAN-13, Code 39, ITF, Code 128, Code 93, Codabar.
constexpr std::array<std::uint8_t, 9> kVuvaSymbology = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
// The order is that of the symbology list above, not of the byte values. Code 128 is the seventh
// entry, 0x49, and must stay equal to kEscPosCode128, which the mobile form uses directly.
constexpr std::array<std::uint8_t, 9> kEscPosSymbology = {0x42, 0x41, 0x44, 0x43, 0x45, 0x46, 0x49, 0x48, 0x47};
// By width mode: the Vuva mode byte, and the ESC/POS module width in dots.
constexpr std::array<std::uint8_t, 9> kVuvaWidth = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
// The nine modes share three widths, so modes three places apart give the same module width here.
constexpr std::array<std::uint8_t, 9> kEscPosWidth = {2, 3, 4, 2, 3, 4, 2, 3, 4};

constexpr std::uint8_t kEscPosCode128 = 0x49;
constexpr std::size_t kMaxEscPosData = 0xFF;  // the GS k length is one byte

// The Vuva text form of one data character, shared by Code 93 and Code 128:
// control characters, "%" and DEL are written as "%" escapes.
void appendVuvaCharacter(Bytes& text, std::uint8_t c) {
  // Adding 0x40 moves control characters to 0x40-0x5F: a line feed, 0x0A, becomes "%J". RS, 0x1E,
  // becomes "%^", so escaped text cannot contain the byte that ends the barcode. The digits after
  // "%" in the other escapes lie outside that range, which keeps them distinct.
  if (c < 0x20) {
    text.push_back('%');
    text.push_back(static_cast<std::uint8_t>(c + 0x40));
  } else if (c == '%') {
    text.push_back('%');
    text.push_back('0');
  } else if (c == 0x7F) {
    text.push_back('%');
    text.push_back('5');
  } else {
    text.push_back(c);
  }
}

// Always writes two digits, so 7 becomes "07" and 42 becomes "42"; a hundreds digit would be
// dropped.
void appendDigitPair(Bytes& text, std::uint8_t value) {
  text.push_back(static_cast<std::uint8_t>('0' + value / 10 % 10));
  text.push_back(static_cast<std::uint8_t>('0' + value % 10));
}

// The raster row command: "b", the byte count (16-bit little-endian), the bytes.
void appendRasterRow(Bytes& buffer, const std::uint8_t* row, std::size_t count) {
  buffer.push_back(0x62);
  buffer.push_back(static_cast<std::uint8_t>(count & 0xFF));
  buffer.push_back(static_cast<std::uint8_t>(count >> 8));
  buffer.insert(buffer.end(), row, row + count);
}

void appendEscPosSettings(Bytes& buffer, std::uint8_t hri, std::int64_t height, SCBBarcodeWidth width) {
  SCBGeneric::appendBytes(buffer, {0x1D, 0x48, hri});
  SCBGeneric::appendBytes(buffer, {0x1D, 0x68, clampByte(height, 1, 255)});
  SCBGeneric::appendBytes(buffer, {0x1D, 0x77, optionByte(kEscPosWidth, width)});
}

// The caller must have checked that data is at most kMaxEscPosData bytes. A size of 256 would be
// sent as length 0, and the data bytes would then follow as if they were commands.
void appendEscPosBarcode(Bytes& buffer, std::uint8_t type, const Bytes& data) {
  SCBGeneric::appendBytes(buffer, {0x1D, 0x6B, type, static_cast<std::uint8_t>(data.size())});
  SCBGeneric::appendData(buffer, data);
}

}  // namespace

void SCBBarcode::appendVuva(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                            SCBBarcodeWidth width, std::int64_t height, bool hri) {
  std::optional<Bytes> text;
  switch (symbology) {
    case SCBBarcodeSymbology::Code128:
      text = parseVuvaCode128Data(otherData);
      break;
    case SCBBarcodeSymbology::Code93:
      text = parseVuvaCode93Data(otherData);
      break;
    default:
      // RS ends the barcode: data holding one would end it early and send
      // the rest as commands. No symbology of this form has it in its set.
      if (std::find(otherData.begin(), otherData.end(), SCBControlCodeRS) == otherData.end()) text = otherData;
      break;
  }
  // Without text the settings are left out too, and only the closing RS below is sent.
  if (text) {
    SCBGeneric::appendBytes(buffer, {0x1B, 0x62, optionByte(kVuvaSymbology, symbology),
                                     static_cast<std::uint8_t>(hri ? 0x32 : 0x31), optionByte(kVuvaWidth, width),
                                     clampByte(height, 1, 255)});
    SCBGeneric::appendData(buffer, *text);
  }
  SCBGeneric::appendByte(buffer, SCBControlCodeRS);
}

void SCBBarcode::appendVuvaGraphic(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                                   SCBBarcodeWidth width, std::int64_t height, bool hri, std::int64_t position) {
  const std::unique_ptr<ISIBBarcodeBuilder> builder = ISIBBarcodeBuilder::createBarcodeImageBuilder(symbology, position);
  builder->createImage(otherData, width);
  const Bytes* bars = builder->barcodeImage();
  if (bars == nullptr) return;

  // Bars are drawn on the first kLineDots dots only; a row never declares
  // more bytes than that line, so its two-byte count cannot wrap either.
  const std::int64_t w = clampValue(builder->width(), 0, ISIBBarcodeBuilder::kLineDots);
  // Rounds up to whole bytes: 100 dots take (100 + 7) / 8 = 13. The minimum with the size of bars
  // keeps appendRasterRow from reading past its end.
  const std::size_t rowBytes = std::min(static_cast<std::size_t>((w + 7) / 8), bars->size());
  const std::int64_t rows = clampValue(height, 1, 255);
  buffer.reserve(buffer.size() + static_cast<std::size_t>(rows) * (rowBytes + 3));
  // Every row of bars is the same, so one row of image data is sent once for each dot row of the
  // height. The 3 in the reservation above is the command byte and the two count bytes.
  for (std::int64_t r = 0; r < rows; ++r) appendRasterRow(buffer, bars->data(), rowBytes);

  const Bytes* text = hri ? builder->hriImage() : nullptr;
  if (text == nullptr) return;
  constexpr auto kRows = static_cast<std::size_t>(ISIBBarcodeBuilder::kHriRows);
  // The text image holds its kHriRows rows end to end, so its size gives the distance between
  // rows. The bytes sent may be fewer than that, to stay within the bars' width, but each row must
  // still start at a multiple of the full stride.
  const std::size_t textStride = text->size() / kRows;
  const std::size_t textBytes = std::min(rowBytes, textStride);
  SCBUnitFeed::appendVuvaGraphic(buffer, 2);
  for (std::size_t r = 0; r < kRows; ++r) appendRasterRow(buffer, text->data() + r * textStride, textBytes);
  SCBUnitFeed::appendVuvaGraphic(buffer, 8);
}

void SCBBarcode::appendEscPos(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                              SCBBarcodeWidth width, std::int64_t height, bool hri) {
  // Data that is too long adds nothing at all here, not even settings. The mobile form differs:
  // its settings and final 0x0A go out whether or not a barcode does.
  if (otherData.size() > kMaxEscPosData) return;
  appendEscPosSettings(buffer, hri ? 0x32 : 0x30, height, width);
  appendEscPosBarcode(buffer, optionByte(kEscPosSymbology, symbology), otherData);
}

void SCBBarcode::appendEscPosMobile(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                                    SCBBarcodeWidth width, std::int64_t height, bool hri) {
  appendEscPosSettings(buffer, hri ? 0x01 : 0x00, height, width);
  if (symbology == SCBBarcodeSymbology::Code128) {
    const std::optional<Bytes> data = parseEscPosMobileCode128Data(otherData);
    // The limit applies to the converted data, not to the input, because a code set C value grows
    // into two digits.
    if (data && data->size() <= kMaxEscPosData) appendEscPosBarcode(buffer, kEscPosCode128, *data);
  } else if (otherData.size() <= kMaxEscPosData) {
    appendEscPosBarcode(buffer, optionByte(kEscPosSymbology, symbology), otherData);
  }
  SCBGeneric::appendByte(buffer, 0x0A);
}

void SCBBarcode::appendVuvaDotImpact(Bytes& /*buffer*/, const Bytes& /*otherData*/,
                                     SCBBarcodeSymbology /*symbology*/, SCBBarcodeWidth /*width*/,
                                     std::int64_t /*height*/, bool /*hri*/) {}

// Nullopt means the input could not be read as Code 128 data, which is different from an empty
// text.
std::optional<Bytes> SCBBarcode::parseVuvaCode128Data(const Bytes& otherData) {
  const std::optional<Code128EscapedData> read = Code128EscapedData::read(otherData);
  if (!read) return std::nullopt;
  Bytes text;
  text.reserve(otherData.size() * 2);
  for (const Code128Item& item : read->items()) {
    switch (item.kind) {
      case Code128Item::Kind::Data:
        // A code set C item holds a number for a digit pair, so the value 42 is written as the
        // characters "42". Other sets hold the character itself, which may need an escape.
        if (item.set == Code128CodeSet::C) {
          appendDigitPair(text, item.value);
        } else {
          appendVuvaCharacter(text, item.value);
        }
        break;
      case Code128Item::Kind::Function:
        // A function item with value 1 becomes "%1".
        text.push_back('%');
        text.push_back(static_cast<std::uint8_t>('0' + item.value));
        break;
      // Switches and shifts add no bytes: each data item carries its own set, and the text holds
      // plain characters.
      case Code128Item::Kind::CodeSet:
      case Code128Item::Kind::Shift:
        break;
    }
  }
  return text;
}

// Unlike the Code 128 parser this one has no failing case: every byte value has a text form of one
// or two characters.
Bytes SCBBarcode::parseVuvaCode93Data(const Bytes& otherData) {
  Bytes text;
  text.reserve(otherData.size() * 2);
  for (const std::uint8_t c : otherData) appendVuvaCharacter(text, c);
  return text;
}

// Walks the same items as parseVuvaCode128Data, but characters outside code set C are sent as raw
// bytes without "%" escapes, since this command carries a length and does not rely on a closing
// byte.
std::optional<Bytes> SCBBarcode::parseEscPosMobileCode128Data(const Bytes& otherData) {
  const std::optional<Code128EscapedData> read = Code128EscapedData::read(otherData);
  if (!read) return std::nullopt;
  Bytes data;
  data.reserve(otherData.size() * 2);
  for (const Code128Item& item : read->items()) {
    switch (item.kind) {
      case Code128Item::Kind::Data:
        if (item.set == Code128CodeSet::C) {
          appendDigitPair(data, item.value);
        } else {
          data.push_back(item.value);
        }
        break;
      case Code128Item::Kind::Function:
        // Function items are moved up from 0xC0, so value 1 is sent as 0xC1.
        data.push_back(static_cast<std::uint8_t>(0xC0 + item.value));
        break;
      case Code128Item::Kind::CodeSet:
      case Code128Item::Kind::Shift:
        break;
    }
  }
  return data;
}

}  // namespace printer

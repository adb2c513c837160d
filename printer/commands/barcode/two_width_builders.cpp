/*
 * Turns barcode data into a string of element letters, upper case for bars and lower case for
 * spaces, W or w for wide and N or n for narrow. For each symbology, createImage drops empty data,
 * lets createElementString check and encode the bytes, then looks up the two dot widths of the
 * mode and passes everything to drawSymbol. One byte that cannot be encoded refuses the whole
 * string, and createImage then returns before drawing. The builders share wideNarrow and constant
 * tables but no mutable state.
 */
#include "printer/commands/barcode/two_width_builders.h"

#include <array>
#include <string_view>

namespace printer {

namespace {

// How the elements of a pattern are drawn: alternating bar, space, bar, ...
// (Code 39, Codabar), or all as bars or all as spaces (the two interleaved
// digits of ITF).
enum class Elements { Alternating, Bars, Spaces };

// A pattern as a bit mask, the first of its `count` elements in the most
// significant bit; a set bit is a wide element.
std::string wideNarrow(unsigned pattern, int count, Elements elements) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // Reads from the top bit down: 0x034 over 9 elements is 000110100, which gives NnNwWnWnN when
    // alternating.
    const bool wide = (pattern >> (count - 1 - i)) & 1u;
    const bool bar = elements == Elements::Bars || (elements == Elements::Alternating && i % 2 == 0);
    out += bar ? (wide ? 'W' : 'N') : (wide ? 'w' : 'n');
  }
  return out;
}

constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Indexed by the position in kCode39Chars, so both must keep the same order. Each pattern has
// three wide elements of nine, so all characters are equally wide: at 6 and 2 dots, 18 + 12 and a
// gap of 2 make 32 dots.
constexpr std::array<unsigned, 43> kCode39Patterns = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,                              // U-Z
    0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A,                       // - . space $ / + %
};
constexpr unsigned kCode39StartStop = 0x094;

// Indexed by the digit's value; two of the five elements are wide.
constexpr std::array<unsigned, 10> kItfDigits = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};

constexpr std::string_view kCodabarChars = "0123456789-$:/.+ABCD";
// In the order of kCodabarChars. The digits, - and $ have two wide elements and the rest three, so
// the symbol's width depends on the characters as well as their number.
constexpr std::array<unsigned, 20> kCodabarPatterns = {
    0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,  // 0-9
    0x0C, 0x18, 0x45, 0x51, 0x54, 0x15,                          // - $ : / . +
    0x1A, 0x29, 0x0B, 0x0E,                                      // A-D
};

WideNarrowWidths lookUp(const std::array<WideNarrowWidths, 9>& table, SCBBarcodeWidth width) {
  const auto mode = toUnderlying(width);
  return mode < table.size() ? table[mode] : WideNarrowWidths{0, 0};
}

// Wide and narrow dots by width mode; Code 39 and Codabar share a table.
constexpr std::array<WideNarrowWidths, 9> kCode39Widths = {
    {{6, 2}, {9, 3}, {12, 4}, {5, 2}, {8, 3}, {10, 4}, {4, 2}, {6, 3}, {8, 4}}};
constexpr std::array<WideNarrowWidths, 9> kItfWidths = {
    {{5, 2}, {10, 4}, {15, 6}, {4, 2}, {8, 4}, {12, 6}, {6, 2}, {9, 3}, {12, 4}}};

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

// Code 39 -------------------------------------------------------------------

WideNarrowWidths Code39BuilderImpl::elementWidths(SCBBarcodeWidth width) { return lookUp(kCode39Widths, width); }

std::optional<std::string> Code39BuilderImpl::createElementString(const Bytes& data) {
  const std::string startStop = wideNarrow(kCode39StartStop, 9, Elements::Alternating) + 'n';
  std::string out = startStop;
  out.reserve((data.size() + 2) * 10);
  for (const std::uint8_t c : data) {
    // The asterisk is not in kCode39Chars, so data holding one is refused and cannot place a stop
    // pattern inside the symbol. Lower-case letters are refused too, not folded.
    const std::size_t index = kCode39Chars.find(static_cast<char>(c));
    if (index == std::string_view::npos) return std::nullopt;
    out += wideNarrow(kCode39Patterns[index], 9, Elements::Alternating);
    out += 'n';
  }
  out += startStop;
  return out;
}

void Code39BuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  // Without this, empty data would encode as a bare start and stop.
  if (data.empty()) return;
  const std::optional<std::string> elements = createElementString(data);
  if (!elements) return;
  const WideNarrowWidths w = elementWidths(width);
  drawSymbol(*elements, w.wide, w.narrow, data);
}

// ITF -----------------------------------------------------------------------

WideNarrowWidths ItfBuilderImpl::elementWidths(SCBBarcodeWidth width) { return lookUp(kItfWidths, width); }

std::optional<std::string> ItfBuilderImpl::createElementString(const Bytes& data) {
  if (data.size() % 2 != 0) return std::nullopt;
  std::string out = "NnNn";
  // Five elements a digit, four for the start and three for the stop.
  out.reserve(data.size() * 5 + 7);
  for (std::size_t i = 0; i < data.size(); i += 2) {
    // Must precede the lookups, because the byte minus '0' indexes a table of ten.
    if (!isDigit(data[i]) || !isDigit(data[i + 1])) return std::nullopt;
    const std::string bars = wideNarrow(kItfDigits[data[i] - '0'], 5, Elements::Bars);
    const std::string spaces = wideNarrow(kItfDigits[data[i + 1] - '0'], 5, Elements::Spaces);
    // The first digit of a pair sits in the bars and the second in the spaces between them: "12"
    // gives WNNNW and nwnnw, merged to WnNwNnNnWw.
    for (std::size_t k = 0; k < 5; ++k) {
      out += bars[k];
      out += spaces[k];
    }
  }
  out += "WnN";
  return out;
}

void ItfBuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  if (data.empty()) return;
  Bytes digits;
  digits.reserve(data.size() + 1);
  // createElementString refuses an odd length. Padding in front keeps the number's value: "123"
  // becomes "0123", which is also the text shown.
  if (data.size() % 2 != 0) digits.push_back('0');
  digits.insert(digits.end(), data.begin(), data.end());
  const std::optional<std::string> elements = createElementString(digits);
  if (!elements) return;
  const WideNarrowWidths w = elementWidths(width);
  drawSymbol(*elements, w.wide, w.narrow, digits);
}

// Codabar -------------------------------------------------------------------

WideNarrowWidths Nw7BuilderImpl::elementWidths(SCBBarcodeWidth width) { return lookUp(kCode39Widths, width); }

std::optional<std::string> Nw7BuilderImpl::createElementString(const Bytes& data) {
  std::string out;
  out.reserve(data.size() * 8);
  for (std::uint8_t c : data) {
    // c is a copy, so only the lookup sees the capital; the text that createImage passes on keeps
    // the letter as given.
    if (c >= 'a' && c <= 'd') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    const std::size_t index = kCodabarChars.find(static_cast<char>(c));
    if (index == std::string_view::npos) return std::nullopt;
    out += wideNarrow(kCodabarPatterns[index], 7, Elements::Alternating);
    out += 'n';
  }
  return out;
}

void Nw7BuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  if (data.empty()) return;
  const std::optional<std::string> elements = createElementString(data);
  if (!elements) return;
  const WideNarrowWidths w = elementWidths(width);
  drawSymbol(*elements, w.wide, w.narrow, data);
}

}  // namespace printer

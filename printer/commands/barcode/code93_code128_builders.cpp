/*
 * Encodes data as Code 93 and Code 128 symbols for the raster image. For both, createImage first
 * turns the data into a list of symbol values with start, check and stop included, then turns that
 * list into a string of "1" and "0" modules, and last gives the string and the readable text to
 * drawSymbol. Refused data ends the work before anything is drawn. Code 93 reads plain 7-bit
 * bytes, while Code 128 relies on Code128EscapedData to check its input and track the code sets.
 */
#include "printer/commands/barcode/code93_code128_builders.h"

#include <array>
#include <string_view>

#include "printer/commands/barcode/code128_escaped_data.h"

namespace printer {

namespace {

// Appends a pattern given as element widths in modules, bar first.
void appendModules(std::string& out, std::string_view widths) {
  // Bars and spaces alternate from here: "212222" becomes 11 0 11 00 11 00, which is 11 modules.
  char element = '1';
  for (const char w : widths) {
    out.append(static_cast<std::size_t>(w - '0'), element);
    element = element == '1' ? '0' : '1';
  }
}

// Code 93 --------------------------------------------------------------------

constexpr std::uint8_t kCode93StartStop = 47;
constexpr std::uint8_t kShiftDollar = 43;   // ($)
constexpr std::uint8_t kShiftPercent = 44;  // (%)
constexpr std::uint8_t kShiftSlash = 45;    // (/)
constexpr std::uint8_t kShiftPlus = 46;     // (+)

// Nine modules a value, first module in bit 8.
constexpr std::array<std::uint16_t, 48> kCode93Patterns = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,  // 0-9
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,  // A-J
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,  // K-T
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,                              // U-Z
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE,                       // - . space $ / + %
    0x126, 0x1DA, 0x1D6, 0x132,                                            // ($) (%) (/) (+)
    0x15E,                                                                 // start/stop
};

// Value 10 stands for A, so the result is the letter as far from A as c is from first. A lower
// first moves the start of a range: with ';' - 5, the byte ';' gives 15, which is F.
std::uint8_t letter(std::uint8_t c, std::uint8_t first) { return static_cast<std::uint8_t>(10 + c - first); }

// The full-ASCII map: appends the value, or the shift and the value, of a
// 7-bit byte.
void appendCode93(Bytes& values, std::uint8_t c) {
  // The order matches the pattern table, so the index found is the symbol value itself: "A" is 10
  // and "%" is 42. This lookup has to come before the range tests below, whose ranges also span
  // the digits, capitals and signs found here.
  static constexpr std::string_view kDirect = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  const std::size_t direct = kDirect.find(static_cast<char>(c));
  if (direct != std::string_view::npos) {
    values.push_back(static_cast<std::uint8_t>(direct));
    return;
  }
  auto shifted = [&](std::uint8_t shift, std::uint8_t value) {
    values.push_back(shift);
    values.push_back(value);
  };
  if (c == 0) return shifted(kShiftPercent, letter('U', 'A'));
  if (c <= 26) return shifted(kShiftDollar, letter(c, 1));               // SOH..SUB: ($)A..($)Z
  if (c <= 31) return shifted(kShiftPercent, letter(c, 27));             // ESC..US: (%)A..(%)E
  if (c <= 58) return shifted(kShiftSlash, letter(c, '!'));              // ! to : other than the direct ones
  if (c <= 63) return shifted(kShiftPercent, letter(c, ';' - 5));        // ; to ?: (%)F..(%)J
  if (c == '@') return shifted(kShiftPercent, letter('V', 'A'));
  if (c <= 95) return shifted(kShiftPercent, letter(c, '[' - 10));       // [ to _: (%)K..(%)O
  if (c == '`') return shifted(kShiftPercent, letter('W', 'A'));
  if (c <= 122) return shifted(kShiftPlus, letter(c, 'a'));              // a to z: (+)A..(+)Z
  if (c <= 126) return shifted(kShiftPercent, letter(c, '{' - 15));      // { to ~: (%)P..(%)S
  shifted(kShiftPercent, letter('T', 'A'));                              // DEL
}

// Weighted sum mod 47 over values[1..end), weights 1..maxWeight from the right.
std::uint8_t code93Check(const Bytes& values, int maxWeight) {
  int sum = 0;
  int weight = 1;
  // The decrement happens in the test, so i runs from the last index down to 1 and leaves out the
  // start value at index 0.
  for (std::size_t i = values.size(); i-- > 1;) {
    sum += weight * values[i];
    weight = weight == maxWeight ? 1 : weight + 1;
  }
  return static_cast<std::uint8_t>(sum % 47);
}

// Code 128 -------------------------------------------------------------------

constexpr std::uint8_t kStartA = 103;
constexpr std::uint8_t kStartB = 104;
constexpr std::uint8_t kStartC = 105;
constexpr std::uint8_t kCodeC = 99;
constexpr std::uint8_t kCodeB = 100;
constexpr std::uint8_t kCodeA = 101;
constexpr std::uint8_t kShift = 98;
constexpr std::uint8_t kFnc1 = 102;
constexpr std::uint8_t kFnc2 = 97;
constexpr std::uint8_t kFnc3 = 96;
constexpr std::uint8_t kStop = 106;

// Element widths of each value, bar first (11 modules; the stop's 13 modules
// end with the termination bar, appended after the list).
constexpr std::array<std::string_view, 107> kCode128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",  // 0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",  // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",  // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",  // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",  // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",  // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",  // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",  // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",  // 90
    "114131", "311141", "411131", "211412", "211214", "211232", "233111",                              // 100
};

std::uint8_t code128Value(const Code128Item& item) {
  switch (item.kind) {
    case Code128Item::Kind::Data:
      if (item.set == Code128CodeSet::C) return item.value;
      // In set A the control bytes follow the printable ones: 01 gives 65, while "A" (65) gives 33
      // through the line below.
      if (item.set == Code128CodeSet::A && item.value < 0x20) return static_cast<std::uint8_t>(item.value + 64);
      return static_cast<std::uint8_t>(item.value - 32);
    case Code128Item::Kind::CodeSet:
      return item.set == Code128CodeSet::A ? kCodeA : item.set == Code128CodeSet::B ? kCodeB : kCodeC;
    case Code128Item::Kind::Shift:
      return kShift;
    case Code128Item::Kind::Function:
      switch (item.value) {
        case 1:
          return kFnc1;
        case 2:
          return kFnc2;
        case 3:
          return kFnc3;
        default:
          // FNC4 has no value of its own. It takes the one that elsewhere means a change to the
          // set it stands in: 101 in set A, 100 in set B. Set C does not get here, as read()
          // refuses "{4" there.
          return item.set == Code128CodeSet::A ? kCodeA : kCodeB;
      }
  }
  return 0;
}

}  // namespace

// Code 93 ---------------------------------------------------------------------

std::optional<Bytes> Code93BuilderImpl::createBarcodeData(const Bytes& data) {
  if (data.empty()) return std::nullopt;
  Bytes values;
  // A byte gives at most two values; the other four are the start, two checks and the stop.
  values.reserve(data.size() * 2 + 4);
  values.push_back(kCode93StartStop);
  for (const std::uint8_t c : data) {
    if (c >= 0x80) return std::nullopt;
    appendCode93(values, c);
  }
  // The order matters, because the second check also covers the first. For "AB" the values are 10
  // and 11: the first check is 1*11 + 2*10 = 31, the second 1*31 + 2*11 + 3*10 = 83, and 83 mod 47
  // = 36.
  values.push_back(code93Check(values, 20));
  values.push_back(code93Check(values, 15));
  values.push_back(kCode93StartStop);
  return values;
}

std::optional<std::string> Code93BuilderImpl::createElementString(const Bytes& values) {
  std::string out;
  out.reserve(values.size() * 9 + 1);
  for (const std::uint8_t v : values) {
    if (v >= kCode93Patterns.size()) return std::nullopt;
    for (int bit = 8; bit >= 0; --bit) out += ((kCode93Patterns[v] >> bit) & 1u) ? '1' : '0';
  }
  // Each pattern ends in a space, so one more bar is needed to close the stop character.
  out += '1';
  return out;
}

void Code93BuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  const std::optional<Bytes> values = createBarcodeData(data);
  if (!values) return;
  const std::optional<std::string> elements = createElementString(*values);
  if (!elements) return;
  Bytes text;
  text.reserve(data.size() + 2);
  // Byte 128 marks both ends of the text and cannot be mistaken for data, since bytes from 80 hex
  // up were refused above. The two marks take part in the spacing: "AB" at module width 2 is 55
  // modules or 110 dots, so its 4 characters get 27 dots each.
  text.push_back(128);
  text.insert(text.end(), data.begin(), data.end());
  text.push_back(128);
  drawSymbol(*elements, barcodeModuleWidth(width), text);
}

// Code 128 --------------------------------------------------------------------

std::optional<Bytes> Code128BuilderImpl::createBarcodeData(const Bytes& data) {
  const std::optional<Code128EscapedData> escaped = Code128EscapedData::read(data);
  if (!escaped) return std::nullopt;
  Bytes values;
  values.reserve(escaped->items().size() + 3);
  switch (escaped->startSet()) {
    case Code128CodeSet::A:
      values.push_back(kStartA);
      break;
    case Code128CodeSet::B:
      values.push_back(kStartB);
      break;
    case Code128CodeSet::C:
      values.push_back(kStartC);
      break;
  }
  // The start value counts once and the first item also has weight 1. For "{BAB" the sum is 104
  // mod 103 = 1, plus 1*33, plus 2*34, which gives check value 102.
  std::uint64_t sum = values[0] % 103;
  std::uint64_t position = 1;
  for (const Code128Item& item : escaped->items()) {
    const std::uint8_t v = code128Value(item);
    values.push_back(v);
    // Reducing at each step keeps the sum below 103 however long the data is.
    sum = (sum + position++ % 103 * v) % 103;
  }
  values.push_back(static_cast<std::uint8_t>(sum));
  values.push_back(kStop);
  return values;
}

std::optional<std::string> Code128BuilderImpl::createElementString(const Bytes& values) {
  std::string out;
  out.reserve(values.size() * 11 + 2);
  for (const std::uint8_t v : values) {
    if (v >= kCode128Patterns.size()) return std::nullopt;
    appendModules(out, kCode128Patterns[v]);
  }
  // Completes the stop character: its six listed widths make 11 modules, and this bar brings it to
  // 13.
  out += "11";
  return out;
}

Bytes Code128BuilderImpl::createHriData(const Bytes& data) {
  const std::optional<Code128EscapedData> escaped = Code128EscapedData::read(data);
  Bytes text;
  if (!escaped) return text;
  for (const Code128Item& item : escaped->items()) {
    switch (item.kind) {
      case Code128Item::Kind::Data:
        if (item.set == Code128CodeSet::C) {
          // A set C value always gives two digits, so 7 is shown as "07".
          text.push_back(static_cast<std::uint8_t>('0' + item.value / 10));
          text.push_back(static_cast<std::uint8_t>('0' + item.value % 10));
        } else {
          text.push_back(item.value);
        }
        break;
      case Code128Item::Kind::Function:
        // FNC1 to FNC4 become bytes 129 to 132, above the range of data bytes in sets A and B.
        text.push_back(static_cast<std::uint8_t>(128 + item.value));
        break;
      // Set changes and shifts take up room in the bars but add no character to the text.
      case Code128Item::Kind::CodeSet:
      case Code128Item::Kind::Shift:
        break;
    }
  }
  return text;
}

void Code128BuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  const std::optional<Bytes> values = createBarcodeData(data);
  if (!values) return;
  // May be empty for valid data: "{B" alone still draws start, check and stop, but createHriImage
  // then makes no text line.
  const Bytes text = createHriData(data);
  const std::optional<std::string> elements = createElementString(*values);
  if (!elements) return;
  drawSymbol(*elements, barcodeModuleWidth(width), text);
}

}  // namespace printer

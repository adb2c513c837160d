#include "printer/commands/barcode/ean_upc_builders.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace printer {

namespace {

// The number sets, seven modules a digit: A (odd parity, L), B (even parity,
// G) and C (the right-hand R codes).
constexpr std::array<std::string_view, 10> kSetA = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                    "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<std::string_view, 10> kSetB = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                                    "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr std::array<std::string_view, 10> kSetC = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                                    "1001110", "1010000", "1000100", "1001000", "1110100"};

// The sets of the six left-hand digits of EAN-13 by the leading digit, and of
// the six UPC-E digits (number system 0) by the check digit; 'A' or 'B'.
constexpr std::array<std::string_view, 10> kEan13Parity = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                                           "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
constexpr std::array<std::string_view, 10> kUpceParity = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                                          "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

constexpr std::string_view kGuard = "101";
constexpr std::string_view kCentreGuard = "01010";
constexpr std::string_view kUpceEndGuard = "010101";

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

bool allDigits(const Bytes& data, std::size_t count) {
  return data.size() >= count && std::all_of(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count), isDigit);
}

int digitAt(const Bytes& data, std::size_t i) { return data[i] - '0'; }

// The check digit over the first `count` digits, weight 3 on the digit next to
// the check digit.
std::uint8_t checkDigit(const Bytes& data, std::size_t count) {
  int sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += digitAt(data, i) * (((count - i) % 2 == 1) ? 3 : 1);
  const int r = sum % 10;
  return static_cast<std::uint8_t>('0' + (r == 0 ? 0 : 10 - r));
}

// The first `count` digits of data followed by their check digit, or none
// when the length is neither count nor count + 1 or a byte is not a digit.
std::optional<Bytes> withCheckDigit(const Bytes& data, std::size_t count) {
  if (data.size() != count && data.size() != count + 1) return std::nullopt;
  if (!allDigits(data, count)) return std::nullopt;
  Bytes digits(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
  digits.push_back(checkDigit(data, count));
  return digits;
}

std::string_view code(char set, int digit) {
  switch (set) {
    case 'A':
      return kSetA[static_cast<std::size_t>(digit)];
    case 'B':
      return kSetB[static_cast<std::size_t>(digit)];
    default:
      return kSetC[static_cast<std::size_t>(digit)];
  }
}

// Guard, left digits by the set letters of `leftSets`, centre guard, right
// digits in set C, guard; `first` is the index of the first left-hand digit.
std::string eanElements(const Bytes& digits, std::size_t first, std::string_view leftSets) {
  std::string out;
  out.reserve(95);
  out += kGuard;
  std::size_t i = first;
  for (const char set : leftSets) out += code(set, digitAt(digits, i++));
  out += kCentreGuard;
  for (; i < digits.size(); ++i) out += code('C', digitAt(digits, i));
  out += kGuard;
  return out;
}

}  // namespace

// EAN-8 ---------------------------------------------------------------------

std::optional<std::string> Jan8BuilderImpl::createElementString(const Bytes& data) {
  if (data.size() != 8 || !allDigits(data, 8)) return std::nullopt;
  return eanElements(data, 0, "AAAA");
}

void Jan8BuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  const std::optional<Bytes> digits = withCheckDigit(data, 7);
  if (!digits) return;
  const std::optional<std::string> elements = createElementString(*digits);
  if (!elements) return;
  drawSymbol(*elements, barcodeModuleWidth(width), *digits);
}

// EAN-13 --------------------------------------------------------------------

std::optional<std::string> Jan13BuilderImpl::createElementString(const Bytes& data) {
  if (data.size() != 13 || !allDigits(data, 13)) return std::nullopt;
  return eanElements(data, 1, kEan13Parity[static_cast<std::size_t>(digitAt(data, 0))]);
}

void Jan13BuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  const std::optional<Bytes> digits = withCheckDigit(data, 12);
  if (!digits) return;
  const std::optional<std::string> elements = createElementString(*digits);
  if (!elements) return;
  drawSymbol(*elements, barcodeModuleWidth(width), *digits);
}

// UPC-A ---------------------------------------------------------------------

std::optional<std::string> UpcaBuilderImpl::createElementString(const Bytes& data) {
  if (data.size() != 12 || !allDigits(data, 12)) return std::nullopt;
  return eanElements(data, 0, "AAAAAA");
}

void UpcaBuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  const std::optional<Bytes> digits = withCheckDigit(data, 11);
  if (!digits) return;
  const std::optional<std::string> elements = createElementString(*digits);
  if (!elements) return;
  drawSymbol(*elements, barcodeModuleWidth(width), Bytes(digits->begin(), digits->begin() + 11));
}

// UPC-E ---------------------------------------------------------------------

std::optional<Bytes> UpceBuilderImpl::createBarcodeData(const Bytes& data) {
  const std::optional<Bytes> upca = withCheckDigit(data, 11);
  if (!upca) return std::nullopt;
  // d[1] to d[11] as in the UPC-A number; d[12] is the check digit.
  auto d = [&](std::size_t i) { return (*upca)[i - 1]; };
  if (d(1) != '0' || d(7) != '0' || d(8) != '0') return std::nullopt;

  Bytes out;
  if (d(5) == '0' && d(6) == '0') {
    if (d(4) <= '2') {
      out = {d(2), d(3), d(9), d(10), d(11), d(4)};
    } else if (d(9) == '0') {
      out = {d(2), d(3), d(4), d(10), d(11), '3'};
    } else {
      return std::nullopt;
    }
  } else {
    if (d(9) != '0' || d(10) != '0') return std::nullopt;
    if (d(6) == '0') {
      out = {d(2), d(3), d(4), d(5), d(11), '4'};
    } else if (d(11) >= '5') {
      out = {d(2), d(3), d(4), d(5), d(6), d(11)};
    } else {
      return std::nullopt;
    }
  }
  out.push_back(d(12));
  return out;
}

std::optional<std::string> UpceBuilderImpl::createElementString(const Bytes& data) {
  if (data.size() != 7 || !allDigits(data, 7)) return std::nullopt;
  const std::string_view parity = kUpceParity[static_cast<std::size_t>(digitAt(data, 6))];
  std::string out;
  out.reserve(51);
  out += kGuard;
  for (std::size_t i = 0; i < 6; ++i) out += code(parity[i], digitAt(data, i));
  out += kUpceEndGuard;
  return out;
}

void UpceBuilderImpl::createImage(const Bytes& data, SCBBarcodeWidth width) {
  const std::optional<Bytes> upce = createBarcodeData(data);
  if (!upce) return;
  const std::optional<std::string> elements = createElementString(*upce);
  if (!elements) return;
  drawSymbol(*elements, barcodeModuleWidth(width), Bytes(upce->begin(), upce->begin() + 6));
}

}  // namespace printer

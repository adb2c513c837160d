/*
 * Turns the text a printer reports about itself into a model name and a version, and a version
 * text into a number that can be compared. Both functions work on the text alone; what cannot be
 * derived stays unset, or becomes 0 for the number.
 */
#include "printer/ioport/facade/firmware_information.h"

#include <charconv>

#include "printer/ioport/facade/port_settings.h"

namespace printer {

namespace {

bool isVersionCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::size_t findNoCase(std::string_view text, std::string_view part) {
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (startsWithNoCase(text.substr(i), part)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

FirmwareNames deriveFirmwareNames(std::string_view f, bool fixedPort) {
  FirmwareNames names;
  if (fixedPort) return names;
  if (f.starts_with("DOR100LAN")) {
    names.modelName = std::string(f);
    return names;
  }
  if (f.starts_with("S7")) {
    names.modelName = "VU700";
    // The four-character codes also begin with "S7", so they must be told apart before cutting:
    // "S7J12.1" gives "2.1", and so does "S72.1".
    const bool longCode = f.starts_with("S7J1") || f.starts_with("S7T1") || f.starts_with("S7KR");
    names.firmwareVersion = std::string(f.substr(longCode ? 4 : 2));
    return names;
  }
  const std::size_t p = findNoCase(f, "Ver");
  if (p == std::string_view::npos) return names;
  names.modelName = std::string(f.substr(0, p));
  // For "AbVer2.4b", p is 2, the scan starts at 5 and stops at the b, giving "2.4". Without a
  // digit or dot there, the model is set but the version stays unset.
  std::size_t end = p + 3;
  while (end < f.size() && isVersionCharacter(f[end])) ++end;
  if (end > p + 3) names.firmwareVersion = std::string(f.substr(p + 3, end - (p + 3)));
  return names;
}

float versionFloatValue(std::string_view version) {
  std::size_t i = 0;
  while (i < version.size() && (version[i] == ' ' || version[i] == '\t' || version[i] == '\n')) ++i;
  bool negative = false;
  if (i < version.size() && (version[i] == '+' || version[i] == '-')) {
    negative = version[i] == '-';
    ++i;
  }
  // Only digits and one point make the number: no "nan", "inf" or exponent.
  std::size_t last = i;
  bool point = false;
  for (; last < version.size(); ++last) {
    const char c = version[last];
    if (c == '.' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      break;
    }
  }
  float value = 0;
  const char* first = version.data() + i;
  // from_chars accepts no leading plus, hence the sign handling above. An empty range is an error
  // and gives 0; "2.4.1" was cut at its second point and gives 2.4.
  const auto [end, error] = std::from_chars(first, version.data() + last, value, std::chars_format::fixed);
  if (error != std::errc{} || end == first) return 0;
  return negative ? -value : value;
}

}  // namespace printer

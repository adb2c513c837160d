#pragma once
// Prints a logo already stored in the printer under a number (1 to 255).

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

// The dot-impact builder uses the Vuva form.
class SCBLogo {
 public:
  static void appendVuva(Bytes& buffer, SCBLogoSize size, std::int64_t number);
  // Addresses the logo by a two-byte key code.
  static void appendVuvaPRNT(Bytes& buffer, SCBLogoSize size, std::int64_t number);
  static void appendVuvaGraphic(Bytes& buffer, SCBLogoSize size, std::int64_t number);  // nothing
  static void appendEscPos(Bytes& buffer, SCBLogoSize size, std::int64_t number);
  // Always at normal size.
  static void appendEscPosMobile(Bytes& buffer, SCBLogoSize size, std::int64_t number);
};

}  // namespace printer

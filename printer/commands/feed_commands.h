#pragma once
// Paper feeds by lines and by dots.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

// One line feed, or line feeds by count: up to 127 (Vuva, where 0 sends
// nothing) or 255 (ESC/POS, where 0 is sent too).
class SCBLineFeed {
 public:
  static void appendVuva(Bytes& buffer);
  static void appendVuvaGraphic(Bytes& buffer);  // nothing
  static void appendEscPos(Bytes& buffer);
  static void appendVuva(Bytes& buffer, std::int64_t line);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t line);  // nothing
  static void appendEscPos(Bytes& buffer, std::int64_t line);
};

// A feed of 0 to 255 dots. The Vuva and VuvaGraphic forms send nothing for 0.
class SCBUnitFeed {
 public:
  static void appendVuva(Bytes& buffer, std::int64_t unit);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t unit);
  static void appendEscPos(Bytes& buffer, std::int64_t unit);
  static void appendEscPosMobile(Bytes& buffer, std::int64_t unit);
};

}  // namespace printer

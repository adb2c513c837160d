#pragma once
// What the Bluetooth modules in front of an emulated printer hold: their
// settings, how they answer, and the record of every command they took. The
// printer model keeps one of each for the printer, so the settings outlive
// the links that read and change them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tools {

using ModuleBytes = std::vector<std::uint8_t>;

// Which module sits in front of the printer on its Bluetooth links.
enum class EmulatedModule {
  AtModule,     // data until "///" between silences, then AT command lines
  MakerModule,  // ESC FS & commands inside the data, the rest passes through
};

// How a module answers the commands it takes.
enum class ModuleAnswer {
  OnTime,
  Late,     // each answer comes lateBy after its command
  Garbled,  // each answer byte has bit 5 flipped (no echo, no "OK" is found)
  Never,    // no answer at all
};

// The maker's module: seven settings, each by its request code ('1' PIN
// code, '2' device name, '3' security, '4' iOS port name, '5' auto connect,
// '9' discovery permission, ':' diagnostic mode).
struct MakerModuleSetting {
  enum class Kind {
    Value,        // read as its value text
    NoValue,      // supported, read as 01
    Unsupported,  // read as 00
  } kind = Kind::Value;
  std::string value;
};

struct MakerModuleSettings {
  // A code missing here is unsupported.
  std::map<std::uint8_t, MakerModuleSetting> settings = {
      {'1', {MakerModuleSetting::Kind::NoValue, ""}},     {'2', {MakerModuleSetting::Kind::Value, "Printer1"}},
      {'3', {MakerModuleSetting::Kind::Value, "1"}},       {'4', {MakerModuleSetting::Kind::Value, "Printer1"}},
      {'5', {MakerModuleSetting::Kind::Value, "0"}},       {'9', {MakerModuleSetting::Kind::Value, "0"}},
      {':', {MakerModuleSetting::Kind::Value, "1"}},
  };
  // The byte r of the write reply 1B 1C 26 r: '0' accepted, '1' or '2'
  // refused, anything else unknown. Per code where writeReplyFor says so.
  std::uint8_t writeReply = '0';
  std::map<std::uint8_t, std::uint8_t> writeReplyFor;
  std::size_t stores = 0;  // store commands 1B 1C 26 57 taken
};

// The AT module's settings, as its replies show them.
struct AtModuleSettings {
  std::string address = "0011620A0B0C";  // *AILBA:, 12 characters
  std::string deviceName = "Printer1";   // *AGLN:
  std::string iosPortName = "Printer1";  // *ADIPS:, the quoted part
  std::string iosPortRest = ",0";        // *ADIPS:, what follows the quoted name
  std::string defaultClientProfile = "0";  // *ADDCP:
  std::string remotePeers = "1";           // *ADNRP:
  std::string defaultRemotePeer;           // the arguments of the last AT*ADWDRP=
  std::string security = "4";              // *AGSM:
  std::string pairing = "2";               // *AGPM:
  std::optional<std::string> pinCode;      // set by AT*AGFP=
  bool quoteNames = true;                  // false: names are read without their quotes
  // Commands (the text before "=" or "?", e.g. "AT*AGSM") answered ERROR.
  std::set<std::string> refused;
};

// What every module answer is shaped by.
struct ModuleBehaviour {
  ModuleAnswer answer = ModuleAnswer::OnTime;
  platform::Duration lateBy = std::chrono::seconds(2);
};

// Everything the printer's modules keep, in one place.
struct ModuleState {
  AtModuleSettings at;
  MakerModuleSettings maker;
  ModuleBehaviour behaviour;
  // Every command a module took, in order: "///" for the escape, each AT
  // command line with its CR, each ESC FS & command with all its bytes.
  std::vector<ModuleBytes> record;
};

}  // namespace tools

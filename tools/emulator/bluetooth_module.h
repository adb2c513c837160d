#pragma once
// The Bluetooth modules in front of a printer on its Bluetooth links. Each
// link has its own reader of the bytes; the settings and the record are the
// printer's (module_settings.h), so they outlive the link.
//
// The AT module (BluetoothModule): bytes pass through to the printer until
// "///" comes alone between two silences of about a second; the module is
// then in its command mode and takes every byte itself, answering each
// command line (ended by CR) with "\r\nOK\r\n", a reply and "\r\nOK\r\n", or
// "\r\nERROR\r\n":
//
//   AT*AILBA?                 *AILBA:<address>
//   AT*AGLN? / AT*AGLN="n",1  *AGLN:"<device name>"
//   AT*ADIPS? / ="n"<rest>,1  *ADIPS:"<iOS port name>"<rest>
//   AT*ADDCP? / =v,1          *ADDCP:<default client profile>
//   AT*ADNRP? / =v,1          *ADNRP:<number of remote peers>
//   AT*ADWDRP=...,1           (the default remote peer)
//   AT*AGSM? / =v,1           *AGSM:<security mode>
//   AT*AGPM? / =v,1           *AGPM:<pairing mode>
//   AT*AGFP="p",1             (the PIN code)
//   AT*ADDM                   back to data mode
//   AT*AMWS=10,0,0,0,1,0      OK, then the module drops the link
//
// A write takes the value before its final ",1"; anything else, and a
// command the settings refuse, is answered ERROR. The escape only counts
// once the silence after it has passed, so the module learns of it with the
// next bytes.
//
// Not thread-safe: its printer model calls it under the model's lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/emulator/module_settings.h"

namespace tools {

// What a module makes of one chunk of a link's bytes.
struct ModuleResult {
  // What goes on to the printer: nothing here means the whole chunk.
  std::optional<ModuleBytes> passOn;
  ModuleBytes replies;    // what the module answers
  bool dropLink = false;  // the module ends the link
};

class LinkModule {
 public:
  virtual ~LinkModule() = default;
  // A chunk of bytes that arrived at `now`.
  virtual ModuleResult receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now) = 0;
  virtual bool inCommandMode() const { return false; }
};

class BluetoothModule final : public LinkModule {
 public:
  // The silence around the escape.
  static constexpr platform::Duration kGuardTime = std::chrono::milliseconds(900);

  // state: the printer's, kept by its model for as long as the link lives.
  explicit BluetoothModule(ModuleState& state) : state_(state) {}

  ModuleResult receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now) override;
  bool inCommandMode() const override { return commandMode_; }

 private:
  void command(const std::string& line, ModuleBytes& replies, bool& dropLink);

  ModuleState& state_;
  bool haveLast_ = false;
  platform::TimePoint last_{};
  int slashes_ = -1;  // slashes since a silence; -1: this run is no escape
  bool escapePending_ = false;
  bool commandMode_ = false;
  std::string line_;
};

}  // namespace tools

#pragma once
// The Bluetooth module in front of a printer on a Bluetooth accessory link.
// Bytes pass through to the printer until "///" comes alone between two
// silences of about a second; the module is then in its command mode and
// takes every byte itself, answering each command line (ended by CR):
// "AT*AILBA?" with "\r\n*AILBA:<address>\r\nOK\r\n", "AT*AMWS=10,0,0,0,1,0"
// with "\r\nOK\r\n" after which it drops the link, anything else with
// "\r\nERROR\r\n". The escape only counts once the silence after it has
// passed, so the module learns of it with the next bytes.
//
// Not thread-safe: its printer model calls it under the model's lock.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tools {

class BluetoothModule {
 public:
  // The silence around the escape.
  static constexpr platform::Duration kGuardTime = std::chrono::milliseconds(900);

  // address: the 12 characters the module reports as its address.
  explicit BluetoothModule(std::string address) : address_(std::move(address)) {}

  struct Result {
    bool taken = false;                 // the bytes were the module's, not the printer's
    std::vector<std::uint8_t> replies;  // what the module answers
    bool dropLink = false;              // the module ends the link
  };
  // A chunk of bytes that arrived at `now`.
  Result receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now);

  bool inCommandMode() const { return commandMode_; }

 private:
  void command(const std::string& line, Result& result);

  const std::string address_;
  bool haveLast_ = false;
  platform::TimePoint last_{};
  int slashes_ = -1;  // slashes since a silence; -1: this run is no escape
  bool escapePending_ = false;
  bool commandMode_ = false;
  std::string line_;
};

}  // namespace tools

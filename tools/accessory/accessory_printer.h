#pragma once
// The printer at the far end of a simulated accessory link: a desktop Vuva
// printer (also as the RA-VezIder cash drawer unit), an ESC/POS printer or a
// portable ESC/POS printer, behind the printer's Bluetooth module. Over an
// accessory link the replies are raw: firmware and DIP-switch replies come
// as they are, not inside status blocks.
//
// Vuva: 1B 06 01 answers a status block; ETB (17) counts up the ETB counter
// (not while offline) and 1B 1E 45 00 clears it; 1B 23 2A 0A 00 answers
// 1B 23 2A 2C <firmware> 0A 00; 1B 23 2C <1|2> 0A 00 answers the 7 bytes
// 1B 23 2C <channel> <switches> 0A 00.
// ESC/POS: DLE EOT 1, 2 and 4 answer one byte each; 1B 1D 03 03 00 00 arms
// the print-end counter, 1B 1D 03 01 00 00 counts a finished job (when armed
// and online) and answers 1B 1D 03 01 00 00 <jobs> 00, 1B 1D 03 04 00 00
// clears it; GS I A answers 5F <firmware> 00.
// Portable: ESC v answers 0x30 with bit 0 for paper empty and bit 1 for the
// cover; 1B 1D answers <firmware> 0A 00; the end of a checked block
// (1B 1C 15 06 00 00) answers 0x26 once the printer is online.
// The Bluetooth module: "///" alone between two silences of about a second
// enters its command mode, where "AT*AILBA?\r" answers
// "\r\n*AILBA:<address>\r\nOK\r\n", "AT*AMWS=10,0,0,0,1,0\r" answers
// "\r\nOK\r\n" and drops the link, and anything else "\r\nERROR\r\n". A
// new session leaves command mode.
//
// Thread-safe: the state setters may be called while a session runs.

#include <cstdint>
#include <mutex>
#include <string>

#include "tools/accessory/accessory_simulator.h"

namespace tools {

struct AccessoryPrinterOptions {
  EmulatedPrinter printer = EmulatedPrinter::Vuva;
  std::string firmware = "DOR100 (RAD_O-001) Ver1.0";
  std::uint8_t dipSwitch1 = 0x00;
  std::uint8_t dipSwitch2 = 0x00;
  unsigned statusLength = 9;  // Vuva status blocks, 7 to 15
  // The Bluetooth module's address, 12 characters.
  std::string moduleAddress = "0011620A0B0C";
  // Portable: the byte(s) that answer the end of a checked block.
  EmulatorBytes blockAnswer{0x26};
};

class AccessoryPrinter final : public AccessoryDevice {
 public:
  explicit AccessoryPrinter(AccessoryPrinterOptions options = {});

  void setOffline(bool on);
  void setCoverOpen(bool on);
  void setPaperEmpty(bool on);
  void setCompulsionSwitch(bool on);
  void setEtbCounter(std::uint8_t value);
  std::uint8_t etbCounter() const;
  // Stops answering status and other requests (print data is still taken).
  void setMute(bool on);
  // Replaces the status block header byte (0: the right one).
  void setStatusHeader(std::uint8_t header);
  void setDipSwitch1(std::uint8_t value);

  bool inCommandMode() const;
  std::size_t receivedBytes() const;
  std::uint8_t jobsFinished() const;

  // AccessoryDevice
  void receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now,
               EmulatorBytes& replies) override;
  bool dropsLink() const override;
  void sessionOpened() override;

 private:
  void onByte(std::uint8_t b, EmulatorBytes& replies);
  void onVuva(std::uint8_t b, EmulatorBytes& replies);
  void onEscPos(std::uint8_t b, EmulatorBytes& replies);
  void onPortable(std::uint8_t b, EmulatorBytes& replies);
  void onModule(std::uint8_t b, EmulatorBytes& replies);
  // Whether the module's escape applies at `now`, before the byte that came.
  void watchEscape(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now);
  EmulatorBytes statusBlock() const;
  std::uint8_t portableStatus() const;

  const AccessoryPrinterOptions options_;
  mutable std::mutex mutex_;
  bool offline_ = false;
  bool coverOpen_ = false;
  bool paperEmpty_ = false;
  bool compulsion_ = false;
  bool mute_ = false;
  std::uint8_t statusHeader_ = 0;
  std::uint8_t dip1_;
  std::uint8_t etbCounter_ = 0;
  bool counterArmed_ = false;
  std::uint8_t jobsFinished_ = 0;
  std::size_t received_ = 0;
  std::uint64_t window_ = 0;  // the last eight bytes, newest lowest

  // The module's escape: "///" after a silence, then another silence.
  bool haveLastByte_ = false;
  platform::TimePoint lastByte_{};
  int slashes_ = -1;  // slashes since a silence; -1: the run is not an escape
  bool escapePending_ = false;
  bool commandMode_ = false;
  std::string command_;
  bool dropLink_ = false;
};

}  // namespace tools

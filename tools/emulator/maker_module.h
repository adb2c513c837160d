#pragma once
// The printer maker's Bluetooth module: it takes its ESC FS & commands out
// of the bytes on their way to the printer and passes everything else on.
//
//   1B 1C 26 52 n             read setting n: 1B 1C 26 52 n, then 00 (not
//                             supported), 01 (no value) or the value text,
//                             then 00
//   1B 1C 26 53 n L0 L1 text  write setting n (a number write is the text
//                             of one byte, 01 00 v): 1B 1C 26 r, where r
//                             '0' accepts it and anything else leaves the
//                             setting as it was
//   1B 1C 26 57               store (no answer)
//
// The bytes of a command cut between chunks wait for the rest; bytes that
// turn out to begin no command go on to the printer then.
//
// Not thread-safe: its printer model calls it under the model's lock.

#include "tools/emulator/bluetooth_module.h"

namespace tools {

class MakerModule final : public LinkModule {
 public:
  explicit MakerModule(ModuleState& state) : state_(state) {}

  ModuleResult receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now) override;

 private:
  // How many bytes the command begun in command_ needs in all; 0 while that
  // is not known yet, SIZE_MAX when command_ begins no command.
  std::size_t needed() const;
  void finish(ModuleBytes& replies);

  ModuleState& state_;
  ModuleBytes command_;  // a command begun, not yet complete
};

}  // namespace tools

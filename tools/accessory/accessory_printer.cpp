/*
 * Simulates a printer behind a Bluetooth module. Each chunk first goes to watchEscape, which
 * judges by its timing whether the module is in command mode; its bytes then go singly to the
 * module's line parser or to the configured printer's parser. The printer parsers compare the
 * newest bytes in window_ with known commands and append raw replies to the caller's buffer. A new
 * session clears the link state but keeps counters and printer conditions. Private methods rely on
 * the caller holding the mutex.
 */
#include "tools/accessory/accessory_printer.h"

#include <algorithm>
#include <cstring>

namespace tools {

namespace {

// The silence around the module's escape: about a second.
constexpr platform::Duration kGuardTime = std::chrono::milliseconds(900);

// The clamp keeps the index between 0 and 8: length 9 gives index 2 and so 0x23.
std::uint8_t headerFor(unsigned length) {
  static const std::uint8_t headers[] = {0x0F, 0x21, 0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D, 0x2F};
  return headers[std::clamp(length, 7U, 15U) - 7];
}

void append(EmulatorBytes& to, const std::string& text) {
  const std::size_t at = to.size();
  to.resize(at + text.size());
  if (!text.empty()) std::memcpy(to.data() + at, text.data(), text.size());
}

// The window's newest n bytes equal the given ones.
bool ends(std::uint64_t window, std::uint64_t bytes, int n) {
  // Shifting a 64-bit value by 64 bits is undefined, so n of 8 or more takes the full mask. For n
  // = 3 the mask is 0xFFFFFF.
  const std::uint64_t mask = n >= 8 ? ~0ULL : ((1ULL << (8 * n)) - 1);
  return (window & mask) == bytes;
}

}  // namespace

// dip1_ is a separate copy because options_ is const; it reads the member, as the parameter has
// been moved from by then.
AccessoryPrinter::AccessoryPrinter(AccessoryPrinterOptions options)
    : options_(std::move(options)), dip1_(options_.dipSwitch1) {}

void AccessoryPrinter::setOffline(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  offline_ = on;
}
void AccessoryPrinter::setCoverOpen(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  coverOpen_ = on;
}
void AccessoryPrinter::setPaperEmpty(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  paperEmpty_ = on;
}
void AccessoryPrinter::setCompulsionSwitch(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  compulsion_ = on;
}
void AccessoryPrinter::setEtbCounter(std::uint8_t value) {
  std::lock_guard<std::mutex> g(mutex_);
  // The counter has five bits, so 32 is stored as 0.
  etbCounter_ = value & 31;
}
std::uint8_t AccessoryPrinter::etbCounter() const {
  std::lock_guard<std::mutex> g(mutex_);
  return etbCounter_;
}
void AccessoryPrinter::setMute(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  mute_ = on;
}
void AccessoryPrinter::setStatusHeader(std::uint8_t header) {
  std::lock_guard<std::mutex> g(mutex_);
  statusHeader_ = header;
}
void AccessoryPrinter::setDipSwitch1(std::uint8_t value) {
  std::lock_guard<std::mutex> g(mutex_);
  dip1_ = value;
}
bool AccessoryPrinter::inCommandMode() const {
  std::lock_guard<std::mutex> g(mutex_);
  return commandMode_;
}
std::size_t AccessoryPrinter::receivedBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return received_;
}
std::uint8_t AccessoryPrinter::jobsFinished() const {
  std::lock_guard<std::mutex> g(mutex_);
  return jobsFinished_;
}
bool AccessoryPrinter::dropsLink() const {
  std::lock_guard<std::mutex> g(mutex_);
  return dropLink_;
}

// Clearing window_ keeps a command from starting in one session and ending in the next. With
// haveLastByte_ false, the first chunk counts as following a silence.
void AccessoryPrinter::sessionOpened() {
  std::lock_guard<std::mutex> g(mutex_);
  commandMode_ = false;
  escapePending_ = false;
  dropLink_ = false;
  haveLastByte_ = false;
  slashes_ = -1;
  command_.clear();
  window_ = 0;
}

// Slashes may come in several chunks if the gaps stay under kGuardTime. No timer watches the
// closing silence; the next chunk reveals it. "///" followed 900 ms later by "AT*AILBA?\r" enters
// command mode just before those bytes are parsed, while a chunk after 899 ms cancels the escape.
void AccessoryPrinter::watchEscape(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now) {
  const bool afterSilence = !haveLastByte_ || now - lastByte_ >= kGuardTime;
  if (escapePending_) {
    escapePending_ = false;
    if (afterSilence) {
      commandMode_ = true;
      command_.clear();
    }
  }
  haveLastByte_ = true;
  lastByte_ = now;
  if (commandMode_) return;
  if (afterSilence) slashes_ = 0;
  for (std::size_t i = 0; i < length && slashes_ >= 0; ++i) {
    // A fourth slash or any other byte gives -1, which lasts until the next silence: "//a" goes 1,
    // 2, -1.
    slashes_ = (bytes[i] == '/' && slashes_ < 3) ? slashes_ + 1 : -1;
  }
  escapePending_ = slashes_ == 3;
}

void AccessoryPrinter::receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now,
                               EmulatorBytes& replies) {
  std::lock_guard<std::mutex> g(mutex_);
  // Runs before the loop, so that the chunk confirming the escape goes to the module from its
  // first byte.
  watchEscape(bytes, length, now);
  for (std::size_t i = 0; i < length; ++i) {
    if (commandMode_) {
      onModule(bytes[i], replies);
    } else {
      onByte(bytes[i], replies);
    }
  }
}

void AccessoryPrinter::onModule(std::uint8_t b, EmulatorBytes& replies) {
  if (b != '\r') {
    // Bytes past 256 are dropped, but the line still ends at its carriage return and gets the
    // error reply.
    if (command_.size() < 256) command_.push_back(static_cast<char>(b));
    return;
  }
  std::string line;
  line.swap(command_);
  if (line == "AT*AILBA?") {
    append(replies, "\r\n*AILBA:" + options_.moduleAddress + "\r\nOK\r\n");
  } else if (line == "AT*AMWS=10,0,0,0,1,0") {
    append(replies, "\r\nOK\r\n");
    dropLink_ = true;
  } else {
    append(replies, "\r\nERROR\r\n");
  }
}

void AccessoryPrinter::onByte(std::uint8_t b, EmulatorBytes& replies) {
  window_ = (window_ << 8) | b;
  ++received_;
  switch (options_.printer) {
    case EmulatedPrinter::Vuva:
      onVuva(b, replies);
      break;
    case EmulatedPrinter::EscPos:
      onEscPos(b, replies);
      break;
    case EmulatedPrinter::Portable:
      onPortable(b, replies);
      break;
  }
}

EmulatorBytes AccessoryPrinter::statusBlock() const {
  const unsigned length = std::clamp(options_.statusLength, 7U, 15U);
  EmulatorBytes block(length, 0);
  block[0] = statusHeader_ ? statusHeader_ : headerFor(length);
  block[1] = 0x06;
  block[2] = static_cast<std::uint8_t>((coverOpen_ ? 0x20 : 0) | (offline_ ? 0x08 : 0) | (compulsion_ ? 0x04 : 0));
  block[5] = static_cast<std::uint8_t>(paperEmpty_ ? 0x08 : 0);
  if (length >= 9) {
    // Counter bits 0 to 2 land in bits 1 to 3, and bits 3 and 4 in bits 5 and 6: 9 gives 0x02 |
    // 0x20 = 0x22.
    block[7] = static_cast<std::uint8_t>(((etbCounter_ & 0x07) << 1) | (((etbCounter_ >> 3) & 0x03) << 5));
  }
  return block;
}

void AccessoryPrinter::onVuva(std::uint8_t b, EmulatorBytes& replies) {
  const std::uint64_t w = window_;
  // Handled before the mute check, so a muted printer goes on counting. After 31 the counter
  // returns to 0.
  if (b == 0x17) {
    if (!offline_) etbCounter_ = static_cast<std::uint8_t>((etbCounter_ + 1) & 31);
    return;
  }
  if (mute_) return;
  if (ends(w, 0x1B0601, 3)) {
    const auto block = statusBlock();
    replies.insert(replies.end(), block.begin(), block.end());
  } else if (ends(w, 0x1B1E4500, 4)) {
    etbCounter_ = 0;
  } else if (ends(w, 0x1B232A0A00, 5)) {
    EmulatorBytes r{0x1B, 0x23, 0x2A, 0x2C};
    append(r, options_.firmware);
    r.push_back(0x0A);
    r.push_back(0x00);
    replies.insert(replies.end(), r.begin(), r.end());
  } else if (ends(w, 0x1B232C310A00, 6) || ends(w, 0x1B232C320A00, 6)) {
    const std::uint8_t channel = static_cast<std::uint8_t>((w >> 16) & 0xFF);
    const EmulatorBytes r{0x1B, 0x23, 0x2C, channel, channel == 0x31 ? dip1_ : options_.dipSwitch2, 0x0A, 0x00};
    replies.insert(replies.end(), r.begin(), r.end());
  }
}

void AccessoryPrinter::onEscPos(std::uint8_t, EmulatorBytes& replies) {
  const std::uint64_t w = window_;
  if (ends(w, 0x1B1D03030000, 6)) {
    counterArmed_ = true;
    return;
  }
  if (ends(w, 0x1B1D03040000, 6)) {
    jobsFinished_ = 0;
    return;
  }
  if (mute_) return;
  if (ends(w, 0x1B1D03010000, 6)) {
    // One arming counts one job, so a repeated request reports the same number. While offline the
    // old number is reported and the arming is kept for a later request.
    if (counterArmed_ && !offline_) {
      ++jobsFinished_;
      counterArmed_ = false;
    }
    const EmulatorBytes r{0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, jobsFinished_, 0x00};
    replies.insert(replies.end(), r.begin(), r.end());
  } else if (ends(w, 0x100401, 3)) {
    // The switch bit is inverted: online, the answer is 0x16 with compulsion_ off and 0x12 with it
    // on.
    replies.push_back(static_cast<std::uint8_t>(0x12 | (offline_ ? 0x08 : 0) | (compulsion_ ? 0x00 : 0x04)));
  } else if (ends(w, 0x100402, 3)) {
    replies.push_back(static_cast<std::uint8_t>(0x12 | (coverOpen_ ? 0x04 : 0)));
  } else if (ends(w, 0x100404, 3)) {
    replies.push_back(static_cast<std::uint8_t>(0x12 | (paperEmpty_ ? 0x60 : 0)));
  } else if (ends(w, 0x1D4941, 3)) {
    EmulatorBytes r{0x5F};
    append(r, options_.firmware);
    r.push_back(0x00);
    replies.insert(replies.end(), r.begin(), r.end());
  }
}

std::uint8_t AccessoryPrinter::portableStatus() const {
  return static_cast<std::uint8_t>(0x30 | (paperEmpty_ ? 0x01 : 0) | (coverOpen_ ? 0x02 : 0));
}

void AccessoryPrinter::onPortable(std::uint8_t, EmulatorBytes& replies) {
  const std::uint64_t w = window_;
  if (mute_) return;
  if (ends(w, 0x1B76, 2)) {
    replies.push_back(portableStatus());
  } else if (ends(w, 0x1B1D, 2)) {
    append(replies, options_.firmware);
    replies.push_back(0x0A);
    replies.push_back(0x00);
  } else if (ends(w, 0x1B1C15060000, 6)) {
    if (!offline_ && !coverOpen_ && !paperEmpty_) {
      replies.insert(replies.end(), options_.blockAnswer.begin(), options_.blockAnswer.end());
    }
  }
}

}  // namespace tools

/*
 * Watches the bytes on their way to the printer for the escape and, once it is complete, answers
 * them as the module. receive carries its state from chunk to chunk, so chunks must come in
 * arrival order with times that do not go back; command adds to the same Result.
 */
#include "tools/emulator/bluetooth_module.h"

namespace tools {

namespace {

constexpr std::size_t kLongestLine = 256;

void append(std::vector<std::uint8_t>& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

}  // namespace

BluetoothModule::Result BluetoothModule::receive(const std::uint8_t* bytes, std::size_t length,
                                                 platform::TimePoint now) {
  Result result;
  if (length == 0) return result;
  const bool afterSilence = !haveLast_ || now - last_ >= kGuardTime;
  haveLast_ = true;
  last_ = now;
  if (escapePending_) {
    escapePending_ = false;
    if (afterSilence) {
      commandMode_ = true;
      line_.clear();
    }
  }
  if (!commandMode_) {
    if (afterSilence) slashes_ = 0;
    // The count survives chunks that follow closely: "//" then "/" reaches 3 and leaves the escape
    // pending, while "////" or "a///" ends at -1, which holds until the next silence.
    for (std::size_t i = 0; i < length && slashes_ >= 0; ++i) {
      slashes_ = (bytes[i] == '/' && slashes_ < 3) ? slashes_ + 1 : -1;
    }
    escapePending_ = slashes_ == 3;
    return result;
  }
  result.taken = true;
  for (std::size_t i = 0; i < length && !result.dropLink; ++i) {
    if (bytes[i] != '\r') {
      if (line_.size() < kLongestLine) line_.push_back(static_cast<char>(bytes[i]));
      continue;
    }
    std::string line;
    line.swap(line_);
    command(line, result);
  }
  return result;
}

void BluetoothModule::command(const std::string& line, Result& result) {
  if (line == "AT*AILBA?") {
    append(result.replies, "\r\n*AILBA:" + address_ + "\r\nOK\r\n");
  } else if (line == "AT*AMWS=10,0,0,0,1,0") {
    append(result.replies, "\r\nOK\r\n");
    result.dropLink = true;
  } else {
    append(result.replies, "\r\nERROR\r\n");
  }
}

}  // namespace tools

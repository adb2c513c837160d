/*
 * Splits a byte stream into module commands, which are answered here, and other bytes, which are
 * passed on. receive collects a possible command in command_, which survives between calls, and
 * asks needed after each byte added whether it is complete, still open or impossible. finish then
 * answers it from the shared state_ and empties command_ for the next one.
 */
#include "tools/emulator/maker_module.h"

#include <cstdint>

namespace tools {

namespace {

constexpr std::uint8_t kPrefix[] = {0x1B, 0x1C, 0x26};

}  // namespace

std::size_t MakerModule::needed() const {
  for (std::size_t i = 0; i < command_.size() && i < sizeof kPrefix; ++i) {
    if (command_[i] != kPrefix[i]) return SIZE_MAX;
  }
  if (command_.size() < 4) return 0;
  switch (command_[3]) {
    case 0x52: return 5;
    case 0x57: return 4;
    case 0x53:
      if (command_.size() < 7) return 0;
      // The text length comes low byte first after the prefix, 53 and n: L0 = 03 and L1 = 01 give
      // 3 + 256 = 259, so 266 bytes in all.
      return 7 + (command_[5] | (static_cast<std::size_t>(command_[6]) << 8));
    default: return SIZE_MAX;
  }
}

ModuleResult MakerModule::receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint) {
  ModuleResult result;
  ModuleBytes passOn;
  bool touched = !command_.empty();
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if (command_.empty() && b != kPrefix[0]) {
      passOn.push_back(b);
      continue;
    }
    touched = true;
    command_.push_back(b);
    const std::size_t need = needed();
    if (need == SIZE_MAX) {
      // Not ours after all: the first byte goes on, the rest is looked at
      // again (it may begin a command itself).
      const ModuleBytes again(command_.begin() + 1, command_.end());
      passOn.push_back(command_[0]);
      command_.clear();
      // A command fails at its fourth byte at the latest, so at most three bytes are looked at
      // again and none can complete a command here. After 1B 1B the first goes on and the second
      // stays in command_ as a new beginning.
      for (std::uint8_t a : again) {
        if (command_.empty() && a != kPrefix[0]) {
          passOn.push_back(a);
        } else {
          command_.push_back(a);
          if (needed() == SIZE_MAX) {
            passOn.insert(passOn.end(), command_.begin(), command_.end());
            command_.clear();
          }
        }
      }
    } else if (need != 0 && command_.size() == need) {
      finish(result.replies);
    }
  }
  // A chunk held back entirely sets an empty passOn; one that never met a command leaves passOn as
  // it was constructed.
  if (touched) result.passOn = std::move(passOn);
  return result;
}

void MakerModule::finish(ModuleBytes& replies) {
  MakerModuleSettings& m = state_.maker;
  const std::uint8_t code = command_.size() > 4 ? command_[4] : 0;
  switch (command_[3]) {
    case 0x52: {
      replies.insert(replies.end(), {0x1B, 0x1C, 0x26, 0x52, code});
      const auto it = m.settings.find(code);
      if (it == m.settings.end() || it->second.kind == MakerModuleSetting::Kind::Unsupported) {
        replies.push_back(0x00);
      } else if (it->second.kind == MakerModuleSetting::Kind::NoValue || it->second.value.empty()) {
        replies.push_back(0x01);
      } else {
        replies.insert(replies.end(), it->second.value.begin(), it->second.value.end());
      }
      // This 00 ends all three answers, so an unsupported setting is answered with 00 00 after the
      // echoed code.
      replies.push_back(0x00);
      break;
    }
    case 0x53: {
      const auto custom = m.writeReplyFor.find(code);
      // A reply set for this one setting wins over the general one.
      const std::uint8_t r = custom != m.writeReplyFor.end() ? custom->second : m.writeReply;
      if (r == '0') m.settings[code] = {MakerModuleSetting::Kind::Value, std::string(command_.begin() + 7, command_.end())};
      replies.insert(replies.end(), {0x1B, 0x1C, 0x26, r});
      break;
    }
    default:
      ++m.stores;
      break;
  }
  // The clear gives the moved-from buffer a definite empty state, which receive relies on.
  state_.record.push_back(std::move(command_));
  command_.clear();
}

}  // namespace tools

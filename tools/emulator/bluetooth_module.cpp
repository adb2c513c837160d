#include "tools/emulator/bluetooth_module.h"

#include <map>

namespace tools {

namespace {

constexpr std::size_t kLongestLine = 512;

void append(ModuleBytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

std::string quoted(const AtModuleSettings& s, const std::string& text) {
  return s.quoteNames ? "\"" + text + "\"" : text;
}

// The value of a write: the arguments without their final ",1".
std::optional<std::string> storedValue(const std::string& arguments) {
  if (arguments.size() < 2 || arguments.compare(arguments.size() - 2, 2, ",1") != 0) return std::nullopt;
  return arguments.substr(0, arguments.size() - 2);
}

// A quoted text at the start of a value: the text, and what follows it.
std::optional<std::pair<std::string, std::string>> leadingQuoted(const std::string& value) {
  if (value.empty() || value[0] != '"') return std::nullopt;
  const auto end = value.find('"', 1);
  if (end == std::string::npos) return std::nullopt;
  return std::make_pair(value.substr(1, end - 1), value.substr(end + 1));
}

}  // namespace

ModuleResult BluetoothModule::receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now) {
  ModuleResult result;
  if (length == 0) return result;
  const bool afterSilence = !haveLast_ || now - last_ >= kGuardTime;
  haveLast_ = true;
  last_ = now;
  if (escapePending_) {
    escapePending_ = false;
    if (afterSilence) {
      commandMode_ = true;
      line_.clear();
      state_.record.push_back({'/', '/', '/'});
    }
  }
  if (!commandMode_) {
    if (afterSilence) slashes_ = 0;
    for (std::size_t i = 0; i < length && slashes_ >= 0; ++i) {
      slashes_ = (bytes[i] == '/' && slashes_ < 3) ? slashes_ + 1 : -1;
    }
    escapePending_ = slashes_ == 3;
    return result;
  }
  result.passOn = ModuleBytes{};
  for (std::size_t i = 0; i < length && !result.dropLink && commandMode_; ++i) {
    if (bytes[i] != '\r') {
      if (line_.size() < kLongestLine) line_.push_back(static_cast<char>(bytes[i]));
      continue;
    }
    std::string line;
    line.swap(line_);
    ModuleBytes recorded(line.begin(), line.end());
    recorded.push_back('\r');
    state_.record.push_back(std::move(recorded));
    command(line, result.replies, result.dropLink);
    // Back in data mode, the rest of the chunk is the printer's.
    if (!commandMode_ && i + 1 < length) result.passOn = ModuleBytes(bytes + i + 1, bytes + length);
  }
  return result;
}

void BluetoothModule::command(const std::string& line, ModuleBytes& replies, bool& dropLink) {
  AtModuleSettings& s = state_.at;
  const auto mark = line.find_first_of("=?");
  const std::string name = line.substr(0, mark);
  const bool query = mark != std::string::npos && line[mark] == '?' && mark + 1 == line.size();
  const std::optional<std::string> value =
      mark != std::string::npos && line[mark] == '=' ? storedValue(line.substr(mark + 1)) : std::nullopt;
  const std::string ok = "\r\nOK\r\n";
  auto answer = [&](const std::string& title, const std::string& text) {
    append(replies, "\r\n" + title + text + "\r\n" + ok.substr(2));
  };
  // The plain settings: read as they are, written with their value.
  static const std::map<std::string, std::string AtModuleSettings::*> plain = {
      {"AT*ADDCP", &AtModuleSettings::defaultClientProfile},
      {"AT*ADNRP", &AtModuleSettings::remotePeers},
      {"AT*AGSM", &AtModuleSettings::security},
      {"AT*AGPM", &AtModuleSettings::pairing},
  };

  bool done = true;
  if (s.refused.count(name) != 0) {
    done = false;
  } else if (line == "AT*AILBA?") {
    answer("*AILBA:", s.address);
  } else if (line == "AT*AMWS=10,0,0,0,1,0") {
    append(replies, ok);
    dropLink = true;
  } else if (line == "AT*ADDM") {
    append(replies, ok);
    commandMode_ = false;
    slashes_ = -1;
  } else if (name == "AT*AGLN" && query) {
    answer("*AGLN:", quoted(s, s.deviceName));
  } else if (name == "AT*ADIPS" && query) {
    answer("*ADIPS:", quoted(s, s.iosPortName) + s.iosPortRest);
  } else if (const auto it = plain.find(name); it != plain.end() && query) {
    answer(name.substr(2) + ":", s.*(it->second));
  } else if (it != plain.end() && value && !value->empty()) {
    s.*(it->second) = *value;
    append(replies, ok);
  } else if (name == "AT*ADWDRP" && value) {
    s.defaultRemotePeer = *value;
    append(replies, ok);
  } else if ((name == "AT*AGLN" || name == "AT*ADIPS" || name == "AT*AGFP") && value) {
    const auto q = leadingQuoted(*value);
    if (!q || (name != "AT*ADIPS" && !q->second.empty())) {
      done = false;
    } else if (name == "AT*AGLN") {
      s.deviceName = q->first;
    } else if (name == "AT*ADIPS") {
      s.iosPortName = q->first;
      s.iosPortRest = q->second;
    } else {
      s.pinCode = q->first;
    }
    if (done) append(replies, ok);
  } else {
    done = false;
  }
  if (!done) append(replies, "\r\nERROR\r\n");
}

}  // namespace tools

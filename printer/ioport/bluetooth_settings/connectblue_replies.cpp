#include "printer/ioport/bluetooth_settings/connectblue_replies.h"

namespace printer {

ModuleResponse moduleResponse(const std::string& gathered, const std::optional<std::string>& title,
                              std::size_t length) {
  ModuleResponse r;
  if (gathered.find(kModuleError) != std::string::npos) {
    r.kind = ModuleResponse::Kind::Answer;
    r.text = kModuleError;
    return r;
  }
  if (gathered.find(kModuleOK) == std::string::npos) return r;
  if (!title) {
    r.kind = ModuleResponse::Kind::Answer;
    r.text = kModuleOK;
    return r;
  }
  const auto at = gathered.find(*title);
  const std::size_t after = at == std::string::npos ? 0 : gathered.size() - at - title->size();
  if (at == std::string::npos || after < length) {
    r.kind = ModuleResponse::Kind::Malformed;
    return r;
  }
  r.kind = ModuleResponse::Kind::Answer;
  r.text = length == 0 ? gathered.substr(at) : gathered.substr(at, title->size() + length);
  return r;
}

std::optional<std::string> quotedText(const std::string& text) {
  const auto open = text.find('"');
  if (open == std::string::npos) return std::nullopt;
  const auto close = text.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

std::string replyValue(const std::string& reply, const std::string& title) {
  if (reply.compare(0, title.size(), title) != 0) return {};
  const std::string rest = reply.substr(title.size());
  return rest.substr(0, rest.find('\r'));
}

}  // namespace printer

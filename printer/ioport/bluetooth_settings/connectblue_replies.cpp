/*
 * Turns reply texts of the AT-command module into typed values, with no state and no port access.
 * The title must stand at the very start of a reply, and the typed readers accept only the exact
 * values they know, so a garbled reply gives nothing instead of a guessed setting.
 */
#include "printer/ioport/bluetooth_settings/connectblue_replies.h"

namespace printer {

std::optional<std::string> quotedText(const std::string& text) {
  const auto open = text.find('"');
  if (open == std::string::npos) return std::nullopt;
  const auto close = text.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  // An empty pair of quotes gives an empty text, which callers can tell from nothing.
  return text.substr(open + 1, close - open - 1);
}

std::optional<std::string> replyValue(const std::string& reply, const std::string& title) {
  if (reply.compare(0, title.size(), title) != 0) return std::nullopt;
  const std::string rest = reply.substr(title.size());
  // Without a CR, find gives npos and substr keeps the whole rest, so "*AGSM:4" and
  // "*AGSM:4\r\nOK\r\n" both give "4".
  return rest.substr(0, rest.find('\r'));
}

std::optional<std::string> moduleNameOf(const std::string& reply, const std::string& title) {
  if (reply.compare(0, title.size(), title) != 0) return std::nullopt;
  return quotedText(reply.substr(title.size()));
}

std::optional<bool> moduleAutoConnectionOf(const std::string& profile, const std::string& peers) {
  const auto p = replyValue(profile, "*ADDCP:");
  const auto n = replyValue(peers, "*ADNRP:");
  if (!p || !n) return std::nullopt;
  if (*p == "0" && *n == "1") return true;
  if (*p == "255" && *n == "0") return false;
  return std::nullopt;
}

std::optional<char> moduleSecurityOf(const std::string& reply) {
  const auto v = replyValue(reply, "*AGSM:");
  if (!v || v->size() != 1) return std::nullopt;
  const char c = (*v)[0];
  if (c != '1' && c != '2' && c != '4') return std::nullopt;
  return c;
}

std::optional<bool> modulePairingOf(const std::string& reply) {
  const auto v = replyValue(reply, "*AGPM:");
  // An empty optional equals no text, so a missing title falls through to nothing.
  if (v == "2") return true;
  if (v == "1") return false;
  return std::nullopt;
}

}  // namespace printer

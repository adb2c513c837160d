#pragma once
// What the AT-command module's replies say. A reply is the text from its
// title on, as the reply search of the accessory port finds it
// (searchModuleReply in printer/ioport/accessory/external_accessory_port.h):
// for example "*AGSM:4" or "*AGLN:\"Front\"\r\nOK\r\n".

#include <optional>
#include <string>

namespace printer {

inline constexpr char kModuleOK[] = "\r\nOK\r\n";
inline constexpr char kModuleError[] = "\r\nERROR\r\n";

// The text between the first two double quotes; nothing without them.
std::optional<std::string> quotedText(const std::string& text);
// A reply's value: what follows its title, up to the first CR; nothing when
// the reply does not begin with the title.
std::optional<std::string> replyValue(const std::string& reply, const std::string& title);

// The quoted name of a "*AGLN:" or "*ADIPS:" reply.
std::optional<std::string> moduleNameOf(const std::string& reply, const std::string& title);
// Auto connection from the "*ADDCP:" and "*ADNRP:" replies: 0 with 1 is YES,
// 255 with 0 is NO, anything else nothing.
std::optional<bool> moduleAutoConnectionOf(const std::string& profile, const std::string& peers);
// The digit of a "*AGSM:" reply ('1', '2' or '4').
std::optional<char> moduleSecurityOf(const std::string& reply);
// "*AGPM:2" YES, "*AGPM:1" NO.
std::optional<bool> modulePairingOf(const std::string& reply);

}  // namespace printer

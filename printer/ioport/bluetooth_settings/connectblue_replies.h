#pragma once
// The replies of the AT-command Bluetooth module: "\r\nOK\r\n" or
// "\r\nERROR\r\n", a read's reply before the OK as its title (such as
// "*AGSM:") and value.

#include <cstddef>
#include <optional>
#include <string>

namespace printer {

inline constexpr char kModuleOK[] = "\r\nOK\r\n";
inline constexpr char kModuleError[] = "\r\nERROR\r\n";

// What the text gathered so far answers.
struct ModuleResponse {
  enum class Kind {
    Waiting,    // neither OK nor ERROR yet
    Answer,     // text: "\r\nERROR\r\n", "\r\nOK\r\n", or the titled reply
    Malformed,  // OK came, but without the title or with too little after it
  } kind = Kind::Waiting;
  std::string text;
};
// ERROR wins over OK. With a title, the answer is the text from its first
// occurrence on (length 0), or the title and the next length characters.
ModuleResponse moduleResponse(const std::string& gathered, const std::optional<std::string>& title, std::size_t length);

// The text between the first two double quotes; nothing without them.
std::optional<std::string> quotedText(const std::string& text);
// A titled reply's value: what follows the title, up to the first CR.
std::string replyValue(const std::string& reply, const std::string& title);

}  // namespace printer

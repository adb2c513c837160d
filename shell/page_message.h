#pragma once
// Reading the messages the page posts for its calls: the JSON text
// {"callbackId": ..., "service": ..., "action": ..., "args": [...]}.
// A message that cannot be read as a call is still answered, with an error
// to its callback id, whenever that id can be read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invoked_command.h"

namespace shell {

// The largest message read, in bytes of JSON text; a larger one is refused
// without being parsed.
inline constexpr std::size_t kMaxPageMessageBytes = 32 * 1024 * 1024;
// The deepest nesting of lists and objects in a message, the message object
// itself counting as the first level.
inline constexpr std::size_t kMaxPageMessageDepth = 256;
// How far into a message that cannot be read its callback id is looked for.
inline constexpr std::size_t kCallbackIdWindow = 64 * 1024;

// Messages the web view does not hand over as text.
enum class UnreadableMessage {
  NotText,   // the page posted something other than a text
  TooLarge,  // a text above kMaxPageMessageBytes
};

struct PageMessage {
  // The call, when the message reads as one.
  std::optional<InvokedCommand> command;
  // Otherwise: the callback id to answer, when one can be read, and why the
  // message was refused.
  std::optional<std::string> callbackId;
  std::string error;

  // Reads a message. Escapes of lone UTF-16 surrogates (a text cut inside
  // a character pair) read as U+FFFD.
  static PageMessage read(std::string_view json);
  static std::string describe(UnreadableMessage problem);
};

// The text of the top-level "callbackId" member within the first
// kCallbackIdWindow bytes of a message, read without parsing the rest;
// nothing when there is none or it is empty.
std::optional<std::string> callbackIdFromHead(std::string_view json);

}  // namespace shell

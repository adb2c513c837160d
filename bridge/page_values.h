#pragma once
// Reading the values a page sends: action arguments by position, members of
// dictionaries, and their conversion to texts, numbers, flags and lists.
//
// A value is passed as a pointer: null means absent (a missing argument or
// key). The readers accept any JSON kind and never throw; what each makes of
// a kind it does not expect is written beside it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "printer/commands/types.h"
#include "shell/invoked_command.h"

namespace bridge {

using Json = nlohmann::json;

// -- positions and keys -------------------------------------------------------

// Argument `index` of a page call: null when the list is shorter or the
// argument is JSON null.
const Json* argument(const Json& arguments, std::size_t index);
const Json* argument(const shell::InvokedCommand& command, std::size_t index);

// A port name argument is present when it is given and is not null.
inline bool portNamePresent(const Json* portName) { return portName != nullptr; }

// The member `key` of an object, JSON null included; null when the value is
// not an object or does not hold the key.
const Json* member(const Json* object, std::string_view key);
// Whether an object holds `key`; a key holding JSON null is held.
inline bool keyHeld(const Json* object, std::string_view key) { return member(object, key) != nullptr; }

// The value when it is an object, else an empty object (absent and null
// included).
const Json& readDictionary(const Json* value);

// "a text", "a number", "a boolean", "a list", "an object" or "null": the
// kind of a value, for log lines.
const char* kindName(const Json& value);

// -- texts ----------------------------------------------------------------------

// A string value; anything else is absent.
std::optional<std::string_view> readText(const Json* value);

// A string as it is, or a number as its shown value; anything else gives
// nothing.
std::optional<std::string> readNumberAsText(const Json* value);

// How a number is shown on paper: the shortest decimal that reads back as
// the same number, without a fraction when it is whole ("2", "2.5"). Other
// kinds: a string as it is, a boolean as "1" or "0", anything else "".
std::string shownValue(const Json* value);
std::string shownNumber(double number);

// -- numbers and flags ------------------------------------------------------------

// A signed 32-bit integer: a number's integer part, a string's leading
// decimal integer (after white space and an optional sign; 0 without one),
// a boolean as 1 or 0, anything else 0. Saturates at the 32-bit range.
std::int32_t readInt32(const Json* value);

// A number, or a string's leading decimal number (white space skipped; 0
// when the string does not start with one: no hexadecimal, "inf" or "nan"),
// or a boolean as 1 or 0. Absent, null, a list or an object gives nothing.
std::optional<double> readNumber(const Json* value);
// readNumber as a 32-bit float; beyond the float range it is an infinity.
std::optional<float> readFloat32(const Json* value);

// A boolean; a number that is not zero; a string whose first character
// after white space, an optional sign and leading zeros is Y, y, T, t or a
// digit 1 to 9. Anything else, absent included, is false.
bool readFlag(const Json* value);

// JSON true or a number equal to 1.
bool readEqualsTrue(const Json* value);

// The leading decimal integer of a text, saturated; and its leading decimal
// number, 0 when it has none (the text forms of the readers above).
std::int32_t leadingInt32(std::string_view text);
double leadingNumber(std::string_view text);
bool textFlag(std::string_view text);

// -- lists --------------------------------------------------------------------------

// One byte per element of a list: the low eight bits of the element's
// integer part; an element that is not a number gives 0. A value that is
// not a list gives no bytes.
printer::Bytes getCommandAsBytes(const Json& numbers);

// The numbers of a list as integers (their integer parts, saturated at the
// 64-bit range); elements that are not numbers are dropped. Nothing when
// the value is not a list.
std::optional<std::vector<std::int64_t>> readTabList(const Json* value);

}  // namespace bridge

#pragma once
// JSON text that is safe wherever a page may put it: inside a script
// element, a script literal or an HTML attribute.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

// Serialises a value as JSON in which only ASCII appears: everything above
// U+007F, the line and paragraph separators U+2028 and U+2029 included, is
// written as \uXXXX escapes (pairs above the basic plane), and so are DEL, '<',
// '>', '&' and '\'' so that "</script>" and "<!--" never appear. Bytes that
// are not valid UTF-8 become U+FFFD. The result parses back to the value.
std::string toScriptSafeJson(const nlohmann::json& value);

// Escapes an already valid JSON text the same way (used on dumped JSON).
std::string escapeJsonForScript(std::string_view json);

}  // namespace shell

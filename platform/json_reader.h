// A JSON reader that gives the same nlohmann::json value as
// nlohmann::json::parse(text, nullptr, false), built faster: strings are
// copied a run at a time, and the members of an object that arrive in key
// order (as every text written from a std::map does) are placed at its end
// without a search.
//
// The grammar is strict RFC 8259, as nlohmann reads it: no comments, no
// trailing commas, no leading zeros, no control characters or invalid UTF-8
// in strings, \u escapes with paired surrogates only, whitespace only space,
// tab, CR and LF. A UTF-8 byte order mark may open the text; after the value
// only whitespace may follow, up to the end or a NUL byte. Numbers take
// nlohmann's types: a non-negative integer that fits std::uint64_t is
// number_unsigned, a negative one that fits std::int64_t number_integer, and
// any other (or one with a fraction or exponent) number_float; a number too
// large for a double is an error. Of repeated keys the last value stays.
// Nesting has no limit: the reader keeps its own stack.

#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// The value of `text`, or a json of type value_t::discarded where the text is
// not valid JSON.
nlohmann::json readJSON(std::string_view text);

}  // namespace platform

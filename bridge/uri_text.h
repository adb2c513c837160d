#pragma once
// Text handling of addresses: the scheme, percent-decoding, and the form
// in which an address is shown back to the page.

#include <cstddef>
#include <string>
#include <string_view>

namespace bridge {

// The scheme of an address, lower-cased; empty when the address has none
// (a scheme is a letter, then letters, digits, '+', '-' or '.', then ':').
std::string uriScheme(std::string_view uri);

// Percent-decoding: each %XX becomes its byte; a '%' not followed by two
// hex digits stays as it is written, as browsers keep it.
std::string percentDecoded(std::string_view text);

// The address without the user name and password of its authority
// ("https://user:secret@host/x" -> "https://host/x").
std::string withoutUserInfo(std::string_view uri);

// The address as an error text shows it: without user info and, when it
// has more than kShownUriCharacters characters, its start and end around an
// ellipsis. Never cuts a UTF-8 character.
inline constexpr std::size_t kShownUriCharacters = 80;
std::string shownUri(std::string_view uri);

}  // namespace bridge

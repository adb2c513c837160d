#pragma once
// The fixed receipt and ticket layouts: a document given by the page as JSON
// text, laid out on a builder of the Vuva Line language. Every text is
// printed in Windows-1252; a character it cannot hold prints as "?".
//
// A document that is absent, not JSON or not a JSON object prints a slip
// that says so instead.

#include <optional>
#include <string_view>

#include "printer/commands/builder.h"

namespace bridge {

// The slip's text: two lines, the first ending in a line feed.
inline constexpr std::string_view kUnreadableDocumentText =
    "The string isn't formatted correctly\nRemember to send a stringified JSON";

// Begins the document, lays out the receipt, cuts (partial, with feed) and
// ends the document.
void appendReceipt(printer::ISCBBuilder& builder, std::optional<std::string_view> document);

// Begins the document, lays out the ticket, cuts (full, with feed) and ends
// the document; the slip for an unreadable ticket is not ended.
void appendTicket(printer::ISCBBuilder& builder, std::optional<std::string_view> document);

}  // namespace bridge

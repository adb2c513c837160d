#pragma once
// Reading a layout document's members and printing them: what both fixed
// layouts share. Members of another kind than the layout expects never stop
// a layout: a container that is not an object reads as empty, a number in a
// text prints as it is shown, null prints as empty, and a boolean, list or
// object in a text prints as empty with a log line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/job_log.h"
#include "bridge/page_values.h"
#include "bridge/text_encoding.h"
#include "printer/commands/builder.h"

namespace bridge {

class LayoutDocument {
 public:
  // Parses the document; root() is null when it is absent, not JSON or not
  // an object.
  LayoutDocument(printer::ISCBBuilder& builder, std::optional<std::string_view> text, std::string_view logPrefix);

  const Json* root() const { return root_.is_object() ? &root_ : nullptr; }
  printer::ISCBBuilder& builder() { return builder_; }
  JobLog& log() { return log_; }

  // The object held by `key`, or an empty object.
  static const Json& container(const Json& parent, std::string_view key);

  // The text of a member, before encoding; `name` names it in log lines.
  std::string textOf(const Json* value, std::string_view name);
  // A member as a shown value: a text, a number, a boolean as 1 or 0.
  std::string shownOf(const Json* value, std::string_view name);
  // A text in Windows-1252.
  printer::Bytes encode(std::string_view text, std::string_view name);
  printer::Bytes bytesOf(const Json* value, std::string_view name) { return encode(textOf(value, name), name); }

  // The layouts' words: "text", "line", "feed" and "tab".
  void text(const printer::Bytes& bytes) { builder_.appendData(bytes); }
  void text(std::string_view literal);
  void line(const printer::Bytes& bytes) { builder_.appendDataWithLineFeed(bytes); }
  void line(std::string_view literal);
  void feed(std::int64_t lines) { builder_.appendLineFeed(lines); }
  void tab() { builder_.appendByte(0x09); }
  void raw(std::initializer_list<std::uint8_t> bytes) { builder_.appendBytes(std::data(bytes), bytes.size()); }

  // The id as a Code 39 barcode (with its human-readable line) when `type`
  // is "Code39", or as a QR code followed by a line of the id when it is
  // "QR"; any other type prints nothing and is logged, as is a missing one
  // when `noteMissing`.
  void appendIdSymbol(const Json* type, const printer::Bytes& id, std::int64_t code39Height, std::int64_t qrCell,
                      bool noteMissing);

  // The slip's text, in Windows-1252.
  printer::Bytes unreadableDocumentText();

 private:
  printer::ISCBBuilder& builder_;
  Json root_;
  JobLog log_;
  TextEncoder encoder_;
};

}  // namespace bridge

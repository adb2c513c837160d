/*
 * Holds the parsed document of a print job and the helpers that turn its values into bytes for the
 * builder. Values are read as text, encoded for the printer and appended; what is missing or of
 * the wrong kind prints as empty or is left out, mostly with a note in the job's log, so that the
 * slip still goes on.
 */
#include "bridge/layout_document.h"

#include "bridge/layouts.h"
#include "bridge/option_tables.h"
#include "platform/json_reader.h"

namespace bridge {

LayoutDocument::LayoutDocument(printer::ISCBBuilder& builder, std::optional<std::string_view> text,
                               std::string_view logPrefix)
    : builder_(builder), log_(logPrefix) {
  if (text) root_ = platform::readJSON(*text);
  if (!text)
    log_.note("no document was given; the slip for it is printed");
  else if (!root_.is_object())
    log_.note("the document is not a JSON object; the slip for it is printed");
}

const Json& LayoutDocument::container(const Json& parent, std::string_view key) {
  return readDictionary(member(&parent, key));
}

std::string LayoutDocument::textOf(const Json* value, std::string_view name) {
  // Missing and null are ordinary here and get no note, unlike a value of the wrong kind.
  if (value == nullptr || value->is_null()) return {};
  if (auto shown = readNumberAsText(value)) return std::move(*shown);
  log_.note(std::string(name) + " is " + kindName(*value) + "; it prints as empty");
  return {};
}

std::string LayoutDocument::shownOf(const Json* value, std::string_view name) {
  // Just arrays and objects are noted; the text itself is left to shownValue in each case.
  if (value != nullptr && (value->is_array() || value->is_object()))
    log_.note(std::string(name) + " is " + kindName(*value) + "; it prints as empty");
  return shownValue(value);
}

printer::Bytes LayoutDocument::encode(std::string_view text, std::string_view name) {
  EncodedText encoded = encoder_.encode(text, TextEncoding::Windows1252);
  // The note names the field and not the characters, so a field repeated over many rows is logged
  // once.
  if (encoded.replaced != 0)
    log_.note(std::string(name) + ": characters that Windows-1252 cannot hold print as \"?\"");
  return std::move(encoded.bytes);
}

// The bytes go out as they are, without encode, so a literal must already be in the printer's
// encoding.
void LayoutDocument::text(std::string_view literal) { builder_.appendData(printer::Bytes(literal.begin(), literal.end())); }
void LayoutDocument::line(std::string_view literal) {
  builder_.appendDataWithLineFeed(printer::Bytes(literal.begin(), literal.end()));
}

void LayoutDocument::appendIdSymbol(const Json* type, const printer::Bytes& id, std::int64_t code39Height,
                                    std::int64_t qrCell, bool noteMissing) {
  using namespace printer;
  const auto name = readText(type);
  if (name == "Code39") {
    builder_.appendBarcodeData(id, SCBBarcodeSymbology::Code39, SCBBarcodeWidth::Mode1, code39Height, true);
  } else if (name == "QR") {
    builder_.appendQrCodeData(id, SCBQrCodeModel::No2, SCBQrCodeLevel::L, qrCell);
    // The id is printed as a line of its own under the QR symbol; the Code39 branch adds no such
    // line.
    feed(1);
    line(id);
  } else if (type != nullptr) {
    log_.note("barcode_type " + shownValue(type) + " is neither \"Code39\" nor \"QR\"; no barcode is printed");
  } else if (noteMissing) {
    log_.note("barcode_type is missing; no barcode is printed");
  }
}

printer::Bytes LayoutDocument::unreadableDocumentText() {
  return printer::Bytes(kUnreadableDocumentText.begin(), kUnreadableDocumentText.end());
}

}  // namespace bridge

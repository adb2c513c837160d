#include "bridge/layout_document.h"
#include "bridge/layouts.h"
#include "bridge/option_tables.h"

namespace bridge {

namespace {

using namespace printer;

// ESC l n (left margin) or ESC Q n (right margin) with n the integer of a
// member, modulo 256.
Bytes marginCommand(std::uint8_t command, const Json* value) {
  return getCommandAsBytes(Json::array({0x1B, command, readInt32(value)}));
}

}  // namespace

void appendTicket(ISCBBuilder& b, std::optional<std::string_view> text) {
  LayoutDocument doc(b, text, "Ticket: ");
  const Json* root = doc.root();
  if (root == nullptr) {
    b.beginDocument();
    doc.text(doc.unreadableDocumentText());
    doc.feed(1);
    b.appendCutPaper(SCBCutPaperAction::FullCutWithFeed);
    return;
  }
  const Json& margin = LayoutDocument::container(*root, "margin");
  const Json& address = LayoutDocument::container(*root, "address");
  const auto integer = [&](std::string_view key) { return readInt32(member(root, key)); };
  const auto bytes = [&](const Json& parent, std::string_view key) { return doc.bytesOf(member(&parent, key), key); };
  const Bytes left = marginCommand(0x6C, member(&margin, "left"));
  const Bytes right = marginCommand(0x51, member(&margin, "right"));
  const Bytes barcodeMargin = marginCommand(0x6C, member(root, "barcode_left_margin"));

  b.beginDocument();
  if (keyHeld(&margin, "left")) b.appendBytes(left.data(), left.size());
  if (keyHeld(&margin, "right")) b.appendBytes(right.data(), right.size());
  b.appendCodePage(SCBCodePageType::CP1252);
  const SCBFontStyleType font = getFont(member(root, "font"));
  b.appendFontStyle(font);
  b.appendAlignment(SCBAlignmentPosition::Left);

  const std::int32_t titleSize = integer("title_font_size");
  b.appendDataWithMultiple(bytes(*root, "title"), titleSize, titleSize);
  doc.feed(1);
  const std::int32_t subtitleSize = integer("subtitle_font_size");
  b.appendDataWithMultiple(bytes(*root, "subtitle"), subtitleSize, subtitleSize);
  doc.feed(1);
  b.appendDataWithLineFeed(bytes(*root, "date"), integer("space_to_address"));
  doc.line(bytes(*root, "place"));
  doc.line(bytes(address, "street"));
  b.appendDataWithLineFeed(bytes(address, "city"), 2);

  b.appendFontStyle(SCBFontStyleType::B);
  const Bytes ticketId = bytes(*root, "ticket_id");
  doc.text(bytes(*root, "type"));
  doc.text(" - ");
  doc.line(ticketId);
  b.appendDataWithLineFeed(bytes(*root, "website"), integer("space_to_removable"));
  b.appendFontStyle(font);

  // The removable part.
  b.appendBytes(barcodeMargin.data(), barcodeMargin.size());
  doc.line(bytes(*root, "type_abbr"));
  doc.appendIdSymbol(member(root, "barcode_type"), ticketId, integer("barcode_cell_size"), integer("barcode_cell_size"),
                     false);
  b.appendCutPaper(SCBCutPaperAction::FullCutWithFeed);
  b.endDocument();
}

}  // namespace bridge

/*
 * Turns the JSON text of a receipt into builder calls, top to bottom: company block, date line,
 * item table, totals, footer and an optional transaction id. One LayoutDocument wraps both the
 * parsed text and the builder, so values read through it and commands appended directly to the
 * builder land in one stream. Alignment and tab stops are printer state that carries from one
 * section to the next, so moving a section changes how it and its followers print. An unreadable
 * text still yields a complete document with a message and a cut.
 */
#include <string>

#include "bridge/layout_document.h"
#include "bridge/layouts.h"
#include "bridge/option_tables.h"

namespace bridge {

namespace {

using namespace printer;

// The description starts at tab stop 7, so 30 units end at column 37 and leave four blank columns
// before the amount's stop at 41.
constexpr std::size_t kDescriptionColumn = 30;  // UTF-16 units per description line
const std::string kDashes(48, '-');
// Sized for a line as wide as kDashes: a 10-character date, these 33 spaces and a 5-character time
// fill 48 columns.
const std::string kBeforeTime(33, ' ');

// One item of the product list: quantity, description (wrapped), amount.
void appendItem(LayoutDocument& doc, const Json& item) {
  const Json* quantity = member(&item, "quantity");
  const Json* description = member(&item, "description");
  const Json* amount = member(&item, "amount");
  // Checked before the first append, so an item lacking one of the three leaves no half-printed
  // row.
  if (!quantity || !description || !amount) return;

  doc.text(doc.encode(doc.shownOf(quantity, "quantity"), "quantity"));
  const Bytes shownAmount = doc.encode(doc.shownOf(amount, "amount"), "amount");
  // Wrapping counts UTF-16 units because a cut between UTF-8 bytes could split a letter: "é" is
  // two bytes there but one unit here.
  const std::u16string units = toUtf16(doc.textOf(description, "description"));
  const auto chunk = [&](std::size_t from, std::size_t count) {
    return doc.encode(toUtf8(std::u16string_view(units).substr(from, count)), "description");
  };
  const std::size_t length = units.size();
  if (length <= kDescriptionColumn) {
    doc.tab();
    doc.text(chunk(0, length));
    doc.tab();
    doc.text(shownAmount);
    doc.feed(1);
    return;
  }
  // A 65-unit description gives whole = 2: units 0-29 share the first line with quantity and
  // amount, 30-59 take the second, and the last 5 the third. The leading tab on each line keeps
  // the continuation under the description.
  const std::size_t whole = length / kDescriptionColumn;
  for (std::size_t i = 0; i < whole; ++i) {
    doc.tab();
    doc.text(chunk(i * kDescriptionColumn, kDescriptionColumn));
    if (i == 0) {
      doc.tab();
      doc.text(shownAmount);
    }
    doc.feed(1);
  }
  if (length % kDescriptionColumn != 0) {
    doc.tab();
    // substr clamps npos to what is left, so this takes the whole remainder.
    doc.text(chunk(whole * kDescriptionColumn, std::u16string::npos));
  }
  doc.feed(1);
}

void appendTransactionId(LayoutDocument& doc, const Json& root, const Json* id) {
  ISCBBuilder& b = doc.builder();
  const Bytes data = doc.bytesOf(id, "transaction_id");
  b.appendAlignment(SCBAlignmentPosition::Center);
  // Without the flag the id prints as a plain centred line and the symbol settings are not read.
  if (!readFlag(member(&root, "barcode"))) {
    doc.line(data);
    return;
  }
  doc.appendIdSymbol(member(&root, "barcode_type"), data, 40, readInt32(member(&root, "barcode_cell_size")), true);
}

}  // namespace

void appendReceipt(ISCBBuilder& b, std::optional<std::string_view> text) {
  LayoutDocument doc(b, text, "Receipt: ");
  const Json* root = doc.root();
  if (root == nullptr) {
    b.beginDocument();
    doc.line(doc.unreadableDocumentText());
    b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
    b.endDocument();
    return;
  }
  const Json& header = LayoutDocument::container(*root, "header");
  const Json& body = LayoutDocument::container(*root, "body");
  const Json& footer = LayoutDocument::container(*root, "footer");

  b.beginDocument();
  // Selected before the first text, since the printer reads bytes above 7F through the current
  // code page.
  b.appendCodePage(SCBCodePageType::CP1252);
  b.appendInternational(getInternational(member(root, "international")));
  b.appendAlignment(getAlignment(member(&header, "alignment")));
  b.appendFontStyle(getFont(member(root, "font")));

  // The company block.
  if (const Json* name = member(&header, "company_name")) {
    b.appendDataWithMultiple(doc.bytesOf(name, "company_name"), 2, 2);
    doc.feed(1);
  }
  doc.line(doc.bytesOf(member(&header, "company_street"), "company_street"));
  doc.line(doc.bytesOf(member(&header, "company_country"), "company_country"));
  doc.feed(1);
  doc.line(doc.bytesOf(member(&header, "seller"), "seller"));
  // Ends the header's alignment; the tabbed rows below are laid out from the left margin.
  b.appendAlignment(SCBAlignmentPosition::Left);

  // A date without a time leaves the line open.
  if (const Json* date = member(&header, "date")) {
    doc.text(doc.bytesOf(date, "date"));
    if (const Json* time = member(&header, "time")) {
      doc.text(kBeforeTime);
      doc.line(doc.bytesOf(time, "time"));
    }
  }
  if (readFlag(member(&header, "divider"))) doc.line(kDashes);

  // The items, with tab stops at columns 7 and 41.
  doc.raw({0x1B, 0x44, 0x07, 0x29, 0x00});
  doc.text("Qty.");
  doc.tab();
  doc.text("Description");
  doc.tab();
  doc.line("Amount");
  // An absent or null list prints just the headings, silently; another non-array kind also leaves
  // a note in the log.
  if (const Json* list = member(&body, "product_list"); list && list->is_array()) {
    for (const Json& item : *list) {
      if (item.is_object())
        appendItem(doc, item);
      else
        doc.log().note(std::string("an item of product_list is ") + kindName(item) + "; it is skipped");
    }
  } else if (list && !list->is_null()) {
    doc.log().note(std::string("product_list is ") + kindName(*list) + "; it prints as empty");
  }
  doc.feed(1);

  // The totals; the tab stops move to columns 7 and 34 and stay there.
  if (const Json* subtotal = member(&body, "subtotal")) {
    doc.text("Subtotal");
    doc.raw({0x09, 0x09});
    doc.line(doc.bytesOf(subtotal, "subtotal"));
  }
  if (const Json* tax = member(&body, "tax")) {
    doc.text("Tax");
    doc.raw({0x09, 0x09});
    doc.line(doc.bytesOf(tax, "tax"));
  }
  doc.text("Total");
  // Total prints double width, so its stop moves left: from column 34, 14 of the 48 columns
  // remain, room for 7 wide characters, where 41 would leave room for 3.
  doc.raw({0x1B, 0x44, 0x07, 0x22, 0x00});
  doc.raw({0x09, 0x09});
  b.appendDataWithMultiple(doc.bytesOf(member(&body, "total"), "total"), 2, 2);
  doc.feed(1);
  if (readFlag(member(&body, "divider"))) doc.line(kDashes);

  // The footer.
  b.appendAlignment(getAlignment(member(&footer, "alignment")));
  b.appendUnitFeed(32);
  // Array order is print order; each key serves both as the lookup name and as the name handed to
  // bytesOf.
  static constexpr std::pair<std::string_view, std::string_view> kContacts[] = {
      {"phone", "Tel. "}, {"fax", "Fax. "}, {"email", "Email. "}};
  for (const auto& [key, label] : kContacts) {
    if (const Json* value = member(&footer, key)) {
      doc.text(label);
      doc.line(doc.bytesOf(value, key));
    }
  }
  doc.feed(1);
  if (keyHeld(&footer, "notice")) {
    const Json& notice = LayoutDocument::container(footer, "notice");
    const Bytes title = doc.bytesOf(member(&notice, "title"), "title");
    if (readFlag(member(&notice, "invert")))
      b.appendDataWithInvert(title);
    else
      doc.text(title);
    doc.feed(1);
    doc.text(doc.bytesOf(member(&notice, "text"), "text"));
  }
  // Also ends the notice text's line, which is left open above.
  doc.feed(2);

  // Comes last because it switches to centre alignment and does not switch back.
  if (const Json* id = member(root, "transaction_id")) appendTransactionId(doc, *root, id);
  b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
  b.endDocument();
}

}  // namespace bridge

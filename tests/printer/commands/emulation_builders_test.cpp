/*
 * Checks that seven command builders, called through their common ISCBBuilder interface, append
 * the bytes of the encoder form that suits their emulation. The expected bytes come from calling
 * the encoder forms directly, so these tests pin down which form is chosen and with what
 * arguments, not the encoding itself. A table of operations drives the main test; the others cover
 * composite operations, symbols with a position, the page-mode flag that switches the raster form,
 * and the factory that picks a builder by number. Builders collect bytes and may carry page-mode
 * state from call to call, so a test either starts with a new builder or compares only the bytes
 * added last.
 */
#include "printer/commands/emulation_builders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "printer/commands/barcode/barcode_command.h"
#include "printer/commands/raster/bitmap.h"
#include "printer/commands/black_mark_command.h"
#include "printer/commands/code_page_commands.h"
#include "printer/commands/cut_paper_command.h"
#include "printer/commands/document_commands.h"
#include "printer/commands/feed_commands.h"
#include "printer/commands/logo_command.h"
#include "printer/commands/lumbra_ext.h"
#include "printer/commands/page_mode_commands.h"
#include "printer/commands/pdf417.h"
#include "printer/commands/peripheral_commands.h"
#include "printer/commands/position_commands.h"
#include "printer/commands/qr_code.h"
#include "printer/commands/spacing_commands.h"
#include "printer/commands/tab_position_command.h"
#include "printer/commands/text_style_commands.h"
#include "tests/support/hex.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace printer;
using tests::toHex;

// The seven builders, in the column order of the dispatch rows below.
struct Column {
  std::string name;
  // Returns the builder as its interface type, so that the operations are reached through virtual
  // calls.
  std::function<std::unique_ptr<ISCBBuilder>()> make;
};
// The position in this array gives meaning to the words of each dispatch row. A builder that is
// added or moved here needs the same change in all rows.
const std::array<Column, 7> kColumns = {{
    {"VuvaPRNT", [] { return std::make_unique<VuvaPRNTBuilderImpl>(); }},
    {"VuvaPRNTL", [] { return std::make_unique<VuvaPRNTLBuilderImpl>(); }},
    {"VuvaLine", [] { return std::make_unique<VuvaLineBuilderImpl>(); }},
    {"VuvaGraphic", [] { return std::make_unique<VuvaGraphicBuilderImpl>(); }},
    {"EscPos", [] { return std::make_unique<EscPosBuilderImpl>(); }},
    {"EscPosMobile", [] { return std::make_unique<EscPosMobileBuilderImpl>(); }},
    {"VuvaDotImpact", [] { return std::make_unique<VuvaDotImpactBuilderImpl>(); }},
}};

using Direct = std::function<void(Bytes&)>;

// One overridden operation: how to call it on a builder, the encoder forms
// it may reach by family name ("Verbatim" for the bytes themselves), and the
// family each builder must reach ("-" for nothing).
struct Operation {
  std::string name;
  // Calls the operation through the interface with fixed arguments. The forms of the row must
  // repeat these arguments exactly, or the comparison fails although the dispatch is right.
  std::function<void(ISCBBuilder&)> call;
  // Holds only the forms that the row's dispatch text names. A name in the text without an entry
  // here stops the test.
  std::map<std::string, Direct> forms;
  // Seven words separated by spaces, one for each entry of kColumns.
  std::string dispatch;
};

// Arguments that give different bytes in different families wherever the
// families' commands differ.
const Bytes kText = {0x41, 0x42};
// The payloads of the symbols must be ones their encoders accept: a form that gives no bytes for
// its payload stops the dispatch test.
const Bytes kBarcode = {'{', 'B', 'A', 'b', '%', '1', '2'};
const Bytes kQr = {'A', 'B', 'C'};
const Bytes kPdf417 = {'P', 'D', 'F', '4', '1', '7'};
const Rect kArea{0, 0, 576, 400};
const std::vector<std::int64_t> kTabs = {8, 16, 24};
// A zero value is enough here, since the initialization forms give the same bytes for any type.
constexpr SCBInitializationType kInit{};

// Gives builders and direct forms the same converter, so a difference in the bytes can come only
// from the form or its other arguments.
const SCBBitmapConverter& converter() {
  // The converter is given the address of the image, so the image is static as well. It is
  // declared first and therefore destroyed after the converter.
  static const platform::Image image = tests::solidImage(64, 4, tests::kOpaqueBlack);
  static const SCBBitmapConverter c(&image, false, -1, true, SCBBitmapConverterRotation::Normal);
  return c;
}

// Builds the dispatch table. A builder does not keep to one family: EscPosMobile uses the EscPos
// form for emphasis but its own for underline, and VuvaGraphic uses the Vuva form for the drawer
// and the sound. VuvaGraphic also drops appendByte, appendData and appendBytes while passing the
// raw variants through. Where a form exists but gives no bytes, as for initialization in
// VuvaGraphic, the row says "-", because the test rejects an empty expectation for a named family.
std::vector<Operation> operations() {
  return {
      {"beginDocument", [](ISCBBuilder& b) { b.beginDocument(); },
       {{"Vuva", [](Bytes& c) { SCBBeginDocument::appendVuva(c); }},
        {"VuvaGraphic", [](Bytes& c) { SCBBeginDocument::appendVuvaGraphic(c); }},
        {"EscPos", [](Bytes& c) { SCBBeginDocument::appendEscPos(c); }},
        {"EscPosMobile", [](Bytes& c) { SCBBeginDocument::appendEscPosMobile(c); }}},
       "Vuva Vuva Vuva VuvaGraphic EscPos EscPosMobile Vuva"},
      {"endDocument", [](ISCBBuilder& b) { b.endDocument(); },
       {{"VuvaGraphic", [](Bytes& c) { SCBEndDocument::appendVuvaGraphic(c); }}},
       "- - - VuvaGraphic - - -"},
      {"appendInitialization", [](ISCBBuilder& b) { b.appendInitialization(kInit); },
       {{"Vuva", [](Bytes& c) { SCBInitialization::appendVuva(c, kInit); }},
        {"EscPos", [](Bytes& c) { SCBInitialization::appendEscPos(c, kInit); }},
        {"EscPosMobile", [](Bytes& c) { SCBInitialization::appendEscPosMobile(c, kInit); }}},
       "Vuva Vuva Vuva - EscPos EscPosMobile Vuva"},
      {"appendByte", [](ISCBBuilder& b) { b.appendByte(0x41); },
       {{"Verbatim", [](Bytes& c) { c.push_back(0x41); }}},
       "Verbatim Verbatim Verbatim - Verbatim Verbatim Verbatim"},
      {"appendData", [](ISCBBuilder& b) { b.appendData(kText); },
       {{"Verbatim", [](Bytes& c) { c.insert(c.end(), kText.begin(), kText.end()); }}},
       "Verbatim Verbatim Verbatim - Verbatim Verbatim Verbatim"},
      {"appendBytes", [](ISCBBuilder& b) { b.appendBytes(kText.data(), kText.size()); },
       {{"Verbatim", [](Bytes& c) { c.insert(c.end(), kText.begin(), kText.end()); }}},
       "Verbatim Verbatim Verbatim - Verbatim Verbatim Verbatim"},
      {"appendRawByte", [](ISCBBuilder& b) { b.appendRawByte(0x41); },
       {{"Verbatim", [](Bytes& c) { c.push_back(0x41); }}},
       "Verbatim Verbatim Verbatim Verbatim Verbatim Verbatim Verbatim"},
      {"appendRawData", [](ISCBBuilder& b) { b.appendRawData(kText); },
       {{"Verbatim", [](Bytes& c) { c.insert(c.end(), kText.begin(), kText.end()); }}},
       "Verbatim Verbatim Verbatim Verbatim Verbatim Verbatim Verbatim"},
      {"appendRawBytes", [](ISCBBuilder& b) { b.appendRawBytes(kText.data(), kText.size()); },
       {{"Verbatim", [](Bytes& c) { c.insert(c.end(), kText.begin(), kText.end()); }}},
       "Verbatim Verbatim Verbatim Verbatim Verbatim Verbatim Verbatim"},
      {"appendFontStyle", [](ISCBBuilder& b) { b.appendFontStyle(SCBFontStyleType::B); },
       {{"Vuva", [](Bytes& c) { SCBFontStyle::appendVuva(c, SCBFontStyleType::B); }},
        {"EscPos", [](Bytes& c) { SCBFontStyle::appendEscPos(c, SCBFontStyleType::B); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBFontStyle::appendVuvaDotImpact(c, SCBFontStyleType::B); }}},
       "Vuva Vuva Vuva - EscPos - VuvaDotImpact"},
      {"appendCodePage", [](ISCBBuilder& b) { b.appendCodePage(SCBCodePageType::Blank); },
       {{"Vuva", [](Bytes& c) { SCBCodePage::appendVuva(c, SCBCodePageType::Blank); }},
        {"EscPos", [](Bytes& c) { SCBCodePage::appendEscPos(c, SCBCodePageType::Blank); }},
        {"EscPosMobile", [](Bytes& c) { SCBCodePage::appendEscPosMobile(c, SCBCodePageType::Blank); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBCodePage::appendVuvaDotImpact(c, SCBCodePageType::Blank); }}},
       "Vuva Vuva Vuva - EscPos EscPosMobile VuvaDotImpact"},
      {"appendInternational", [](ISCBBuilder& b) { b.appendInternational(SCBInternationalType::Legal); },
       {{"Vuva", [](Bytes& c) { SCBInternational::appendVuva(c, SCBInternationalType::Legal); }},
        {"EscPos", [](Bytes& c) { SCBInternational::appendEscPos(c, SCBInternationalType::Legal); }},
        {"EscPosMobile", [](Bytes& c) { SCBInternational::appendEscPosMobile(c, SCBInternationalType::Legal); }}},
       "Vuva Vuva Vuva - EscPos EscPosMobile Vuva"},
      {"appendLineFeed()", [](ISCBBuilder& b) { b.appendLineFeed(); },
       {{"Vuva", [](Bytes& c) { SCBLineFeed::appendVuva(c); }},
        {"EscPos", [](Bytes& c) { SCBLineFeed::appendEscPos(c); }}},
       "Vuva Vuva Vuva - EscPos EscPos Vuva"},
      {"appendLineFeed(n)", [](ISCBBuilder& b) { b.appendLineFeed(3); },
       {{"Vuva", [](Bytes& c) { SCBLineFeed::appendVuva(c, 3); }},
        {"EscPos", [](Bytes& c) { SCBLineFeed::appendEscPos(c, 3); }}},
       "Vuva Vuva Vuva - EscPos EscPos Vuva"},
      {"appendUnitFeed", [](ISCBBuilder& b) { b.appendUnitFeed(10); },
       {{"Vuva", [](Bytes& c) { SCBUnitFeed::appendVuva(c, 10); }},
        {"VuvaGraphic", [](Bytes& c) { SCBUnitFeed::appendVuvaGraphic(c, 10); }},
        {"EscPos", [](Bytes& c) { SCBUnitFeed::appendEscPos(c, 10); }},
        {"EscPosMobile", [](Bytes& c) { SCBUnitFeed::appendEscPosMobile(c, 10); }}},
       "Vuva Vuva Vuva VuvaGraphic EscPos EscPosMobile Vuva"},
      {"appendCharacterSpace", [](ISCBBuilder& b) { b.appendCharacterSpace(3); },
       {{"Vuva", [](Bytes& c) { SCBCharacterSpace::appendVuva(c, 3); }},
        {"EscPos", [](Bytes& c) { SCBCharacterSpace::appendEscPos(c, 3); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBCharacterSpace::appendVuvaDotImpact(c, 3); }}},
       "Vuva Vuva Vuva - EscPos EscPos VuvaDotImpact"},
      {"appendLineSpace", [](ISCBBuilder& b) { b.appendLineSpace(30); },
       {{"Vuva", [](Bytes& c) { SCBLineSpace::appendVuva(c, 30); }},
        {"EscPos", [](Bytes& c) { SCBLineSpace::appendEscPos(c, 30); }},
        {"EscPosMobile", [](Bytes& c) { SCBLineSpace::appendEscPosMobile(c, 30); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBLineSpace::appendVuvaDotImpact(c, 30); }}},
       "Vuva Vuva Vuva - EscPos EscPosMobile VuvaDotImpact"},
      {"appendEmphasis", [](ISCBBuilder& b) { b.appendEmphasis(true); },
       {{"Vuva", [](Bytes& c) { SCBEmphasis::appendVuva(c, true); }},
        {"EscPos", [](Bytes& c) { SCBEmphasis::appendEscPos(c, true); }}},
       "Vuva Vuva Vuva - EscPos EscPos Vuva"},
      {"appendInvert", [](ISCBBuilder& b) { b.appendInvert(true); },
       {{"Vuva", [](Bytes& c) { SCBInvert::appendVuva(c, true); }},
        {"EscPos", [](Bytes& c) { SCBInvert::appendEscPos(c, true); }}},
       "Vuva Vuva Vuva - EscPos EscPos Vuva"},
      {"appendMultiple", [](ISCBBuilder& b) { b.appendMultiple(2, 3); },
       {{"Vuva", [](Bytes& c) { SCBMultiple::appendVuva(c, 2, 3); }},
        {"EscPos", [](Bytes& c) { SCBMultiple::appendEscPos(c, 2, 3); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBMultiple::appendVuvaDotImpact(c, 2, 3); }}},
       "Vuva Vuva Vuva - EscPos EscPos VuvaDotImpact"},
      {"appendUnderLine", [](ISCBBuilder& b) { b.appendUnderLine(true); },
       {{"Vuva", [](Bytes& c) { SCBUnderLine::appendVuva(c, true); }},
        {"EscPos", [](Bytes& c) { SCBUnderLine::appendEscPos(c, true); }},
        {"EscPosMobile", [](Bytes& c) { SCBUnderLine::appendEscPosMobile(c, true); }}},
       "Vuva Vuva Vuva - EscPos EscPosMobile Vuva"},
      {"appendLogo", [](ISCBBuilder& b) { b.appendLogo(SCBLogoSize::DoubleHeight, 42); },
       {{"Vuva", [](Bytes& c) { SCBLogo::appendVuva(c, SCBLogoSize::DoubleHeight, 42); }},
        {"VuvaPRNT", [](Bytes& c) { SCBLogo::appendVuvaPRNT(c, SCBLogoSize::DoubleHeight, 42); }},
        {"EscPos", [](Bytes& c) { SCBLogo::appendEscPos(c, SCBLogoSize::DoubleHeight, 42); }},
        {"EscPosMobile", [](Bytes& c) { SCBLogo::appendEscPosMobile(c, SCBLogoSize::DoubleHeight, 42); }}},
       "VuvaPRNT VuvaPRNT Vuva - EscPos EscPosMobile Vuva"},
      {"appendAbsolutePosition", [](ISCBBuilder& b) { b.appendAbsolutePosition(300); },
       {{"Vuva", [](Bytes& c) { SCBAbsolutePosition::appendVuva(c, 300); }},
        {"EscPos", [](Bytes& c) { SCBAbsolutePosition::appendEscPos(c, 300); }}},
       "Vuva Vuva Vuva - EscPos EscPos Vuva"},
      {"appendAlignment", [](ISCBBuilder& b) { b.appendAlignment(SCBAlignmentPosition::Right); },
       {{"Vuva", [](Bytes& c) { SCBAlignment::appendVuva(c, SCBAlignmentPosition::Right); }},
        {"EscPos", [](Bytes& c) { SCBAlignment::appendEscPos(c, SCBAlignmentPosition::Right); }}},
       "Vuva Vuva Vuva - EscPos EscPos Vuva"},
      {"appendHorizontalTabPosition", [](ISCBBuilder& b) { b.appendHorizontalTabPosition(kTabs); },
       {{"Vuva", [](Bytes& c) { SCBHorizontalTabPosition::appendVuva(c, kTabs); }},
        {"EscPos", [](Bytes& c) { SCBHorizontalTabPosition::appendEscPos(c, kTabs); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBHorizontalTabPosition::appendVuvaDotImpact(c, kTabs); }}},
       "Vuva Vuva Vuva - EscPos - VuvaDotImpact"},
      {"appendCutPaper", [](ISCBBuilder& b) { b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed); },
       {{"Vuva", [](Bytes& c) { SCBCutPaper::appendVuva(c, SCBCutPaperAction::PartialCutWithFeed); }},
        {"VuvaGraphic", [](Bytes& c) { SCBCutPaper::appendVuvaGraphic(c, SCBCutPaperAction::PartialCutWithFeed); }},
        {"EscPos", [](Bytes& c) { SCBCutPaper::appendEscPos(c, SCBCutPaperAction::PartialCutWithFeed); }},
        {"EscPosMobile",
         [](Bytes& c) { SCBCutPaper::appendEscPosMobile(c, SCBCutPaperAction::PartialCutWithFeed); }}},
       "Vuva Vuva Vuva VuvaGraphic EscPos EscPosMobile Vuva"},
      {"appendPeripheral", [](ISCBBuilder& b) { b.appendPeripheral(SCBPeripheralChannel::No2, 300); },
       {{"Vuva", [](Bytes& c) { SCBPeripheral::appendVuva(c, SCBPeripheralChannel::No2, 300); }},
        {"EscPos", [](Bytes& c) { SCBPeripheral::appendEscPos(c, SCBPeripheralChannel::No2, 300); }}},
       "Vuva Vuva Vuva Vuva EscPos - Vuva"},
      {"appendSound", [](ISCBBuilder& b) { b.appendSound(SCBSoundChannel::No2, 3); },
       {{"Vuva", [](Bytes& c) { SCBSound::appendVuva(c, SCBSoundChannel::No2, 3); }},
        {"EscPos", [](Bytes& c) { SCBSound::appendEscPos(c, SCBSoundChannel::No2, 3); }}},
       "Vuva Vuva Vuva Vuva EscPos - Vuva"},
      {"appendBarcodeData",
       [](ISCBBuilder& b) { b.appendBarcodeData(kBarcode, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 50, true); },
       {{"Vuva",
         [](Bytes& c) {
           // Takes the same symbology, width mode, height and text flag as the builder call, with
           // the data passed first.
           SCBBarcode::appendVuva(c, kBarcode, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 50, true);
         }},
        {"VuvaGraphic",
         [](Bytes& c) {
           // The raster form has one more argument than the others, the position. The plain
           // operation must pass 0; the operations with an absolute position put their own value
           // here.
           SCBBarcode::appendVuvaGraphic(c, kBarcode, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 50, true, 0);
         }},
        {"EscPos",
         [](Bytes& c) {
           SCBBarcode::appendEscPos(c, kBarcode, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 50, true);
         }},
        {"EscPosMobile",
         [](Bytes& c) {
           // The seventh word of this row is "-": VuvaDotImpact gives no bytes for barcodes, nor
           // for the PDF417 and QR symbols in the rows below.
           SCBBarcode::appendEscPosMobile(c, kBarcode, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode2, 50, true);
         }}},
       "Vuva Vuva Vuva VuvaGraphic EscPos EscPosMobile -"},
      {"appendPdf417Data", [](ISCBBuilder& b) { b.appendPdf417Data(kPdf417, 0, 4, SCBPdf417Level::ECC2, 3, 3); },
       {{"Vuva", [](Bytes& c) { SCBPdf417::appendVuva(c, kPdf417, 0, 4, SCBPdf417Level::ECC2, 3, 3); }},
        {"VuvaGraphic", [](Bytes& c) { SCBPdf417::appendVuvaGraphic(c, kPdf417, 0, 4, SCBPdf417Level::ECC2, 3, 3, 0); }},
        {"EscPos", [](Bytes& c) { SCBPdf417::appendEscPos(c, kPdf417, 0, 4, SCBPdf417Level::ECC2, 3, 3); }},
        {"EscPosMobile", [](Bytes& c) { SCBPdf417::appendEscPosMobile(c, kPdf417, 0, 4, SCBPdf417Level::ECC2, 3, 3); }}},
       "Vuva Vuva Vuva VuvaGraphic EscPos EscPosMobile -"},
      {"appendQrCodeData", [](ISCBBuilder& b) { b.appendQrCodeData(kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6); },
       {{"Vuva", [](Bytes& c) { SCBQrCode::appendVuva(c, kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6); }},
        {"VuvaGraphic",
         [](Bytes& c) { SCBQrCode::appendVuvaGraphic(c, kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6, 0); }},
        {"EscPos", [](Bytes& c) { SCBQrCode::appendEscPos(c, kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6); }},
        {"EscPosMobile",
         [](Bytes& c) { SCBQrCode::appendEscPosMobile(c, kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6); }}},
       "Vuva Vuva Vuva VuvaGraphic EscPos EscPosMobile -"},
      {"appendBitmap (raster hook)", [](ISCBBuilder& b) { b.appendBitmap(converter(), 8, true); },
       {{"VuvaPRNT", [](Bytes& c) { SCBBitmap::appendVuvaPRNT(c, converter(), 8, true); }},
        {"VuvaPRNTL", [](Bytes& c) { SCBBitmap::appendVuvaPRNTL(c, converter(), 8, true); }},
        {"VuvaLine", [](Bytes& c) { SCBBitmap::appendVuvaLine(c, converter(), 8, true); }},
        {"VuvaGraphic", [](Bytes& c) { SCBBitmap::appendVuvaGraphic(c, converter(), 8, true); }},
        {"EscPos", [](Bytes& c) { SCBBitmap::appendEscPos(c, converter(), 8, true); }},
        {"EscPosMobile", [](Bytes& c) { SCBBitmap::appendEscPosMobile(c, converter(), 8, true, false); }},
        {"VuvaDotImpact", [](Bytes& c) { SCBBitmap::appendVuvaDotImpact(c, converter(), 8, true); }}},
       "VuvaPRNT VuvaPRNTL VuvaLine VuvaGraphic EscPos EscPosMobile VuvaDotImpact"},
      {"appendBlackMark", [](ISCBBuilder& b) { b.appendBlackMark(SCBBlackMarkType::ValidWithDetection); },
       {{"Vuva", [](Bytes& c) { SCBBlackMark::appendVuva(c, SCBBlackMarkType::ValidWithDetection); }},
        {"EscPos", [](Bytes& c) { SCBBlackMark::appendEscPos(c, SCBBlackMarkType::ValidWithDetection); }}},
       "- - Vuva - EscPos - Vuva"},
      {"beginPageMode", [](ISCBBuilder& b) { b.beginPageMode(kArea, SCBBitmapConverterRotation::Right90); },
       {{"Vuva", [](Bytes& c) { SCBBeginPageMode::appendVuva(c, kArea, SCBBitmapConverterRotation::Right90); }},
        {"EscPos", [](Bytes& c) { SCBBeginPageMode::appendEscPos(c, kArea, SCBBitmapConverterRotation::Right90); }}},
       "Vuva Vuva Vuva - EscPos EscPos -"},
      {"endPageMode", [](ISCBBuilder& b) { b.endPageMode(); },
       {{"Vuva", [](Bytes& c) { SCBEndPageMode::appendVuva(c); }},
        {"EscPos", [](Bytes& c) { SCBEndPageMode::appendEscPos(c); }}},
       "Vuva Vuva Vuva - EscPos EscPos -"},
      {"appendPageModeVerticalAbsolutePosition", [](ISCBBuilder& b) { b.appendPageModeVerticalAbsolutePosition(300); },
       {{"Vuva", [](Bytes& c) { SCBPageModeVerticalAbsolutePosition::appendVuva(c, 300); }},
        {"EscPos", [](Bytes& c) { SCBPageModeVerticalAbsolutePosition::appendEscPos(c, 300); }}},
       "Vuva Vuva Vuva - EscPos EscPos -"},
      {"appendPageModeRotation", [](ISCBBuilder& b) { b.appendPageModeRotation(SCBBitmapConverterRotation::Left90); },
       {{"Vuva", [](Bytes& c) { SCBPageModeRotation::appendVuva(c, SCBBitmapConverterRotation::Left90); }},
        {"EscPos", [](Bytes& c) { SCBPageModeRotation::appendEscPos(c, SCBBitmapConverterRotation::Left90); }}},
       "Vuva Vuva Vuva - EscPos EscPos -"},
  };
}

// Splits at whitespace, so several spaces in a row give no empty words and "-" counts as a word
// like the family names.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  // The extraction fails at the end of the text, which ends the loop without adding a last empty
  // word.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Tries each operation on each of the seven builders. For appendFontStyle the fourth and sixth
// words are "-", so VuvaGraphic and EscPosMobile must add nothing, while VuvaDotImpact must match
// its own form and not that of Vuva.
TEST(EmulationBuilders, EveryOperationReachesTheFormOfItsEmulation) {
  for (const Operation& op : operations()) {
    const std::vector<std::string> families = words(op.dispatch);
    // The loop below indexes families by column, so a row with a word missing must stop the test
    // here before it reads past the end.
    ASSERT_EQ(families.size(), kColumns.size()) << op.name;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      SCOPED_TRACE(op.name + " on " + kColumns[i].name + " (" + families[i] + ")");
      // Stays empty for "-", which turns the comparison at the end into a check that the builder
      // appended nothing.
      Bytes expected;
      if (families[i] != "-") {
        const auto form = op.forms.find(families[i]);
        // Must stop the test, since the iterator is dereferenced on the next line.
        ASSERT_NE(form, op.forms.end()) << "no direct form for the family";
        form->second(expected);
        // A forward to the wrong, empty form would pass unnoticed.
        ASSERT_FALSE(expected.empty()) << "the arguments give no bytes";
      }
      // A new builder for each pair leaves no bytes from earlier operations and no page-mode flag
      // that would change the form appendBitmap takes.
      const auto builder = kColumns[i].make();
      op.call(*builder);
      EXPECT_EQ(toHex(builder->commands()), toHex(expected));
    }
  }
}

// The composites and image operations reach the overrides, so whole lines of
// text vanish on the raster-only printer and keep their frame elsewhere.
TEST(EmulationBuilders, CompositesGoThroughTheOverrides) {
  // Each composite wraps text in style, alignment or line feed commands. On this builder both the
  // commands and the text give nothing, so four calls leave the buffer empty. If a composite used
  // the raw operations instead, the text would show up here.
  VuvaGraphicBuilderImpl graphic;
  graphic.appendDataWithEmphasis(kText);
  graphic.appendDataWithAlignment(kText, SCBAlignmentPosition::Center);
  graphic.appendBytesWithLineFeed(kText.data(), kText.size());
  graphic.appendDataWithMultiple(kText, 2, 2);
  EXPECT_TRUE(graphic.commands().empty()) << toHex(graphic.commands());

  EscPosMobileBuilderImpl mobile;
  // EscPosMobile has its own underline form, so a composite that bypassed the override would give
  // other bytes or none.
  mobile.appendDataWithUnderLine(kText);
  Bytes expected;
  // The expected order is underline on, the text, underline off. Without the last command the
  // style would carry on into whatever is printed next.
  SCBUnderLine::appendEscPosMobile(expected, true);
  expected.insert(expected.end(), kText.begin(), kText.end());
  SCBUnderLine::appendEscPosMobile(expected, false);
  EXPECT_EQ(toHex(mobile.commands()), toHex(expected));

  // The default drawer pulse and buzz of the base reach the forms too.
  VuvaGraphicBuilderImpl drawer;
  // Neither call gives a duration or a count. The base class fills in 200 for the drawer and 1 for
  // the sound, and this builder sends both in the Vuva form.
  drawer.appendPeripheral(SCBPeripheralChannel::No1);
  drawer.appendSound(SCBSoundChannel::No1);
  expected.clear();
  // The defaults are written out as numbers, so a change to either of them in the base class fails
  // here.
  SCBPeripheral::appendVuva(expected, SCBPeripheralChannel::No1, 200);
  SCBSound::appendVuva(expected, SCBSoundChannel::No1, 1);
  EXPECT_EQ(toHex(drawer.commands()), toHex(expected));
}

// VuvaGraphic draws symbols at a position instead of sending a position
// command; every other emulation sends the position command first.
TEST(EmulationBuilders, RasterOnlySymbolsTakeTheirPositionIntoTheImage) {
  // Code39 and the data 123 are used for all the barcode calls in this test, so their outputs can
  // be compared with each other.
  const auto code39 = SCBBarcodeSymbology::Code39;
  const Bytes data = {'1', '2', '3'};

  VuvaGraphicBuilderImpl graphic;
  graphic.appendBarcodeDataWithAbsolutePosition(data, code39, SCBBarcodeWidth::Mode1, 20, true, 100);
  Bytes expected;
  // The expected image is drawn with 100 as the last argument, the same value the builder was
  // given as its absolute position.
  SCBBarcode::appendVuvaGraphic(expected, data, code39, SCBBarcodeWidth::Mode1, 20, true, 100);
  Bytes atZero;
  SCBBarcode::appendVuvaGraphic(atZero, data, code39, SCBBarcodeWidth::Mode1, 20, true, 0);
  // Makes sure the position changes the bytes at all. Otherwise a builder that ignored the 100 and
  // drew at 0 would still pass the check below.
  EXPECT_NE(toHex(expected), toHex(atZero));
  EXPECT_EQ(toHex(graphic.commands()), toHex(expected));

  VuvaGraphicBuilderImpl qr;
  qr.appendQrCodeDataWithAbsolutePosition(kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 3, 64);
  // The direct forms append, so the bytes of the previous symbol have to be cleared before the
  // next expectation is built.
  expected.clear();
  SCBQrCode::appendVuvaGraphic(expected, kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 3, 64);
  // If the form gave no bytes for these arguments, a builder that did nothing would match it.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(toHex(qr.commands()), toHex(expected));

  VuvaGraphicBuilderImpl pdf;
  // The value 40 comes after the six symbol settings and must arrive as the last argument of the
  // raster form.
  pdf.appendPdf417DataWithAbsolutePosition(kPdf417, 0, 3, SCBPdf417Level::ECC1, 2, 3, 40);
  expected.clear();
  SCBPdf417::appendVuvaGraphic(expected, kPdf417, 0, 3, SCBPdf417Level::ECC1, 2, 3, 40);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(toHex(pdf.commands()), toHex(expected));

  // Its alignment forms draw at position 0 with no alignment bytes.
  VuvaGraphicBuilderImpl aligned;
  aligned.appendBarcodeDataWithAlignment(data, code39, SCBBarcodeWidth::Mode1, 20, true, SCBAlignmentPosition::Center);
  EXPECT_EQ(toHex(aligned.commands()), toHex(atZero));

  // The byte form copies and takes the same road.
  VuvaGraphicBuilderImpl fromBytes;
  fromBytes.appendBarcodeBytesWithAbsolutePosition(data.data(), data.size(), code39, SCBBarcodeWidth::Mode1, 20, true,
                                                   100);
  EXPECT_EQ(toHex(fromBytes.commands()), toHex(graphic.commands()));

  VuvaLineBuilderImpl line;
  // The same call as for the raster-only builder, now on one that has a position command.
  line.appendBarcodeDataWithAbsolutePosition(data, code39, SCBBarcodeWidth::Mode1, 20, true, 100);
  expected.clear();
  // The position command must come first, as it sets where the symbol after it goes. The barcode
  // form itself is called without a position.
  SCBAbsolutePosition::appendVuva(expected, 100);
  SCBBarcode::appendVuva(expected, data, code39, SCBBarcodeWidth::Mode1, 20, true);
  EXPECT_EQ(toHex(line.commands()), toHex(expected));

  EscPosBuilderImpl escpos;
  // The same order holds for another symbol and another family: the EscPos position command for
  // 64, then the EscPos QR code.
  escpos.appendQrCodeDataWithAbsolutePosition(kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 3, 64);
  expected.clear();
  SCBAbsolutePosition::appendEscPos(expected, 64);
  SCBQrCode::appendEscPos(expected, kQr, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 3);
  EXPECT_EQ(toHex(escpos.commands()), toHex(expected));
}

// Page mode -----------------------------------------------------------------

// A builder with a page-mode flag, and the raster forms the flag chooses.
struct PageModeBuilder {
  std::string name;
  std::function<std::unique_ptr<ISCBBuilder>()> make;
  // Reading and setting the flag are wrapped in functions because the test holds the builders as
  // ISCBBuilder, while both methods are called on the concrete class.
  std::function<bool(ISCBBuilder&)> pageMode;
  std::function<void(ISCBBuilder&, bool)> setPageMode;
  Direct lineRaster;  // outside page mode
  Direct pageRaster;  // in page mode
};

// B must be a builder with pageMode and setPageMode. The result carries two raster forms, the
// first for a cleared flag and the second for a set one.
template <class B>
PageModeBuilder pageModeBuilder(std::string name, Direct lineRaster, Direct pageRaster) {
  // The casts to a reference throw std::bad_cast when the builder is not a B, so these functions
  // may be used only on a builder made by the same entry.
  return {std::move(name), [] { return std::make_unique<B>(); },
          [](ISCBBuilder& b) { return dynamic_cast<B&>(b).pageMode(); },
          [](ISCBBuilder& b, bool on) { dynamic_cast<B&>(b).setPageMode(on); }, std::move(lineRaster),
          std::move(pageRaster)};
}

std::vector<PageModeBuilder> pageModeBuilders() {
  // The lambdas below capture this reference and run after the function has returned. That works
  // because it refers to the static converter and not to a local one.
  const SCBBitmapConverter& c = converter();
  // The page forms follow three patterns. VuvaPRNT and VuvaPRNTL both change to the VuvaLine form,
  // EscPos has a separate form for page mode, and EscPosMobile keeps its form but passes true as
  // the last argument.
  return {
      pageModeBuilder<VuvaPRNTBuilderImpl>(
          "VuvaPRNT", [&c](Bytes& b) { SCBBitmap::appendVuvaPRNT(b, c, 8, true); },
          [&c](Bytes& b) { SCBBitmap::appendVuvaLine(b, c, 8, true); }),
      pageModeBuilder<VuvaPRNTLBuilderImpl>(
          "VuvaPRNTL", [&c](Bytes& b) { SCBBitmap::appendVuvaPRNTL(b, c, 8, true); },
          [&c](Bytes& b) { SCBBitmap::appendVuvaLine(b, c, 8, true); }),
      pageModeBuilder<EscPosBuilderImpl>(
          "EscPos", [&c](Bytes& b) { SCBBitmap::appendEscPos(b, c, 8, true); },
          [&c](Bytes& b) { SCBBitmap::appendEscPosPageMode(b, c, 8, true); }),
      pageModeBuilder<EscPosMobileBuilderImpl>(
          "EscPosMobile", [&c](Bytes& b) { SCBBitmap::appendEscPosMobile(b, c, 8, true, false); },
          [&c](Bytes& b) { SCBBitmap::appendEscPosMobile(b, c, 8, true, true); }),
  };
}

// Walks each builder through one sequence of steps and checks after each step both the flag and
// the raster form it selects. The steps build on one another: "endPageMode again" needs the flag
// already cleared, and beginDocument follows setPageMode(true) so that clearing the flag is
// visible. A step that is moved or removed can leave its neighbour with nothing to prove.
TEST(EmulationBuilders, PageModeFlagChoosesTheRasterForm) {
  struct Step {
    std::string label;
    // Gets the entry as well as the builder, because the steps that set the flag directly need its
    // setPageMode function.
    std::function<void(ISCBBuilder&, const PageModeBuilder&)> run;
    // The flag value expected once the step has run, which also decides the raster form to compare
    // with.
    bool after;
  };
  const std::vector<Step> steps = {
      {"new builder", [](ISCBBuilder&, const PageModeBuilder&) {}, false},
      {"beginPageMode", [](ISCBBuilder& b, const PageModeBuilder&) { b.beginPageMode(kArea, {}); }, true},
      {"other commands keep it",
       [](ISCBBuilder& b, const PageModeBuilder&) {
         // These five commands run while the flag is set and must leave it so. Even ending the
         // document does not clear it; in this sequence endPageMode, beginDocument,
         // appendInitialization and setPageMode(false) do.
         b.appendLineFeed();
         b.appendCutPaper(SCBCutPaperAction::FullCut);
         b.appendPageModeRotation(SCBBitmapConverterRotation::Left90);
         b.appendPageModeVerticalAbsolutePosition(10);
         b.endDocument();
       },
       true},
      {"endPageMode", [](ISCBBuilder& b, const PageModeBuilder&) { b.endPageMode(); }, false},
      {"endPageMode again", [](ISCBBuilder& b, const PageModeBuilder&) { b.endPageMode(); }, false},
      {"setPageMode(true)", [](ISCBBuilder& b, const PageModeBuilder& p) { p.setPageMode(b, true); }, true},
      {"beginDocument", [](ISCBBuilder& b, const PageModeBuilder&) { b.beginDocument(); }, false},
      {"beginPageMode twice",
       [](ISCBBuilder& b, const PageModeBuilder&) {
         // Beginning page mode twice leaves the flag set, and the initialization in the next step
         // then clears it in one go.
         b.beginPageMode(kArea, {});
         b.beginPageMode(kArea, {});
       },
       true},
      {"appendInitialization", [](ISCBBuilder& b, const PageModeBuilder&) { b.appendInitialization({}); }, false},
      {"setPageMode(true) then (false)",
       [](ISCBBuilder& b, const PageModeBuilder& p) {
         // Setting and clearing directly must end in the same raster form as on a new builder.
         p.setPageMode(b, true);
         p.setPageMode(b, false);
       },
       false},
  };
  for (const PageModeBuilder& p : pageModeBuilders()) {
    // Made once for all the steps, so the flag and the bytes carry over from one step to the next.
    const auto builder = p.make();
    for (const Step& step : steps) {
      SCOPED_TRACE(p.name + ": " + step.label);
      step.run(*builder, p);
      EXPECT_EQ(p.pageMode(*builder), step.after);
      // The image operations take the form the flag names.
      Bytes& commands = builder->commands();
      // The buffer still holds the commands of the earlier steps, so the start of the image is
      // remembered here.
      const std::size_t before = commands.size();
      builder->appendBitmap(converter(), 8, true);
      // Taken after the append, because growing the vector could have invalidated earlier
      // iterators. Since commands is a reference, it shows the new bytes.
      const Bytes image(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end());
      Bytes expected;
      (step.after ? p.pageRaster : p.lineRaster)(expected);
      EXPECT_EQ(toHex(image), toHex(expected));
    }
  }
}

// The builders without the flag keep their one raster form in page mode.
TEST(EmulationBuilders, BuildersWithoutPageModeKeepTheirRasterForm) {
  struct Case {
    std::string name;
    // Owning the builder through a unique_ptr means that a Case can be moved but not copied.
    std::unique_ptr<ISCBBuilder> builder;
    Direct raster;
  };
  const SCBBitmapConverter& c = converter();
  // A plain array is filled in place. A vector built from a braced list would have to copy its
  // elements, which these cases do not allow.
  Case cases[] = {
      {"VuvaLine", std::make_unique<VuvaLineBuilderImpl>(),
       [&c](Bytes& b) { SCBBitmap::appendVuvaLine(b, c, 8, true); }},
      {"VuvaGraphic", std::make_unique<VuvaGraphicBuilderImpl>(),
       [&c](Bytes& b) { SCBBitmap::appendVuvaGraphic(b, c, 8, true); }},
      {"VuvaDotImpact", std::make_unique<VuvaDotImpactBuilderImpl>(),
       [&c](Bytes& b) { SCBBitmap::appendVuvaDotImpact(b, c, 8, true); }},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    // VuvaLine adds page-mode commands here, while VuvaGraphic and VuvaDotImpact add nothing.
    k.builder->beginPageMode(kArea, SCBBitmapConverterRotation::Normal);
    // Remembering the size afterwards leaves any page-mode commands out of the comparison, so one
    // check fits all three builders.
    const std::size_t before = k.builder->commands().size();
    // The expectation is the same form that the dispatch table gives for these builders outside
    // page mode.
    k.builder->appendBitmap(c, 8, true);
    Bytes expected;
    k.raster(expected);
    EXPECT_EQ(toHex(Bytes(k.builder->commands().begin() + static_cast<std::ptrdiff_t>(before),
                          k.builder->commands().end())),
              toHex(expected));
  }
}

// The library entry ---------------------------------------------------------

TEST(LumbraExt, DescriptionIsTheVersionText) {
  // The whole text is compared, so a new version number in the library has to be entered here too.
  EXPECT_EQ(LumbraExt::description(), "Lumbra_Extension version 1.8.0");
}

// The numbers 1 to 7 choose a builder, and the other numbers tried, 0, 8, -1 and both 64-bit
// limits, fall back to VuvaPRNT. The numbers do not follow the order of kColumns: VuvaPRNTL is
// second there but has number 7.
TEST(LumbraExt, CreateCommandBuilderChoosesByEmulationNumber) {
  struct Case {
    std::int64_t emulation;
    // A reference, because type_info cannot be copied. The objects that typeid refers to last
    // until the program ends, so it stays valid.
    const std::type_info& type;
  };
  const Case cases[] = {
      {1, typeid(VuvaPRNTBuilderImpl)},       {2, typeid(VuvaLineBuilderImpl)},
      {3, typeid(VuvaGraphicBuilderImpl)},    {4, typeid(EscPosBuilderImpl)},
      {5, typeid(EscPosMobileBuilderImpl)},   {6, typeid(VuvaDotImpactBuilderImpl)},
      {7, typeid(VuvaPRNTLBuilderImpl)},      {0, typeid(VuvaPRNTBuilderImpl)},
      {8, typeid(VuvaPRNTBuilderImpl)},       {-1, typeid(VuvaPRNTBuilderImpl)},
      {INT64_MIN, typeid(VuvaPRNTBuilderImpl)}, {INT64_MAX, typeid(VuvaPRNTBuilderImpl)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    // The cast lets numbers that select no builder of their own reach the factory, as a caller
    // passing on an unchecked setting could.
    const std::unique_ptr<ISCBBuilder> a = LumbraExt::createCommandBuilder(static_cast<LumbraExtEmulation>(c.emulation));
    // A second builder for the same number, used below to show that the two share nothing.
    const std::unique_ptr<ISCBBuilder> b = LumbraExt::createCommandBuilder(static_cast<LumbraExtEmulation>(c.emulation));
    // Stops the test on a null result, because the pointer is dereferenced next.
    ASSERT_NE(a, nullptr);
    const ISCBBuilder& made = *a;
    // typeid on a reference to a polymorphic object gives its dynamic type. The match is exact, so
    // a class derived from the expected one would fail too.
    EXPECT_EQ(typeid(made), c.type) << typeid(made).name();
    // A new, empty builder each time.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a->commands().empty());
    // A byte written to the first builder must not appear in the second, which would happen if
    // they shared a command buffer.
    a->appendRawByte(0x41);
    EXPECT_TRUE(b->commands().empty());
  }
}

}  // namespace

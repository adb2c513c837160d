#pragma once
// The option names a page may use ("center", "CP1252", "Code128", ...) and
// the numbers the command builders take for them. No lookup fails: a value
// that is absent, null, not a text, or a text that names nothing gives the
// table's default. Names are compared exactly, with their case; only
// alignment names ignore (ASCII) case. Nothing is trimmed.

#include <optional>
#include <string>

#include "bridge/page_values.h"
#include "printer/commands/types.h"

namespace bridge {

// The character sets texts are encoded in before they reach a builder.
enum class TextEncoding {
  USASCII,
  Windows1252,
  ShiftJIS,
  Windows1251,
  GB18030,
  Big5,
  UTF8,
};

// "US-ASCII", "Windows-1252", ..., as the page names them (so "GB2312" for
// GB 18030).
const char* encodingName(TextEncoding encoding);

// Default Windows-1252.
TextEncoding getEncoding(const Json* value);
// Default Left.
printer::SCBAlignmentPosition getAlignment(const Json* value);
// Default USA.
printer::SCBInternationalType getInternational(const Json* value);
// Default font A.
printer::SCBFontStyleType getFont(const Json* value);
// Default 20, the page whose byte is 0 in every emulation.
printer::SCBCodePageType getCodePageType(const Json* value);
// Default PartialCutWithFeed.
printer::SCBCutPaperAction getCutPaperAction(const Json* value);
// A drawer number, not a name: 2 is the second drawer, anything else
// (read as an integer) the first.
printer::SCBPeripheralChannel getPeripheralChannel(const Json* value);
// Default Valid.
printer::SCBBlackMarkType getBlackMarkType(const Json* value);
// Default Normal.
printer::SCBLogoSize getLogoSize(const Json* value);
// Default Code128.
printer::SCBBarcodeSymbology getBarcodeSymbology(const Json* value);
// Default "Mode2".
printer::SCBBarcodeWidth getBarcodeWidth(const Json* value);
// Default model 1 ("No1").
printer::SCBQrCodeModel getQrCodeModel(const Json* value);
// Default H.
printer::SCBQrCodeLevel getQrCodeLevel(const Json* value);
// Default Normal.
printer::SCBBitmapConverterRotation getBitmapConverterRotation(const Json* value);

// The name tables, for telling a page which of its names were not used.
enum class OptionTable {
  Encoding,
  Alignment,
  International,
  Font,
  CodePage,
  CutPaper,
  BlackMark,
  LogoSize,
  BarcodeSymbology,
  BarcodeWidth,
  QrCodeModel,
  QrCodeLevel,
  Rotation,
};

// A log text when a value was given (neither absent nor null) but the
// table fell back to its default for it; nothing when the value names an
// entry or was not given.
std::optional<std::string> describeUnusedOption(OptionTable table, const Json* value);

}  // namespace bridge

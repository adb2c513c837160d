/*
 * Turns the option names a page sends into the numbers of the builder's enums. Each name getter
 * picks its row of kTables, and lookup searches that row and casts either the matching number or
 * the row's fallback to the getter's enum. describeUnusedOption runs the same search, so its log
 * text agrees with what the getter did. The tables are constant and nothing is kept between calls.
 * getPeripheralChannel stands apart: it reads a number and uses no table.
 */
#include "bridge/option_tables.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace bridge {

namespace {

using namespace printer;

struct NameEntry {
  std::string_view name;
  // Cast unchecked to the getter's enum, so it has to be a value of that enum.
  std::int64_t number;
};

struct NameTable {
  std::string_view kind;  // for log lines
  std::span<const NameEntry> entries;
  // Returned for whatever is not matched; it need not be the number of any entry, as the code page
  // row shows with 20.
  std::int64_t fallback;
  bool ignoreCase = false;
};

// Also read backwards by encodingName, so a second name for an encoding must come after the one to
// be shown in log lines.
constexpr NameEntry kEncodingNames[] = {
    {"US-ASCII", static_cast<std::int64_t>(TextEncoding::USASCII)},
    {"Windows-1252", static_cast<std::int64_t>(TextEncoding::Windows1252)},
    {"Shift-JIS", static_cast<std::int64_t>(TextEncoding::ShiftJIS)},
    {"Windows-1251", static_cast<std::int64_t>(TextEncoding::Windows1251)},
    {"GB2312", static_cast<std::int64_t>(TextEncoding::GB18030)},
    {"Big5", static_cast<std::int64_t>(TextEncoding::Big5)},
    {"UTF-8", static_cast<std::int64_t>(TextEncoding::UTF8)},
};

constexpr NameEntry kAlignmentNames[] = {{"left", 0}, {"center", 1}, {"right", 2}};

constexpr NameEntry kInternationalNames[] = {
    {"US", 0},      {"USA", 0},     {"FR", 1},      {"France", 1},       {"Germany", 2}, {"UK", 3},
    {"Denmark", 4}, {"Sweden", 5},  {"Italy", 6},   {"Spain", 7},        {"Japan", 8},   {"Norway", 9},
    {"Denmark2", 10}, {"Spain2", 11}, {"LatinAmerica", 12}, {"Korea", 13}, {"Ireland", 14}, {"Legal", 15},
};

constexpr NameEntry kFontNames[] = {{"A", 0}, {"B", 1}};

// The numbers have gaps: 15, 20 and 36 belong to no name, so a page cannot ask for them by name.
constexpr NameEntry kCodePageNames[] = {
    {"CP437", 0},   {"CP737", 1},   {"CP772", 2},   {"CP774", 3},   {"CP851", 4},   {"CP852", 5},
    {"CP855", 6},   {"CP857", 7},   {"CP858", 8},   {"CP860", 9},   {"CP861", 10},  {"CP862", 11},
    {"CP863", 12},  {"CP864", 13},  {"CP865", 14},  {"CP869", 16},  {"CP874", 17},  {"CP928", 18},
    {"CP932", 19},  {"CP999", 21},  {"CP1001", 22}, {"CP1250", 23}, {"CP1251", 24}, {"CP1252", 25},
    {"CP2001", 26}, {"CP3001", 27}, {"CP3002", 28}, {"CP3011", 29}, {"CP3012", 30}, {"CP3021", 31},
    {"CP3041", 32}, {"CP3840", 33}, {"CP3841", 34}, {"CP3843", 35}, {"CP3845", 37}, {"CP3846", 38},
    {"CP3847", 39}, {"CP3848", 40}, {"UTF8", 41},   {"Blank", 42},
};

constexpr NameEntry kCutPaperNames[] = {
    {"FullCut", 0}, {"PartialCut", 1}, {"FullCutWithFeed", 2}, {"PartialCutWithFeed", 3}};

constexpr NameEntry kBlackMarkNames[] = {{"Invalid", 0}, {"Valid", 1}, {"ValidWithDetection", 2}};

constexpr NameEntry kLogoSizeNames[] = {
    {"Normal", 0}, {"DoubleWidth", 1}, {"DoubleHeight", 2}, {"DoubleWidthDoubleHeight", 3}};

constexpr NameEntry kSymbologyNames[] = {{"UPCE", 0},   {"UPCA", 1}, {"JAN8", 2},    {"JAN13", 3}, {"Code39", 4},
                                         {"ITF", 5},    {"Code128", 6}, {"Code93", 7}, {"NW7", 8}};

// The number is one less than the mode in the name: "Mode2" gives 1, which is also the fallback.
constexpr NameEntry kBarcodeWidthNames[] = {{"Mode1", 0}, {"Mode2", 1}, {"Mode3", 2}, {"Mode4", 3}, {"Mode5", 4},
                                            {"Mode6", 5}, {"Mode7", 6}, {"Mode8", 7}, {"Mode9", 8}};

constexpr NameEntry kQrModelNames[] = {{"No1", 0}, {"No2", 1}};

constexpr NameEntry kQrLevelNames[] = {{"L", 0}, {"M", 1}, {"Q", 2}, {"H", 3}};

constexpr NameEntry kRotationNames[] = {{"Normal", 0}, {"Right90", 1}, {"Left90", 2}, {"Rotate180", 3}};

// Indexed by OptionTable.
const std::array<NameTable, 13> kTables = {{
    {"text encoding", kEncodingNames, static_cast<std::int64_t>(TextEncoding::Windows1252)},
    {"alignment", kAlignmentNames, 0, true},
    {"international character set", kInternationalNames, 0},
    {"font", kFontNames, 0},
    {"code page", kCodePageNames, 20},
    {"paper cut", kCutPaperNames, 3},
    {"black mark", kBlackMarkNames, 1},
    {"logo size", kLogoSizeNames, 0},
    {"barcode symbology", kSymbologyNames, 6},
    {"barcode width", kBarcodeWidthNames, 1},
    {"QR code model", kQrModelNames, 0},
    {"QR code level", kQrLevelNames, 3},
    {"rotation", kRotationNames, 0},
}};

// Unchecked index: the rows of kTables must stay in the order of the OptionTable enumerators, or a
// getter would search another option's names.
const NameTable& table(OptionTable which) { return kTables[static_cast<std::size_t>(which)]; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
  // Equal sizes first, because the loop below indexes b by a's length. It also means that "center
  // " with a trailing space does not match "center".
  if (a.size() != b.size()) return false;
  if (!ignoreCase) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// Gives nothing rather than 0 on a miss, because 0 is a real number in these tables ("left" is 0)
// and lookup must still tell when to use the fallback.
std::optional<std::int64_t> named(const NameTable& t, const Json* value) {
  const auto text = readText(value);
  if (!text) return std::nullopt;
  for (const NameEntry& entry : t.entries)
    if (sameName(entry.name, *text, t.ignoreCase)) return entry.number;
  return std::nullopt;
}

// For example, "Right" in the alignment table matches without regard to case and gives 2, while
// "code39" in the symbology table misses and gives the fallback 6.
template <class E>
E lookup(OptionTable which, const Json* value) {
  const NameTable& t = table(which);
  return static_cast<E>(named(t, value).value_or(t.fallback));
}

}  // namespace

// The pointer works as a C string because each name views a whole literal, which ends in a null
// character.
const char* encodingName(TextEncoding encoding) {
  for (const NameEntry& entry : kEncodingNames)
    if (entry.number == static_cast<std::int64_t>(encoding)) return entry.name.data();
  return "?";
}

TextEncoding getEncoding(const Json* value) { return lookup<TextEncoding>(OptionTable::Encoding, value); }
SCBAlignmentPosition getAlignment(const Json* value) {
  return lookup<SCBAlignmentPosition>(OptionTable::Alignment, value);
}
SCBInternationalType getInternational(const Json* value) {
  return lookup<SCBInternationalType>(OptionTable::International, value);
}
SCBFontStyleType getFont(const Json* value) { return lookup<SCBFontStyleType>(OptionTable::Font, value); }
SCBCodePageType getCodePageType(const Json* value) { return lookup<SCBCodePageType>(OptionTable::CodePage, value); }
SCBCutPaperAction getCutPaperAction(const Json* value) {
  return lookup<SCBCutPaperAction>(OptionTable::CutPaper, value);
}
SCBBlackMarkType getBlackMarkType(const Json* value) {
  return lookup<SCBBlackMarkType>(OptionTable::BlackMark, value);
}
SCBLogoSize getLogoSize(const Json* value) { return lookup<SCBLogoSize>(OptionTable::LogoSize, value); }
SCBBarcodeSymbology getBarcodeSymbology(const Json* value) {
  return lookup<SCBBarcodeSymbology>(OptionTable::BarcodeSymbology, value);
}
SCBBarcodeWidth getBarcodeWidth(const Json* value) {
  return lookup<SCBBarcodeWidth>(OptionTable::BarcodeWidth, value);
}
SCBQrCodeModel getQrCodeModel(const Json* value) { return lookup<SCBQrCodeModel>(OptionTable::QrCodeModel, value); }
SCBQrCodeLevel getQrCodeLevel(const Json* value) { return lookup<SCBQrCodeLevel>(OptionTable::QrCodeLevel, value); }
SCBBitmapConverterRotation getBitmapConverterRotation(const Json* value) {
  return lookup<SCBBitmapConverterRotation>(OptionTable::Rotation, value);
}

SCBPeripheralChannel getPeripheralChannel(const Json* value) {
  // Lists, objects, null and a missing value take the first drawer here; the rest go through
  // readInt32, so "2" and 2.9 both mean the second and true, read as 1, the first.
  if (value == nullptr || !(value->is_number() || value->is_string() || value->is_boolean()))
    return SCBPeripheralChannel::No1;
  return readInt32(value) == 2 ? SCBPeripheralChannel::No2 : SCBPeripheralChannel::No1;
}

std::optional<std::string> describeUnusedOption(OptionTable which, const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  const NameTable& t = table(which);
  // The search is repeated instead of comparing with the default: "left" gives the alignment
  // default 0 and yet was used, so it must not be reported.
  if (named(t, value)) return std::nullopt;
  if (!value->is_string()) return std::string(t.kind) + ": " + kindName(*value) + " is not a name";
  // The name as a JSON string, ASCII only, so that a log line stays one line.
  std::string shown = value->dump(-1, ' ', true, Json::error_handler_t::replace);
  // Counts the quotes and escapes of the dump; since that is ASCII, cutting at a byte cannot split
  // a character.
  constexpr std::size_t kMaxShown = 64;
  if (shown.size() > kMaxShown) shown = shown.substr(0, kMaxShown) + "...";
  std::string line = "no ";
  line += t.kind;
  line += " is named " + shown;
  return line;
}

}  // namespace bridge

#pragma once
// Byte buffers and the option numbers of command generation. Every option is
// an enum class over the integer type the printing plugin passes, so numbers
// outside a table still reach the encoders, which give their fallback bytes.

#include <cstdint>
#include <vector>

namespace printer {

// A command buffer or a piece of printer data.
using Bytes = std::vector<std::uint8_t>;

// The command language a builder speaks.
enum class LumbraExtEmulation : std::int64_t {
  VuvaPRNT = 1,
  VuvaLine = 2,
  VuvaGraphic = 3,
  EscPos = 4,
  EscPosMobile = 5,
  VuvaDotImpact = 6,
  VuvaPRNTL = 7,
};

// No value is distinguished: every initialization form ignores it.
enum class SCBInitializationType : std::uint64_t {};

enum class SCBCutPaperAction : std::int64_t {
  FullCut = 0,
  PartialCut = 1,
  FullCutWithFeed = 2,
  PartialCutWithFeed = 3,
};

enum class SCBBlackMarkType : std::int64_t {
  Invalid = 0,
  Valid = 1,
  ValidWithDetection = 2,
};

// Cash drawer 1 and 2.
enum class SCBPeripheralChannel : std::int64_t {
  No1 = 0,
  No2 = 1,
};

// Buzzer 1 and 2.
enum class SCBSoundChannel : std::int64_t {
  No1 = 0,
  No2 = 1,
};

enum class SCBLogoSize : std::uint64_t {
  Normal = 0,
  DoubleWidth = 1,
  DoubleHeight = 2,
  DoubleWidthDoubleHeight = 3,
};

enum class SCBFontStyleType : std::uint64_t {
  A = 0,
  B = 1,
};

enum class SCBAlignmentPosition : std::int64_t {
  Left = 0,
  Center = 1,
  Right = 2,
};

// Numbered in ascending order of the page numbers in the names. 15, 20 and
// 36 have no page name of their own: 15 sits between CP865 and CP869, 36
// between CP3843 and CP3845, and 20 gives the byte 0 in every table.
enum class SCBCodePageType : std::uint64_t {
  CP437 = 0,
  CP737 = 1,
  CP772 = 2,
  CP774 = 3,
  CP851 = 4,
  CP852 = 5,
  CP855 = 6,
  CP857 = 7,
  CP858 = 8,
  CP860 = 9,
  CP861 = 10,
  CP862 = 11,
  CP863 = 12,
  CP864 = 13,
  CP865 = 14,
  CP866 = 15,
  CP869 = 16,
  CP874 = 17,
  CP928 = 18,
  CP932 = 19,
  Default = 20,
  CP999 = 21,
  CP1001 = 22,
  CP1250 = 23,
  CP1251 = 24,
  CP1252 = 25,
  CP2001 = 26,
  CP3001 = 27,
  CP3002 = 28,
  CP3011 = 29,
  CP3012 = 30,
  CP3021 = 31,
  CP3041 = 32,
  CP3840 = 33,
  CP3841 = 34,
  CP3843 = 35,
  CP3844 = 36,
  CP3845 = 37,
  CP3846 = 38,
  CP3847 = 39,
  CP3848 = 40,
  UTF8 = 41,
  Blank = 42,
};

enum class SCBInternationalType : std::uint64_t {
  USA = 0,
  France = 1,
  Germany = 2,
  UK = 3,
  Denmark = 4,
  Sweden = 5,
  Italy = 6,
  Spain = 7,
  Japan = 8,
  Norway = 9,
  Denmark2 = 10,
  Spain2 = 11,
  LatinAmerica = 12,
  Korea = 13,
  Ireland = 14,
  Legal = 15,
};

enum class SCBBarcodeSymbology : std::uint64_t {
  UPCE = 0,
  UPCA = 1,
  JAN8 = 2,
  JAN13 = 3,
  Code39 = 4,
  ITF = 5,
  Code128 = 6,
  Code93 = 7,
  NW7 = 8,
};

// Width modes "Mode1" to "Mode9".
enum class SCBBarcodeWidth : std::uint64_t {
  Mode1 = 0,
  Mode2 = 1,
  Mode3 = 2,
  Mode4 = 3,
  Mode5 = 4,
  Mode6 = 5,
  Mode7 = 6,
  Mode8 = 7,
  Mode9 = 8,
};

// Any other number behaves as Normal.
enum class SCBBitmapConverterRotation : std::int64_t {
  Normal = 0,
  Right90 = 1,
  Left90 = 2,
  Rotate180 = 3,
};

enum class SCBQrCodeModel : std::uint64_t {
  No1 = 0,
  No2 = 1,
};

enum class SCBQrCodeLevel : std::uint64_t {
  L = 0,
  M = 1,
  Q = 2,
  H = 3,
};

// The PDF417 error correction level 0..8, passed on unchanged.
enum class SCBPdf417Level : std::uint64_t {
  ECC0 = 0,
  ECC1 = 1,
  ECC2 = 2,
  ECC3 = 3,
  ECC4 = 4,
  ECC5 = 5,
  ECC6 = 6,
  ECC7 = 7,
  ECC8 = 8,
};

// A rectangle in dots (the page-mode print area).
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The number behind an option, for table look-ups.
template <class E>
constexpr auto toUnderlying(E e) {
  return static_cast<std::underlying_type_t<E>>(e);
}

}  // namespace printer

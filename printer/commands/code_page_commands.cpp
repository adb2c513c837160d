#include "printer/commands/code_page_commands.h"

#include <array>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// Table bytes by SCBCodePageType, in its order:
//  CP437 CP737 CP772 CP774 CP851 CP852 CP855 CP857 CP858 CP860
//  CP861 CP862 CP863 CP864 CP865 CP866 CP869 CP874 CP928 CP932
//  Default CP999 CP1001 CP1250 CP1251 CP1252 CP2001 CP3001 CP3002 CP3011
//  CP3012 CP3021 CP3041 CP3840 CP3841 CP3843 CP3844 CP3845 CP3846 CP3847
//  CP3848 UTF8 Blank
using CodePageTable = std::array<std::uint8_t, 43>;

constexpr CodePageTable kVuvaCodePage = {
    1,  15, 19, 20, 16, 5,  11, 12, 4,  6,   //
    7,  13, 8,  14, 9,  10, 17, 21, 18, 2,   //
    0,  32, 72, 33, 34, 32, 73, 74, 75, 76,  //
    77, 78, 79, 64, 65, 66, 67, 68, 69, 70,  //
    71, 128, 255};

// As the Vuva table, except that Blank has no table of its own.
constexpr CodePageTable kVuvaDotImpactCodePage = [] {
  CodePageTable table = kVuvaCodePage;
  table[toUnderlying(SCBCodePageType::Blank)] = 0;
  return table;
}();

constexpr CodePageTable kEscPosCodePage = {
    0, 0,  0, 0, 0,  18, 0, 0, 19, 3,  //
    0, 0,  4, 0, 5,  17, 0, 0, 0,  1,  //
    0, 16, 0, 0, 0,  16, 0, 0, 0,  0,  //
    0, 0,  0, 0, 0,  0,  0, 0, 0,  0,  //
    0, 0,  255};

constexpr CodePageTable kEscPosMobileCodePage = {
    0, 13, 14, 15, 0, 6, 9, 10, 2, 3,  //
    7, 11, 4,  12, 5, 8, 0, 16, 0, 1,  //
    0, 17, 0,  0,  0, 17, 0, 0, 0, 0,  //
    0, 0,  0,  0,  0, 0, 0, 0, 0, 0,  //
    0, 0,  0};

// Table bytes by SCBInternationalType, in its order:
//  USA France Germany UK Denmark Sweden Italy Spain Japan Norway
//  Denmark2 Spain2 LatinAmerica Korea Ireland Legal
using InternationalTable = std::array<std::uint8_t, 16>;

constexpr InternationalTable kVuvaInternational = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 64};
constexpr InternationalTable kEscPosInternational = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0};
constexpr InternationalTable kEscPosMobileInternational = {0, 1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0};

}  // namespace

void SCBCodePage::appendVuva(Bytes& buffer, SCBCodePageType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x74, optionByte(kVuvaCodePage, type)});
}

void SCBCodePage::appendVuvaGraphic(Bytes& /*buffer*/, SCBCodePageType /*type*/) {}

void SCBCodePage::appendEscPos(Bytes& buffer, SCBCodePageType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x74, optionByte(kEscPosCodePage, type)});  // ESC t n
}

void SCBCodePage::appendEscPosMobile(Bytes& buffer, SCBCodePageType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x74, optionByte(kEscPosMobileCodePage, type)});
}

void SCBCodePage::appendVuvaDotImpact(Bytes& buffer, SCBCodePageType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x74, optionByte(kVuvaDotImpactCodePage, type)});
}

void SCBInternational::appendVuva(Bytes& buffer, SCBInternationalType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x52, optionByte(kVuvaInternational, type)});
}

void SCBInternational::appendVuvaGraphic(Bytes& /*buffer*/, SCBInternationalType /*type*/) {}

void SCBInternational::appendEscPos(Bytes& buffer, SCBInternationalType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x52, optionByte(kEscPosInternational, type)});  // ESC R n
}

void SCBInternational::appendEscPosMobile(Bytes& buffer, SCBInternationalType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x52, optionByte(kEscPosMobileInternational, type)});
}

}  // namespace printer

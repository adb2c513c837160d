/*
 * Compile-time byte constants, inline so that many sources can include them without duplicate
 * definitions; the display encoder and the pass-through framing write them, and the device reply
 * parsers use them to recognise headers and record ends.
 */
#pragma once
// The control bytes that every command encoder writes.

#include <cstdint>

namespace printer {

inline constexpr std::uint8_t SCBControlCodeNUL = 0x00;
inline constexpr std::uint8_t SCBControlCodeBEL = 0x07;
inline constexpr std::uint8_t SCBControlCodeLF = 0x0A;
inline constexpr std::uint8_t SCBControlCodeFF = 0x0C;
inline constexpr std::uint8_t SCBControlCodeDC1 = 0x11;
inline constexpr std::uint8_t SCBControlCodeDC2 = 0x12;
inline constexpr std::uint8_t SCBControlCodeEM = 0x19;
inline constexpr std::uint8_t SCBControlCodeSUB = 0x1A;
inline constexpr std::uint8_t SCBControlCodeESC = 0x1B;
inline constexpr std::uint8_t SCBControlCodeFS = 0x1C;
inline constexpr std::uint8_t SCBControlCodeGS = 0x1D;
inline constexpr std::uint8_t SCBControlCodeRS = 0x1E;

}  // namespace printer

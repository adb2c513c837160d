/*
 * Compares the bytes for initializing, opening and closing a document with fixed hex for each
 * printer language. Each form appends to a buffer passed in by the caller, and an empty
 * expectation means that the language has no such command.
 */
#include "printer/commands/document_commands.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBBeginDocument;
using printer::SCBEndDocument;
using printer::SCBInitialization;
using printer::SCBInitializationType;
using tests::expectCases;

// The type is cast from plain numbers up to UINT64_MAX, so values outside a usual range must also
// give the same bytes.
TEST(SCBInitialization, EveryFormIgnoresTheType) {
  for (const std::uint64_t number : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7}, UINT64_MAX}) {
    const auto type = static_cast<SCBInitializationType>(number);
    SCOPED_TRACE(number);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBInitialization::appendVuva(b, type); }, "1B 40"},
        {"VuvaGraphic", [=](Bytes& b) { SCBInitialization::appendVuvaGraphic(b, type); }, ""},
        {"EscPos", [=](Bytes& b) { SCBInitialization::appendEscPos(b, type); }, "1B 40; 1C 43 31"},
        {"EscPosMobile", [=](Bytes& b) { SCBInitialization::appendEscPosMobile(b, type); }, "1B 40"},
    });
  }
}

// Opening a document differs from initializing: EscPos puts 1D 50 B4 B4 between its two
// initialization commands, and EscPosMobile adds 1C 43 31, which its initialization lacks.
TEST(SCBBeginDocument, Forms) {
  expectCases({
      {"Vuva", [](Bytes& b) { SCBBeginDocument::appendVuva(b); }, "1B 40"},
      {"VuvaGraphic", [](Bytes& b) { SCBBeginDocument::appendVuvaGraphic(b); },
       "1B 2A 72 41 1B 2A 72 50 30 00 1B 2A 72 45 31 00"},
      {"EscPos", [](Bytes& b) { SCBBeginDocument::appendEscPos(b); }, "1B 40; 1D 50 B4 B4; 1C 43 31"},
      {"EscPosMobile", [](Bytes& b) { SCBBeginDocument::appendEscPosMobile(b); }, "1B 40; 1C 43 31"},
  });
}

// The other languages add nothing, so their documents end with the last command sent.
TEST(SCBEndDocument, OnlyTheRasterLanguageClosesTheDocument) {
  expectCases({
      {"Vuva", [](Bytes& b) { SCBEndDocument::appendVuva(b); }, ""},
      {"VuvaGraphic", [](Bytes& b) { SCBEndDocument::appendVuvaGraphic(b); }, "1B 2A 72 42"},
      {"EscPos", [](Bytes& b) { SCBEndDocument::appendEscPos(b); }, ""},
  });
}

}  // namespace

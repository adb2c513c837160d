// The AT-command module's replies: each read's title searched for in the
// text gathered (the first byte picks the read), then its own parser.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printer/ioport/accessory/external_accessory_port.h"
#include "printer/ioport/bluetooth_settings/connectblue_replies.h"

// Drives the reply search and the reply parsers with arbitrary bytes, and aborts when a parsed
// result breaks its rule. The parsers run only on a search that is complete and holds an answer;
// the pairing and auto-connection parsers just have to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to pick with, and size - 1 below would wrap.
  if (size == 0) return 0;
  static const struct {
    const char* title;
    int length;
  } reads[] = {{"*AGLN:", 0}, {"*ADIPS:", 0}, {"*ADDCP:", 3}, {"*ADNRP:", 1}, {"*AGSM:", 1}, {"*AGPM:", 3}};
  // The remainder keeps the index in the table: a first byte of 7 gives 7 % 6 = 1, "*ADIPS:".
  const auto& read = reads[data[0] % std::size(reads)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto found = printer::searchModuleReply(text, std::string(read.title), read.length);
  if (!found.complete || !found.answer) return 0;
  const std::string& reply = *found.answer;
  if (const auto name = printer::moduleNameOf(reply, read.title)) {
    if (name->find('"') != std::string::npos || reply.find(*name) == std::string::npos) std::abort();
  }
  if (const auto value = printer::replyValue(reply, read.title)) {
    if (value->find('\r') != std::string::npos) std::abort();
  }
  if (const auto s = printer::moduleSecurityOf(reply)) {
    if (*s != '1' && *s != '2' && *s != '4') std::abort();
  }
  (void)printer::modulePairingOf(reply);
  (void)printer::moduleAutoConnectionOf(reply, reply);
  return 0;
}

// The JSON reader against nlohmann's own parser on arbitrary bytes: both
// refuse the same texts, and of the others both give the same value, down
// to the type of every number and the sign of every zero.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json_reader.h"
#include "tests/support/same_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json ours = platform::readJSON(text);
  const nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
  if (ours.is_discarded() != theirs.is_discarded()) std::abort();
  if (!ours.is_discarded() && !tests::sameJSON(ours, theirs)) std::abort();
  return 0;
}

#pragma once
// The content of a data: address (data:[<type>][;base64],<data>): the data
// percent-decoded and, when marked base64, decoded from base64 as web
// browsers do (blanks skipped, padding optional).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

struct DataUriContent {
  std::vector<std::uint8_t> bytes;
  std::string mediaType;  // as written, without ";base64"; may be empty
};

enum class DataUriProblem {
  None,
  Malformed,  // no "data:" or no comma
  BadBase64,
  TooLarge,   // more than the given number of bytes once decoded
};

struct DataUriResult {
  std::optional<DataUriContent> content;
  DataUriProblem problem = DataUriProblem::None;
};

// The scheme is matched without regard to case; a fragment ("#...") is not
// part of the data. Content of more than maxBytes bytes is refused.
DataUriResult decodeDataUri(std::string_view uri, std::size_t maxBytes);

}  // namespace bridge

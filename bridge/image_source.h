#pragma once
// Images named by an address, for the print actions. What is read:
// - data: addresses, base64 or percent-encoded;
// - app://bundle/... and file: addresses only for regular files inside the
//   bundle folder, once links are resolved;
// - http and https addresses, under HttpLimits (redirects, time-outs, size);
// - nothing else: another scheme, or none, is refused.
// The size limit holds for every source. The content must be a PNG or JPEG
// image, decoded with platform::decodeImage.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/http_reader.h"
#include "platform/clock.h"
#include "platform/image.h"

namespace bridge {

enum class ImageSourceFailure {
  Refused,     // a scheme, file or redirect the policy does not allow; a
               // bundle file that does not exist is not inside it either
  Unreadable,  // malformed, a failed read or connection, an HTTP error status
               // or too many redirects
  TooLarge,
  TimedOut,
  NotAnImage,  // read, but not a PNG or JPEG image that can be decoded
};

struct ImageSourceError {
  ImageSourceFailure failure = ImageSourceFailure::Unreadable;
  std::string reason;  // a short text for the page, e.g. "HTTP status 404"
};

// A value read from an address, or why there is none.
template <typename T>
struct Sourced {
  std::optional<T> value;
  ImageSourceError error;  // meaningful only without a value
};

class ImageSource {
 public:
  // bundleRoot: the folder of the page's own files (need not be canonical);
  // empty refuses every bundle and file address.
  explicit ImageSource(std::filesystem::path bundleRoot, HttpLimits limits = {});

  // The whole content of an address. `deadline` ends a network read early
  // (the job's own time-out). Blocks the calling thread; callable from
  // several threads at once.
  Sourced<std::vector<std::uint8_t>> contentOf(std::string_view uri,
                                               platform::TimePoint deadline = platform::TimePoint::max()) const;
  // The content decoded as an image.
  Sourced<platform::Image> imageOf(std::string_view uri,
                                   platform::TimePoint deadline = platform::TimePoint::max()) const;

  const HttpLimits& limits() const { return limits_; }

 private:
  Sourced<std::vector<std::uint8_t>> dataContent(std::string_view uri) const;
  Sourced<std::vector<std::uint8_t>> bundleContent(std::string_view uri) const;
  Sourced<std::vector<std::uint8_t>> fileContent(std::string_view uri) const;
  Sourced<std::vector<std::uint8_t>> httpContent(std::string_view uri, platform::TimePoint deadline) const;
  Sourced<std::vector<std::uint8_t>> regularFileContent(const std::filesystem::path& file) const;

  std::filesystem::path bundleRoot_;
  HttpLimits limits_;
};

// The title of the reply when an image cannot be had, and its message:
// the address as shownUri gives it, a colon, a blank and the reason.
inline constexpr std::string_view kImageErrorTitle = "Image Error";
std::string imageErrorMessage(std::string_view uri, std::string_view reason);
// The whole reply text: "Image Error: <address>: <reason>".
std::string imageErrorText(std::string_view uri, std::string_view reason);

}  // namespace bridge

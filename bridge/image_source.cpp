/*
 * Turns an address into bytes and the bytes into an image, with a reason when that fails.
 * contentOf picks a reader by scheme: the bundle and file readers reduce the address to a path
 * inside the bundle and share regularFileContent, while the data and http readers translate the
 * problems of decodeDataUri and httpGet. imageOf calls contentOf and looks at the leading bytes
 * before it decodes. The free functions at the end compose the reply texts.
 */
#include "bridge/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "bridge/data_uri.h"
#include "bridge/uri_text.h"
#include "platform/image_codec.h"
#include "shell/bundle.h"

namespace bridge {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kNoScheme = "the address has no scheme";
constexpr std::string_view kSchemeRefused = "the scheme is not allowed";
constexpr std::string_view kMalformedData = "malformed data address";
constexpr std::string_view kBadBase64 = "bad base64 data";
// Shared by several refusals: no bundle folder, a missing file, one outside the bundle and one
// that is not regular all read the same to the page.
constexpr std::string_view kNotInBundle = "not a regular file inside the bundle";
constexpr std::string_view kNotLocal = "not a local file";
constexpr std::string_view kMalformedFile = "malformed file address";
constexpr std::string_view kUnreadableFile = "the file cannot be read";
constexpr std::string_view kRedirectRefused = "redirected to a scheme that is not allowed";
constexpr std::string_view kConnectTimedOut = "connection timed out";
constexpr std::string_view kTimedOut = "timed out";
constexpr std::string_view kNotPngOrJpeg = "not a PNG or JPEG image";
constexpr std::string_view kUndecodable = "the image cannot be decoded";

Sourced<Bytes> fail(ImageSourceFailure failure, std::string reason) {
  return {std::nullopt, {failure, std::move(reason)}};
}

Sourced<Bytes> content(Bytes bytes) { return {std::move(bytes), {}}; }

// "more than 16 MiB", or the bytes when the limit is no whole number of MiB.
std::string tooLargeReason(std::size_t maxBytes) {
  // 16777216 gives "more than 16 MiB", 1500000 gives "more than 1500000 bytes", and a limit of
  // zero also takes the second form.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (maxBytes >= kMiB && maxBytes % kMiB == 0) return "more than " + std::to_string(maxBytes / kMiB) + " MiB";
  return "more than " + std::to_string(maxBytes) + " bytes";
}

// Compares whole path components, so /a/bundle2 is not within /a/bundle: its relative path is
// ../bundle2. The root itself gives "." and is turned down too. No link is resolved here, so both
// paths must already be canonical.
bool isWithin(const std::filesystem::path& root, const std::filesystem::path& file) {
  const auto relative = file.lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// The length is compared first, because std::equal would otherwise read past the end of short
// content.
bool hasPrefix(const Bytes& bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

ImageSource::ImageSource(std::filesystem::path bundleRoot, HttpLimits limits)
    : bundleRoot_(std::move(bundleRoot)), limits_(limits) {}

Sourced<Bytes> ImageSource::contentOf(std::string_view uri, platform::TimePoint deadline) const {
  const std::string scheme = uriScheme(uri);
  if (scheme.empty()) return fail(ImageSourceFailure::Refused, std::string(kNoScheme));
  if (scheme == "data") return dataContent(uri);
  if (scheme == shell::kBundleScheme) return bundleContent(uri);
  if (scheme == "file") return fileContent(uri);
  // The network reader alone gets the deadline; the other readers do not look at it.
  if (scheme == "http" || scheme == "https") return httpContent(uri, deadline);
  return fail(ImageSourceFailure::Refused, std::string(kSchemeRefused));
}

// The deadline bounds the reading of the content, not the decoding that follows.
Sourced<platform::Image> ImageSource::imageOf(std::string_view uri, platform::TimePoint deadline) const {
  Sourced<Bytes> bytes = contentOf(uri, deadline);
  if (!bytes.value) return {std::nullopt, std::move(bytes.error)};
  const Bytes& data = *bytes.value;
  // The leading bytes decide, whatever media type or file name the address gives. Empty or very
  // short content matches neither prefix.
  const bool png = hasPrefix(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  const bool jpeg = hasPrefix(data, {0xFF, 0xD8, 0xFF});
  if (!png && !jpeg) return {std::nullopt, {ImageSourceFailure::NotAnImage, std::string(kNotPngOrJpeg)}};
  std::optional<platform::Image> image = platform::decodeImage(data);
  if (!image) return {std::nullopt, {ImageSourceFailure::NotAnImage, std::string(kUndecodable)}};
  return {std::move(image), {}};
}

Sourced<Bytes> ImageSource::dataContent(std::string_view uri) const {
  DataUriResult decoded = decodeDataUri(uri, limits_.maxBytes);
  // Past this switch the content is set, since decodeDataUri leaves it out just when it reports a
  // problem. The media type is not passed on.
  switch (decoded.problem) {
    case DataUriProblem::None: break;
    case DataUriProblem::Malformed: return fail(ImageSourceFailure::Unreadable, std::string(kMalformedData));
    case DataUriProblem::BadBase64: return fail(ImageSourceFailure::Unreadable, std::string(kBadBase64));
    case DataUriProblem::TooLarge: return fail(ImageSourceFailure::TooLarge, tooLargeReason(limits_.maxBytes));
  }
  return content(std::move(decoded.content->bytes));
}

Sourced<Bytes> ImageSource::bundleContent(std::string_view uri) const {
  // The scheme in the case resolveBundleFile knows; the rest as written.
  const std::string address = std::string(shell::kBundleScheme) + std::string(uri.substr(shell::kBundleScheme.size()));
  if (bundleRoot_.empty()) return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));
  const auto file = shell::resolveBundleFile(bundleRoot_, address);
  if (!file) return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));
  return regularFileContent(*file);
}

Sourced<Bytes> ImageSource::fileContent(std::string_view uri) const {
  // file:///path, file://localhost/path or file:/path; query and fragment
  // are no part of the path.
  std::string_view rest = uri.substr(std::string_view("file:").size());
  // npos is the largest value, so min finds the earlier of the two marks, or keeps everything when
  // neither is there. Cutting before percent-decoding leaves an escaped "%3F" in the file name.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  if (rest.substr(0, 2) == "//") {
    // In "//localhost/a.png" the slash is at 11, the host is the nine characters from 2 on, and
    // "/a.png" remains. Without a slash, min gives the full size, nothing remains, and an accepted
    // host ends as a malformed address.
    const std::size_t slash = std::min(rest.find('/', 2), rest.size());
    std::string host(rest.substr(2, slash - 2));
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!host.empty() && host != "localhost") return fail(ImageSourceFailure::Refused, std::string(kNotLocal));
    rest = rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return fail(ImageSourceFailure::Unreadable, std::string(kMalformedFile));
  const std::string path = percentDecoded(rest);
  // A decoded "%00" would end the path early in the system calls, which would then use another
  // name than the one examined here.
  if (path.find('\0') != std::string::npos) return fail(ImageSourceFailure::Unreadable, std::string(kMalformedFile));
  if (bundleRoot_.empty()) return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));

  // Inside the bundle once links are resolved: then it has a bundle
  // address, which the bundle's own rules check again.
  std::error_code ec;
  // The root is made canonical as well; if it were itself reached through a link, files inside it
  // would seem to lie elsewhere.
  const auto root = std::filesystem::canonical(bundleRoot_, ec);
  if (ec) return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));
  // canonical needs an existing file, so a missing one is refused here in the same way as one
  // outside the bundle.
  const auto file = std::filesystem::canonical(path, ec);
  if (ec || !isWithin(root, file)) return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));
  // Built from the resolved path: with the root /b and a link /b/a.png to /b/img/x.png, the bundle
  // is asked for img/x.png.
  const auto inBundle = shell::resolveBundleFile(root, shell::bundleUri(file.lexically_relative(root).generic_string()));
  if (!inBundle) return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));
  return regularFileContent(*inBundle);
}

Sourced<Bytes> ImageSource::regularFileContent(const std::filesystem::path& file) const {
  // The file was checked by name; what is opened is checked again, without
  // following a link put there since and without waiting on a FIFO.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  // Besides missing permission, this covers a link in the last component, which O_NOFOLLOW makes
  // open turn down.
  if (fd < 0) return fail(ImageSourceFailure::Unreadable, std::string(kUnreadableFile));
  struct stat info{};
  // Asks about the open descriptor, not the name, so the answer holds for the very file that is
  // read below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(ImageSourceFailure::Refused, std::string(kNotInBundle));
  }
  if (static_cast<std::uint64_t>(info.st_size) > limits_.maxBytes) {
    ::close(fd);
    return fail(ImageSourceFailure::TooLarge, tooLargeReason(limits_.maxBytes));
  }
  Bytes bytes;
  // The reserve is bounded by the limit checked above. The size serves as a hint only: the loop
  // reads until the end of the file, wherever that is by then.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<std::uint8_t> chunk(65536);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return fail(ImageSourceFailure::Unreadable, std::string(kUnreadableFile));
    }
    if (n == 0) break;
    // bytes never grows beyond the limit, so the subtraction cannot wrap. With a limit of 100000
    // and 65536 bytes held, up to 34464 more are taken.
    if (static_cast<std::size_t>(n) > limits_.maxBytes - bytes.size()) {  // it grew since
      ::close(fd);
      return fail(ImageSourceFailure::TooLarge, tooLargeReason(limits_.maxBytes));
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  return content(std::move(bytes));
}

Sourced<Bytes> ImageSource::httpContent(std::string_view uri, platform::TimePoint deadline) const {
  HttpResult read = httpGet(std::string(uri), limits_, deadline);
  switch (read.problem) {
    // httpGet sets the body whenever it leaves the problem at None, which is what allows the
    // dereference.
    case HttpProblem::None: return content(std::move(*read.body));
    case HttpProblem::RedirectRefused: return fail(ImageSourceFailure::Refused, std::string(kRedirectRefused));
    case HttpProblem::TooManyRedirects:
      return fail(ImageSourceFailure::Unreadable, "more than " + std::to_string(limits_.maxRedirects) + " redirects");
    case HttpProblem::Status: return fail(ImageSourceFailure::Unreadable, "HTTP status " + std::to_string(read.status));
    case HttpProblem::TooLarge: return fail(ImageSourceFailure::TooLarge, tooLargeReason(limits_.maxBytes));
    case HttpProblem::ConnectTimedOut: return fail(ImageSourceFailure::TimedOut, std::string(kConnectTimedOut));
    case HttpProblem::TimedOut: return fail(ImageSourceFailure::TimedOut, std::string(kTimedOut));
    // Goes on to the return after the switch, where libcurl's own description becomes the reason.
    case HttpProblem::Failed: break;
  }
  return fail(ImageSourceFailure::Unreadable, read.detail);
}

std::string imageErrorMessage(std::string_view uri, std::string_view reason) {
  std::string message = shownUri(uri);
  message += ": ";
  message += reason;
  return message;
}

// Builds on imageErrorMessage, so a change to the message shows up in the whole text as well.
std::string imageErrorText(std::string_view uri, std::string_view reason) {
  std::string text(kImageErrorTitle);
  text += ": ";
  text += imageErrorMessage(uri, reason);
  return text;
}

}  // namespace bridge

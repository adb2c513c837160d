#include "bridge/image_source.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "bridge/uri_text.h"
#include "platform/clock.h"
#include "tests/bridge/loopback_http_server.h"
#include "tests/support/image_encoding.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/text_encoding.h"

namespace {

namespace fs = std::filesystem;
using bridge::HttpLimits;
using bridge::ImageSource;
using bridge::ImageSourceFailure;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using tests::base64;
using tests::percentEncoded;

constexpr std::size_t kMiB = std::size_t{1} << 20;

const platform::Image& picture() {
  static const platform::Image image = tests::checkerboard(8, 6, 2);
  return image;
}

const Bytes& png() {
  static const Bytes bytes = tests::encodePng(picture());
  return bytes;
}

// The smallest GIF: one transparent pixel.
const Bytes kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                    0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One expected outcome: an image equal to picture(), or a failure whose
// reason holds a text.
struct Case {
  std::string uri;
  std::optional<ImageSourceFailure> failure;
  std::string reason = {};
};

void expectOutcome(const ImageSource& source, const Case& c, platform::TimePoint deadline = platform::TimePoint::max()) {
  SCOPED_TRACE(c.uri.substr(0, 120));
  const auto result = source.imageOf(c.uri, deadline);
  if (!c.failure) {
    ASSERT_TRUE(result.value.has_value()) << result.error.reason;
    EXPECT_EQ(result.value->pixelWidth(), picture().pixelWidth());
    EXPECT_EQ(result.value->pixelHeight(), picture().pixelHeight());
    EXPECT_EQ(result.value->pixels(), picture().pixels());
    return;
  }
  ASSERT_FALSE(result.value.has_value());
  EXPECT_EQ(result.error.failure, *c.failure) << result.error.reason;
  EXPECT_NE(result.error.reason.find(c.reason), std::string::npos) << result.error.reason;
  EXPECT_FALSE(result.error.reason.empty());
}

// ---- data: ----

TEST(ImageSource, DataAddresses) {
  const ImageSource source("");
  std::string spaced = base64(png());
  for (std::size_t i = 60; i < spaced.size(); i += 61) spaced.insert(i, "\n ");
  std::string unpadded = base64(png());
  while (unpadded.back() == '=') unpadded.pop_back();
  const Case cases[] = {
      {"data:image/png;base64," + base64(png()), std::nullopt},
      {"data:;base64," + base64(png()), std::nullopt},
      {"DATA:image/png;BASE64," + spaced, std::nullopt},
      {"data:image/png;base64," + unpadded + "#fragment", std::nullopt},
      {"data:image/png," + percentEncoded(png()), std::nullopt},
      {"data:image/png;base64," + base64(png()).insert(8, "@"), ImageSourceFailure::Unreadable, "base64"},
      {"data:image/png;base64,A", ImageSourceFailure::Unreadable, "base64"},
      {"data:image/png;base64," + base64(png()) + "A", ImageSourceFailure::Unreadable, "base64"},
      {"data:image/png;base64" + base64(png()), ImageSourceFailure::Unreadable, "malformed"},
      {"data:image/gif;base64," + base64(kGif), ImageSourceFailure::NotAnImage, "PNG or JPEG"},
      {"data:text/plain,hello", ImageSourceFailure::NotAnImage, "PNG or JPEG"},
      {"data:,", ImageSourceFailure::NotAnImage, "PNG or JPEG"},
      // The right signature, and then garbage.
      {"data:;base64," + base64(Bytes(png().begin(), png().begin() + 40)), ImageSourceFailure::NotAnImage,
       "cannot be decoded"},
  };
  for (const auto& c : cases) expectOutcome(source, c);
}

TEST(ImageSource, DataOfSixteenMebibytesIsReadAndOneByteMoreIsRefused) {
  const ImageSource source("");
  ASSERT_EQ(source.limits().maxBytes, 16 * kMiB);
  Bytes padded = png();  // what follows the end of a PNG is not read
  padded.resize(16 * kMiB);
  expectOutcome(source, {"data:;base64," + base64(padded), std::nullopt});
  padded.push_back(0);
  expectOutcome(source, {"data:;base64," + base64(padded), ImageSourceFailure::TooLarge, "more than 16 MiB"});
  expectOutcome(source, {"data:," + std::string(16 * kMiB + 1, 'x'), ImageSourceFailure::TooLarge, "16 MiB"});
}

// ---- the bundle: app://bundle/ and file: ----

class BundleImages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "image_source_XXXXXX").string();
    base_ = fs::canonical(mkdtemp(pattern.data()));
    root_ = base_ / "www";
    fs::create_directories(root_ / "img");
    fs::create_directories(root_ / "folder.png");
    writeFile(root_ / "logo.png", png());
    writeFile(root_ / "img" / "logo.png", png());
    writeFile(root_ / "anim.gif", kGif);
    writeFile(root_ / "notes.txt", {'h', 'i'});
    writeFile(base_ / "outside.png", png());
    fs::create_symlink(base_ / "outside.png", root_ / "out.png");
    fs::create_symlink(root_ / "logo.png", root_ / "alias.png");
    fs::create_symlink(root_ / "logo.png", base_ / "into.png");
    fs::create_symlink("/dev/zero", root_ / "zero.png");
    ASSERT_EQ(::mkfifo((root_ / "fifo.png").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string file(const fs::path& p) const { return "file://" + p.string(); }

  fs::path base_;
  fs::path root_;
};

TEST_F(BundleImages, OnlyRegularFilesInsideTheBundleAreRead) {
  const ImageSource source(root_);
  constexpr auto kRefused = ImageSourceFailure::Refused;
  const std::string inBundle = "not a regular file inside the bundle";
  const Case cases[] = {
      {"app://bundle/logo.png", std::nullopt},
      {"app://bundle/img/logo.png?v=2", std::nullopt},
      {"App://bundle/logo.png", std::nullopt},
      {"app://bundle/alias.png", std::nullopt},  // a link that stays inside
      {"app://bundle/%6Cogo.png", std::nullopt},
      {"app://bundle/../outside.png", kRefused, inBundle},
      {"app://bundle/img/../../outside.png", kRefused, inBundle},
      {"app://bundle/%2E%2E/outside.png", kRefused, inBundle},
      {"app://bundle/out.png", kRefused, inBundle},  // a link out
      {"app://bundle/folder.png", kRefused, inBundle},
      {"app://bundle/zero.png", kRefused, inBundle},
      {"app://bundle/fifo.png", kRefused, inBundle},
      {"app://bundle/missing.png", kRefused, inBundle},
      {"app://elsewhere/logo.png", kRefused, inBundle},
      {"app://bundle/anim.gif", ImageSourceFailure::NotAnImage, "PNG or JPEG"},
      {"app://bundle/notes.txt", ImageSourceFailure::NotAnImage, "PNG or JPEG"},

      {file(root_ / "logo.png"), std::nullopt},
      {"file://localhost" + (root_ / "logo.png").string(), std::nullopt},
      {"file:" + (root_ / "logo.png").string(), std::nullopt},
      {file(root_ / "img" / "logo%2Epng"), std::nullopt},
      {file(base_ / "into.png"), std::nullopt},  // a link from outside to a bundle file
      {file(base_ / "outside.png"), kRefused, inBundle},
      {file(root_) + "/../outside.png", kRefused, inBundle},
      {file(root_ / "out.png"), kRefused, inBundle},
      {file(root_ / "folder.png"), kRefused, inBundle},
      {file(root_ / "zero.png"), kRefused, inBundle},
      {file(root_ / "fifo.png"), kRefused, inBundle},
      {"file:///dev/zero", kRefused, inBundle},
      {file(root_), kRefused, inBundle},
      {"file://printer.example" + (root_ / "logo.png").string(), kRefused, "not a local file"},
      {file(root_ / "logo.png") + "%00", ImageSourceFailure::Unreadable, "malformed"},
      {file(root_ / "logo.png%zz"), kRefused, inBundle},  // no such file
  };
  for (const auto& c : cases) expectOutcome(source, c);
}

TEST_F(BundleImages, WithoutABundleFolderNoFileIsRead) {
  const ImageSource source("");
  expectOutcome(source, {"app://bundle/logo.png", ImageSourceFailure::Refused});
  expectOutcome(source, {file(root_ / "logo.png"), ImageSourceFailure::Refused});
}

TEST_F(BundleImages, AFileOverTheLimitIsRefusedBeforeItIsRead) {
  HttpLimits limits;
  limits.maxBytes = png().size() - 1;
  expectOutcome(ImageSource(root_, limits), {"app://bundle/logo.png", ImageSourceFailure::TooLarge, "more than"});
  limits.maxBytes = png().size();
  expectOutcome(ImageSource(root_, limits), {"app://bundle/logo.png", std::nullopt});
}

TEST(ImageSource, OtherSchemesAndNoSchemeAreRefused) {
  const ImageSource source("/");
  for (const char* uri : {"", "logo.png", "/etc/hostname", "//127.25.1.1/logo.png", "ftp://127.25.1.1/logo.png",
                          "javascript:alert(1)", "about:blank", "blob:app://bundle/1", "ws://127.25.1.1/",
                          "1http://127.25.1.1/"})
    expectOutcome(source, {uri, ImageSourceFailure::Refused});
}

// ---- http ----

TEST(ImageSource, HttpAnswersRedirectsAndSizeLimit) {
  using Server = tests::LoopbackHttpServer;
  Server server("127.25.2.1");
  server.answer("/logo.png", Server::reply(200, "OK", png(), "Content-Type: image/png\r\n"));
  server.answer("/anim.gif", Server::reply(200, "OK", kGif));
  server.answer("/moved", Server::redirect(301, "/logo.png"));
  server.answer("/to-file", Server::redirect(302, "file:///etc/hostname"));
  server.answer("/to-ftp", Server::redirect(307, "ftp://127.25.2.1/logo.png"));
  server.answer("/loop", Server::redirect(302, "/loop"));
  server.answer("/gone", Server::reply(500, "Server Error", png()));
  server.answer("/endless", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", {}, Server::Send::Endless});
  server.answer("/declared-large",
                {"HTTP/1.1 200 OK\r\nContent-Length: 17000000\r\n\r\n", {}, Server::Send::Endless});
  ASSERT_TRUE(server.start());
  const ImageSource source("");
  const Case cases[] = {
      {server.url("/logo.png"), std::nullopt},
      {server.url("/moved"), std::nullopt},
      {"HTTP" + server.url("/logo.png").substr(4), std::nullopt},
      {server.url("/missing.png"), ImageSourceFailure::Unreadable, "HTTP status 404"},
      {server.url("/gone"), ImageSourceFailure::Unreadable, "HTTP status 500"},
      {server.url("/anim.gif"), ImageSourceFailure::NotAnImage, "PNG or JPEG"},
      {server.url("/to-file"), ImageSourceFailure::Refused, "redirected"},
      {server.url("/to-ftp"), ImageSourceFailure::Refused, "redirected"},
      {server.url("/loop"), ImageSourceFailure::Unreadable, "more than 5 redirects"},
      {server.url("/endless"), ImageSourceFailure::TooLarge, "more than 16 MiB"},
      {server.url("/declared-large"), ImageSourceFailure::TooLarge, "more than 16 MiB"},
      // Nothing listens on this address.
      {"http://127.25.2.2:8080/logo.png", ImageSourceFailure::Unreadable},
  };
  for (const auto& c : cases) expectOutcome(source, c);
  // The first request and five redirects, then no more.
  EXPECT_EQ(server.requests("/loop"), 6);
}

// A read that has to time out, run while the test moves the clock.
std::future<bridge::Sourced<platform::Image>> readLater(const ImageSource& source, const std::string& uri,
                                                        platform::TimePoint deadline = platform::TimePoint::max()) {
  return std::async(std::launch::async, [&source, uri, deadline] { return source.imageOf(uri, deadline); });
}

TEST(ImageSource, StalledServersTimeOutOnThePlatformClock) {
  using Server = tests::LoopbackHttpServer;
  Server server("127.25.3.1");
  server.answer("/silent", {"", {}, Server::Send::Nothing});
  server.answer("/half", {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", {}, Server::Send::HeadOnly});
  ASSERT_TRUE(server.start());
  const auto clock = std::make_shared<platform::TestClock>();
  const platform::ScopedClock scoped(clock);
  const ImageSource source("");

  for (const char* path : {"/silent", "/half"}) {
    SCOPED_TRACE(path);
    auto read = readLater(source, server.url(path));
    ASSERT_TRUE(server.waitForRequests(path));
    clock->advance(14s);
    clock->advance(1s + 1ms);
    const auto result = read.get();
    ASSERT_FALSE(result.value.has_value());
    EXPECT_EQ(result.error.failure, ImageSourceFailure::TimedOut);
    EXPECT_EQ(result.error.reason, "timed out");
  }

  // The job's own deadline, when it comes first.
  auto read = readLater(source, server.url("/silent"), platform::now() + 2s);
  ASSERT_TRUE(server.waitForRequests("/silent", 2));
  clock->advance(2s);
  EXPECT_EQ(read.get().error.failure, ImageSourceFailure::TimedOut);
}

TEST(ImageSource, AConnectionThatNeverCompletesTimesOut) {
  // A listener whose queue is full drops further connection requests, so
  // the next connect waits for ever.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.25.4.1", &at.sin_addr);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&at), sizeof at);
  }

  const auto clock = std::make_shared<platform::TestClock>();
  const platform::ScopedClock scoped(clock);
  const ImageSource source("");
  auto read = readLater(source, "http://127.25.4.1:" + std::to_string(ntohs(at.sin_port)) + "/logo.png");
  // Whenever the read began, five seconds later it has given up.
  while (read.wait_for(20ms) != std::future_status::ready) clock->advance(1s);
  const auto result = read.get();
  EXPECT_EQ(result.error.failure, ImageSourceFailure::TimedOut);
  EXPECT_EQ(result.error.reason, "connection timed out");
  for (const int fd : fillers) ::close(fd);
  ::close(listener);
}

// ---- the error text ----

TEST(ImageErrorText, ShowsTheAddressWithoutUserInfoAndShortened) {
  EXPECT_EQ(bridge::imageErrorText("https://user:secret@shop.example:8443/a.png?x=1", "HTTP status 404"),
            "Image Error: https://shop.example:8443/a.png?x=1: HTTP status 404");
  EXPECT_EQ(bridge::imageErrorText("ftp://me@host/x", "the scheme is not allowed"),
            "Image Error: ftp://host/x: the scheme is not allowed");
  EXPECT_EQ(bridge::imageErrorMessage("http://host/a@b.png", "timed out"), "http://host/a@b.png: timed out");
  EXPECT_EQ(bridge::imageErrorMessage("mailto:a@b", "x"), "mailto:a@b: x");
  EXPECT_EQ(bridge::kImageErrorTitle, "Image Error");

  const std::string data = "data:image/png;base64," + base64(png());
  const std::string shown = bridge::shownUri(data);
  EXPECT_EQ(shown.substr(0, 22), "data:image/png;base64,");
  EXPECT_EQ(shown.substr(shown.size() - 20), data.substr(data.size() - 20));
  EXPECT_EQ(shown.size(), bridge::kShownUriCharacters - 1 + std::string("\u2026").size());

  // Characters are never cut: each counts as one, whatever its bytes.
  const auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string wide = "app://bundle/" + repeat("\u00E9", 100);
  EXPECT_EQ(bridge::shownUri(wide), "app://bundle/" + repeat("\u00E9", 46) + "\u2026" + repeat("\u00E9", 20));
  const std::string shortOne = "app://bundle/logo.png";
  EXPECT_EQ(bridge::shownUri(shortOne), shortOne);
}

}  // namespace

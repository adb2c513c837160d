#include "shell/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = base_ / "www";
    fs::create_directories(root_ / "js");
    std::ofstream(root_ / "index.html") << "<html>";
    std::ofstream(root_ / "js" / "bridge.js") << "//";
    std::ofstream(root_ / "a b.html") << "spaced";
    std::ofstream(base_ / "secret.txt") << "outside";
    // This link and the folder link after it sit inside root_ but point out of it. A check on the
    // spelling of the path alone would accept both; only following them shows where they lead.
    fs::create_symlink(base_ / "secret.txt", root_ / "link.txt");
    fs::create_directory_symlink(base_.path(), root_ / "up");
    // What the folder holds but the page does not need.
    std::ofstream(root_ / ".env") << "KEY=1";
    fs::create_directories(root_ / ".git");
    std::ofstream(root_ / ".git" / "config") << "[core]";
    fs::create_directories(root_ / "js" / ".cache");
    std::ofstream(root_ / "js" / ".cache" / "x.js") << "//";
    // The link's own name does not begin with a dot, but its target's does, so refusing it takes a
    // look at the name reached after the link is followed.
    fs::create_symlink(root_ / ".env", root_ / "env.txt");
  }
  tests::TempDir base_{"bundle_test"};
  fs::path root_;
};

TEST_F(BundleTest, ResolvesFilesInsideTheBundle) {
  // %20 decodes to a space and %6A%73 to js. Query and fragment are no part of the file name, and
  // a doubled slash counts as one.
  const std::pair<const char*, const char*> cases[] = {
      {"app://bundle/index.html", "index.html"},
      {"app://bundle/js/bridge.js", "js/bridge.js"},
      {"app://bundle/js//bridge.js", "js/bridge.js"},
      {"app://bundle/index.html?x=1#top", "index.html"},
      {"app://bundle/a%20b.html", "a b.html"},
      {"app://bundle/%6A%73/bridge.js", "js/bridge.js"},
  };
  for (const auto& [uri, file] : cases) {
    SCOPED_TRACE(uri);
    const auto resolved = shell::resolveBundleFile(root_, uri);
    ASSERT_TRUE(resolved.has_value());
    // The resolver returns a canonical path, so the expected one is made canonical too; a temp
    // folder reached through a link would otherwise compare unequal.
    EXPECT_EQ(*resolved, fs::canonical(root_ / file));
  }
}

TEST_F(BundleTest, RefusesAddressesThatLeaveTheBundleOrNameNoFile) {
  const char* cases[] = {
      "app://bundle/../secret.txt",
      "app://bundle/js/../../secret.txt",
      "app://bundle/%2e%2e/secret.txt",
      "app://bundle/..%2fsecret.txt",
      "app://bundle/js%2F..%2F..%2Fsecret.txt",
      "app://bundle/link.txt",          // a link to a file outside
      "app://bundle/up/secret.txt",     // a folder link leading outside
      "app://bundle/index.html%00.png", // NUL
      "app://bundle/index%zz.html",     // bad escape
      "app://bundle/index.html%2",      // cut-short escape
      "app://bundle/js",                // a folder
      "app://bundle/",                  // nothing named
      "app://bundle/missing.html",
      "app://bundle/.env",              // names beginning with "."
      "app://bundle/%2Eenv",
      "app://bundle/.git/config",
      "app://bundle/js/.cache/x.js",
      "app://bundle/env.txt",           // a link to a hidden file
      "app://other/index.html",
      "file:///etc/passwd",
      "APP://bundle/index.html",
      "",
  };
  for (const char* uri : cases) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(shell::resolveBundleFile(root_, uri).has_value());
  }
}

TEST(BundleUriTest, TellsBundleAddressesFromOthers) {
  EXPECT_TRUE(shell::isBundleUri("app://bundle/index.html"));
  EXPECT_TRUE(shell::isBundleUri("app://bundle"));
  for (const char* uri : {"app://bundler/x", "app://bundle.evil/x", "https://bundle/", "about:blank",
                          "data:text/html,hi", "app:/bundle/x", "file:///index.html"}) {
    EXPECT_FALSE(shell::isBundleUri(uri)) << uri;
  }
}

TEST(BundleUriTest, BuildsAddressesWithEncodedSegments) {
  EXPECT_EQ(shell::bundleUri("index.html"), "app://bundle/index.html");
  // The slash stays a separator, while space, # and ? are encoded; left bare, # would start a
  // fragment and ? a query.
  EXPECT_EQ(shell::bundleUri("sub dir/p#1?.html"), "app://bundle/sub%20dir/p%231%3F.html");
}

TEST(BundleUriTest, ContentTypesFollowTheExtension) {
  EXPECT_EQ(shell::contentTypeFor("a/index.HTML"), "text/html");
  EXPECT_EQ(shell::contentTypeFor("bridge.js"), "text/javascript");
  EXPECT_EQ(shell::contentTypeFor("logo.png"), "image/png");
  EXPECT_EQ(shell::contentTypeFor("noextension"), "application/octet-stream");
}

}  // namespace

namespace {

// Names are judged from the bundle root downwards: .app lies above the root here, so it does not
// hide index.html.
TEST(BundleUriTest, ABundleInsideAHiddenFolderServesItsFiles) {
  tests::TempDir base("bundle_hidden_root");
  base.write(".app/www/index.html", "<html>");
  const auto resolved = shell::resolveBundleFile(base / ".app" / "www", "app://bundle/index.html");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, fs::canonical(base / ".app" / "www" / "index.html"));
}

}  // namespace

// The configuration file, the command line and the device idiom setting.
#include <gtest/gtest.h>

#include <thread>

#include "shell/application.h"
#include "shell/device.h"
#include "shell/shell_config.h"
#include "shell/watchdog.h"
#include "tests/support/runtime.h"

namespace {

namespace fs = std::filesystem;
using shell::UserInterfaceIdiom;

// A relative www is joined to the folder passed as the second argument, here /opt/app.
TEST(ShellConfigTest, ReadsBundlePluginsAndPreferences) {
  std::string error;
  const auto config = shell::ShellConfig::parse(R"({
      "www": "pages", "startPage": "main.html",
      "plugins": {"Printer": "VuvaPRNT", "IsTablet": "IsTablet"},
      "preferences": {"DeviceIdiom": "pad", "Retries": 3, "Debug": true}
    })",
                                                "/opt/app", error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->bundleRoot, fs::path("/opt/app/pages"));
  EXPECT_EQ(config->startPage, "main.html");
  EXPECT_EQ(config->pluginClassFor("Printer"), "VuvaPRNT");
  // Lookup goes by the name the page uses, not by the class name it maps to.
  EXPECT_EQ(config->pluginClassFor("VuvaPRNT"), std::nullopt);
  EXPECT_EQ(config->preference("DeviceIdiom"), "pad");
  // Numbers and booleans are kept as text, so 3 reads back as "3" and true as "true".
  EXPECT_EQ(config->preference("Retries"), "3");
  EXPECT_EQ(config->preference("Debug"), "true");
}

TEST(ShellConfigTest, DefaultsToTheWwwFolderAndIndexPage) {
  std::string error;
  const auto config = shell::ShellConfig::parse("{}", "/opt/app", error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->bundleRoot, fs::path("/opt/app/www"));
  EXPECT_EQ(config->startPage, "index.html");
  EXPECT_TRUE(config->plugins.empty());
}

// Each reason is a fragment that must occur in the error, so the message has to name the key or
// entry at fault.
TEST(ShellConfigTest, RefusesMalformedFilesWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"www": 3})", "\"www\""},
      {R"({"startPage": ""})", "\"startPage\""},
      {R"({"plugins": ["IsTablet"]})", "\"plugins\""},
      {R"({"plugins": {"IsTablet": 1}})", "plugin \"IsTablet\""},
      {R"({"preferences": {"DeviceIdiom": {}}})", "preference \"DeviceIdiom\""},
  };
  for (const auto& [text, reason] : cases) {
    std::string error;
    EXPECT_FALSE(shell::ShellConfig::parse(text, "/", error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << " -> " << error;
  }
  std::string error;
  // A file that cannot be read is reported through the same error text, with its path in it.
  EXPECT_FALSE(shell::ShellConfig::load("/nonexistent/config.json", error));
  EXPECT_NE(error.find("/nonexistent/config.json"), std::string::npos);
}

TEST(LaunchOptionsTest, ReadsEveryOption) {
  std::string error;
  const auto options = shell::LaunchOptions::parse(
      {"--config=/etc/pos.json", "--start-page=/tmp/t/test.html", "--device-idiom=pad", "--watchdog=2.5"}, "/opt/app",
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->configPath, fs::path("/etc/pos.json"));
  EXPECT_EQ(options->startPage, fs::path("/tmp/t/test.html"));
  EXPECT_EQ(options->deviceIdiom, "pad");
  // The value may have a fraction, and 2.5 has an exact binary form, so a plain comparison works.
  EXPECT_EQ(options->watchdogSeconds, 2.5);
  EXPECT_FALSE(options->help);

  // Without options only the configuration path gets a default, config.json in the application
  // folder; the other settings stay empty, so a caller can tell an option left out from one given.
  const auto defaults = shell::LaunchOptions::parse({}, "/opt/app", error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->configPath, fs::path("/opt/app/config.json"));
  EXPECT_FALSE(defaults->startPage || defaults->deviceIdiom || defaults->watchdogSeconds);
}

TEST(LaunchOptionsTest, RefusesBadOptions) {
  // The watchdog values cover zero, a negative number, a trailing unit, not-a-number and a number
  // too large. --config is refused both without an equals sign and with nothing after it.
  for (const char* bad : {"--bogus", "--config", "--config=", "--device-idiom=tablet", "--watchdog=0",
                          "--watchdog=-1", "--watchdog=5s", "--watchdog=nan", "--watchdog=1e9", "positional"}) {
    std::string error;
    EXPECT_FALSE(shell::LaunchOptions::parse({bad}, "/opt/app", error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(DeviceIdiomTest, ReadsNamesInAnyCaseAndNumbers) {
  // A number counts only if the whole text is one, so 1x gives no value. The text unspecified is a
  // valid name and differs from an unknown one, which gives no value at all.
  const std::pair<const char*, std::optional<UserInterfaceIdiom>> cases[] = {
      {"pad", UserInterfaceIdiom::Pad},      {"PAD", UserInterfaceIdiom::Pad},
      {"1", UserInterfaceIdiom::Pad},        {"phone", UserInterfaceIdiom::Phone},
      {"carPlay", UserInterfaceIdiom::CarPlay}, {"unspecified", UserInterfaceIdiom::Unspecified},
      {"-1", UserInterfaceIdiom::Unspecified},  {"tv", UserInterfaceIdiom::TV},
      {"tablet", std::nullopt},              {"", std::nullopt},
      {"1x", std::nullopt},
  };
  for (const auto& [text, idiom] : cases) EXPECT_EQ(shell::idiomFromSetting(text), idiom) << text;
}

// The body runs in a child process, which the watchdog has to end after 20 ms with its own exit
// code and a line naming it. The sleep of 30 seconds only stands for the hang; a child that
// outlives it fails the test.
TEST(WatchdogTest, EndsAHungRunWithItsExitCode) {
  // The threadsafe style starts the test program afresh for the child instead of only forking,
  // which suits a body that involves threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shell::Watchdog watchdog(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(30));
      },
      ::testing::ExitedWithCode(shell::Watchdog::kExitCode), "Watchdog");
}

TEST(WatchdogTest, LeavesARunThatEndsInTimeAlone) {
  // Under the test clock no time passes, so only cancelling can end the
  // watchdog. It ends on a thread of its own, so that a cancel that does not
  // work fails the test instead of hanging it.
  auto testClock = std::make_shared<platform::TestClock>();
  // Must be in place before the thread below creates the watchdog, or its 1 ms limit could run out
  // in real time and end the test program.
  platform::ScopedClock clock(testClock);
  auto ended = std::make_shared<tests::Latch>();
  // The inner braces destroy the watchdog before the latch opens, so an open latch means its
  // destructor has returned. Latch and clock are captured as shared pointers because the thread
  // may outlast the test.
  std::thread ending([ended, testClock] {
    { shell::Watchdog watchdog(std::chrono::milliseconds(1)); }
    ended->open();
  });
  // The latch reports whether it opened; joining without asking first would hang on a destructor
  // that never returns.
  if (ended->wait()) {
    ending.join();
  } else {
    ADD_FAILURE() << "the cancelled watchdog did not end";
    ending.detach();  // it holds what it uses
  }
}

}  // namespace

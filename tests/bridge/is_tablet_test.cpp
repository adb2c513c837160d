/*
 * Runs the plugin's action against a recording context and a replaceable current device, and
 * checks the result it sends. The fixture's tests first put a device or an idiom in place, then
 * call ask(), which executes the action and returns the one recorded result. The current device is
 * static state shared between tests, so TearDown resets it. The last test goes through the plugin
 * registry instead and checks the action names the plugin accepts.
 */
#include "bridge/is_tablet.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "bridge/plugins.h"
#include "shell/device.h"

namespace {

using shell::CommandStatus;
using shell::UserInterfaceIdiom;

// Keeps what a plugin sends.
class RecordingContext final : public shell::ShellContext {
 public:
  struct Sent {
    CommandStatus status;
    nlohmann::json message;
    bool keep;
    std::string callbackId;
  };
  void sendPluginResult(const shell::PluginResult& result, const std::string& callbackId) override {
    sent.push_back({result.status(), result.message(), result.keepCallback(), callbackId});
  }
  // Counts the work but never runs it, so an answer moved to the background would leave `sent`
  // empty and fail ask().
  void runInBackground(std::function<void()>) override { ++backgroundRuns; }

  std::vector<Sent> sent;
  int backgroundRuns = 0;
};

class FixedDevice final : public shell::Device {
 public:
  explicit FixedDevice(std::optional<UserInterfaceIdiom> idiom) : idiom_(idiom) {}
  std::optional<UserInterfaceIdiom> userInterfaceIdiom() const override { return idiom_; }

 private:
  std::optional<UserInterfaceIdiom> idiom_;
};

class ThrowingDevice final : public shell::Device {
 public:
  std::optional<UserInterfaceIdiom> userInterfaceIdiom() const override {
    throw std::runtime_error("idiom unavailable");
  }
};

class IsTabletTest : public ::testing::Test {
 protected:
  void TearDown() override { shell::Device::setCurrentDevice(nullptr); }

  RecordingContext::Sent ask() {
    // Lets a test ask repeatedly, with element 0 always the latest answer.
    context_->sent.clear();
    plugin_->execute("isTabletDevice", shell::InvokedCommand("IsTablet7", "IsTablet", "isTabletDevice", {}));
    EXPECT_EQ(context_->sent.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty list must not be indexed here.
    return context_->sent.empty() ? RecordingContext::Sent{} : context_->sent[0];
  }

  std::shared_ptr<RecordingContext> context_ = std::make_shared<RecordingContext>();
  // Members are initialized in declaration order, so context_ must stay above this one.
  std::shared_ptr<bridge::IsTablet> plugin_ = [this] {
    auto plugin = std::make_shared<bridge::IsTablet>();
    plugin->setCommandDelegate(context_);
    return plugin;
  }();
};

TEST_F(IsTabletTest, OnlyThePadIdiomIsATablet) {
  const std::pair<std::optional<UserInterfaceIdiom>, int> cases[] = {
      {UserInterfaceIdiom::Pad, 1},
      {UserInterfaceIdiom::Phone, 0},
      {UserInterfaceIdiom::TV, 0},
      {UserInterfaceIdiom::CarPlay, 0},
      {UserInterfaceIdiom::Mac, 0},
      {UserInterfaceIdiom::Unspecified, 0},
      {static_cast<UserInterfaceIdiom>(42), 0},
      {std::nullopt, 0},  // a device that tells no idiom
  };
  for (const auto& [idiom, expected] : cases) {
    SCOPED_TRACE(idiom ? static_cast<int>(*idiom) : -100);
    shell::Device::setCurrentDevice(std::make_shared<FixedDevice>(idiom));
    const auto sent = ask();
    EXPECT_EQ(sent.status, CommandStatus::OK);
    EXPECT_EQ(sent.message, expected);
    // JSON numbers compare by value, so 1.0 would pass the line above; this pins the integer type.
    EXPECT_TRUE(sent.message.is_number_integer());
    EXPECT_FALSE(sent.keep);
    EXPECT_EQ(sent.callbackId, "IsTablet7");
  }
  EXPECT_EQ(context_->backgroundRuns, 0);  // answered where it was called
}

TEST_F(IsTabletTest, TheIdiomSettingDrivesTheAnswer) {
  shell::Device::setIdiom(UserInterfaceIdiom::Pad);
  EXPECT_EQ(ask().message, 1);
  // The second answer shows that the idiom is read on each call, not remembered.
  shell::Device::setIdiom(UserInterfaceIdiom::Unspecified);
  EXPECT_EQ(ask().message, 0);
}

TEST_F(IsTabletTest, AFailureBecomesAnErrorWithItsReason) {
  shell::Device::setCurrentDevice(std::make_shared<ThrowingDevice>());
  const auto sent = ask();
  EXPECT_EQ(sent.status, CommandStatus::Error);
  EXPECT_EQ(sent.message, "idiom unavailable");
}

TEST(PluginRegistrationTest, IsTabletIsRegisteredUnderItsClassName) {
  shell::PluginRegistry registry;
  bridge::registerPlugins(registry);
  const auto plugin = registry.create("IsTablet");
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->respondsToAction("isTabletDevice"));
  // Names match exactly; a trailing colon makes another action.
  EXPECT_FALSE(plugin->respondsToAction("isTabletDevice:"));
}

}  // namespace

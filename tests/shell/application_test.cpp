/*
 * Runs the application's start-up from command line to exit code against a fake host, without a
 * window or a real main loop. Each test writes a configuration and pages to a temporary folder,
 * registers a delegate class by name and calls runApplication(), which launches that delegate and
 * then enters the host's run(). The fake host hands out views that write to shared records, so a
 * test can check what was loaded and shown after the views are gone. The later tests check that a
 * refused start never reaches the loop and says why on stderr.
 */
#include "shell/application.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/fake_shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What a view went through; outlives the view, which the controller owns.
struct ViewRecord {
  // The address of each start page, in the order loaded.
  std::vector<std::string> loaded;
  int shown = 0;
};

class RecordingView final : public shell::WebView {
 public:
  explicit RecordingView(std::shared_ptr<ViewRecord> record) : record_(std::move(record)) {}
  void loadStartPage(const std::string& uri) override { record_->loaded.push_back(uri); }
  void deliverResult(const std::string&) override {}
  void show() override { ++record_->shown; }

 private:
  std::shared_ptr<ViewRecord> record_;
};

class FakeHost final : public shell::Host {
 public:
  std::unique_ptr<shell::WebView> createWebView(shell::WebViewDelegate&, const shell::WebViewOptions&) override {
    // The host keeps one reference to the record and the view gets the other, so views.size() also
    // counts the views made so far.
    views.push_back(std::make_shared<ViewRecord>());
    return std::make_unique<RecordingView>(views.back());
  }
  std::shared_ptr<shell::Dispatcher> dispatcher() override { return dispatcher_; }
  std::optional<std::string> startupError() override { return startupProblem; }
  // Stands in for the main loop: it calls onRun once and returns. exitCode is read afterwards, so
  // a code set by terminate() during onRun is the one returned. Without one it stays 0.
  int run() override {
    ++runs;
    if (onRun) onRun();
    return exitCode;
  }
  void terminate(int code) override { exitCode = code; }

  std::vector<std::shared_ptr<ViewRecord>> views;
  std::function<void()> onRun;
  std::optional<std::string> startupProblem;
  int runs = 0;
  int exitCode = 0;

 private:
  std::shared_ptr<ManualDispatcher> dispatcher_ = std::make_shared<ManualDispatcher>();
};

class CustomController : public shell::ShellViewController {
 public:
  void viewWillAppear(bool animated) override {
    // The base class must still get the call, as an override replaces its handling.
    ShellViewController::viewWillAppear(animated);
    ++appearances;
  }
  int appearances = 0;
};

// Like the app's delegate: sets its own controller, then the base launch.
class PresettingDelegate : public shell::ShellAppDelegate {
 public:
  bool application(shell::Application& application, const shell::LaunchOptions& options) override {
    // Has to be set before the base launch, which makes a controller of its own when there is
    // none.
    viewController = std::make_shared<CustomController>();
    return ShellAppDelegate::application(application, options);
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  // The smallest setup that starts: the page named in the configuration is looked up in the www
  // folder beside it.
  void SetUp() override {
    dir_.write("config.json", R"({"startPage": "main.html"})");
    dir_.write("www/main.html", "<html>");
  }

  int run(std::vector<std::string> args, const std::string& delegateClass,
          const std::optional<std::string>& principal = std::nullopt) {
    // Programs receive their own name as the first argument. It is also the prefix of the error
    // lines checked below.
    args.insert(args.begin(), "pos_app");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so they are taken only after the insert, which
    // moves those strings.
    for (auto& a : args) argv.push_back(a.data());
    // argv ends with a null pointer that argc does not count, as for main().
    argv.push_back(nullptr);
    return shell::runApplication(host_, static_cast<int>(args.size()), argv.data(), principal, delegateClass);
  }
  std::string configOption() const { return "--config=" + (dir_ / "config.json").string(); }

  tests::TempDir dir_{"application_test"};
  FakeHost host_;
};

TEST_F(ApplicationTest, RunsTheMainLoopAfterTheLaunchAndReturnsItsExitCode) {
  shell::registerDelegateClass("PresettingDelegate", [] { return std::make_unique<PresettingDelegate>(); });
  // Runs inside the loop. If no view existed yet, the ASSERT would leave the lambda before
  // terminate(), and the exit code would be 0 instead of 7.
  host_.onRun = [&] {
    ASSERT_EQ(host_.views.size(), 1u);  // launched before the loop runs
    shell::Application::shared().terminate(7);
  };
  EXPECT_EQ(run({configOption()}, "PresettingDelegate"), 7);
  EXPECT_EQ(host_.runs, 1);
  EXPECT_EQ(host_.views.size(), 1u);  // one controller, one view
}

TEST_F(ApplicationTest, LaunchLoadsTheViewBeforeShowingItAndThenRuns) {
  struct Probe : shell::ShellAppDelegate {
    bool application(shell::Application& application, const shell::LaunchOptions& options) override {
      viewController = std::make_shared<CustomController>();
      // A second reference to the controller, to show that the base launch keeps it and does not
      // put another in its place.
      const auto preset = viewController;
      const bool launched = ShellAppDelegate::application(application, options);
      EXPECT_EQ(viewController, preset);
      EXPECT_EQ(window->rootViewController(), preset);
      EXPECT_TRUE(preset->isViewLoaded());
      // One call only: the launch must not make the controller appear twice.
      EXPECT_EQ(static_cast<CustomController&>(*preset).appearances, 1);
      return launched;
    }
  };
  shell::registerDelegateClass("Probe", [] { return std::make_unique<Probe>(); });
  dir_.write("pages/test page.html", "<html>");
  EXPECT_EQ(run({configOption(), "--start-page=" + (dir_ / "pages" / "test page.html").string()}, "Probe"), 0);
  ASSERT_EQ(host_.views.size(), 1u);
  EXPECT_EQ(host_.views[0]->shown, 1);
  // A page given on the command line is served from its own folder, so "pages" is not in the
  // address, and the space becomes %20.
  EXPECT_EQ(host_.views[0]->loaded, std::vector<std::string>{"app://bundle/test%20page.html"});
}

TEST_F(ApplicationTest, WithoutAPresetControllerTheBaseMakesOne) {
  struct Plain : shell::ShellAppDelegate {
    bool application(shell::Application& application, const shell::LaunchOptions& options) override {
      const bool launched = ShellAppDelegate::application(application, options);
      EXPECT_NE(viewController, nullptr);
      EXPECT_EQ(window->rootViewController(), viewController);
      return launched;
    }
  };
  shell::registerDelegateClass("Plain", [] { return std::make_unique<Plain>(); });
  EXPECT_EQ(run({configOption()}, "Plain"), 0);
  ASSERT_EQ(host_.views.size(), 1u);
  EXPECT_EQ(host_.views[0]->loaded, std::vector<std::string>{"app://bundle/main.html"});
}

TEST_F(ApplicationTest, RefusesWhatItCannotRun) {
  shell::registerDelegateClass("Plain2", [] { return std::make_unique<shell::ShellAppDelegate>(); });
  testing::internal::CaptureStderr();
  // A bad option ends with 2, while an unknown delegate class or a given principal class ends with
  // 1.
  EXPECT_EQ(run({"--nonsense"}, "Plain2"), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown option --nonsense"), std::string::npos);
  EXPECT_EQ(run({configOption()}, "NoSuchDelegate"), 1);
  EXPECT_EQ(run({configOption()}, "Plain2", "SomeApplicationClass"), 1);
  EXPECT_EQ(host_.runs, 0);
  // A refused start must not leave a shared application behind.
  EXPECT_FALSE(shell::Application::hasShared());
}

TEST_F(ApplicationTest, AStartThatCannotShowThePageEndsWithOneLineNamingTheFileAndTheReason) {
  shell::registerDelegateClass("Plain3", [] { return std::make_unique<shell::ShellAppDelegate>(); });
  // Cut off after the colon, so parsing fails. The next file is valid JSON but names a page that
  // does not exist.
  dir_.write("broken.json", R"({"plugins": )");
  dir_.write("nopage.json", R"({"startPage": "gone.html"})");
  // The file exists, so the refusal can only come from its name beginning with a dot.
  dir_.write("www/.hidden.html", "<html>");
  fs::create_directories(dir_ / "folder.html");
  // A link to itself: following it never reaches a file, and the system reports too many levels of
  // links.
  fs::create_symlink(dir_ / "loop.html", dir_ / "loop.html");
  const auto path = [&](const char* name) { return (dir_ / name).string(); };
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // Cases with configOption() have a good configuration, so the page given beside it is the only
  // thing wrong. The others fail on the configuration or on the page it names.
  const Case cases[] = {
      {{configOption(), "--start-page=" + path("missing.html")}, path("missing.html") + ": no such file"},
      {{configOption(), "--start-page=" + path("folder.html")}, path("folder.html") + ": is a folder, not a file"},
      {{configOption(), "--start-page=" + path("loop.html")},
       path("loop.html") + ": cannot be read: Too many levels of symbolic links"},
      {{configOption(), "--start-page=" + path("www/.hidden.html")},
       path("www/.hidden.html") + ": not served from the bundle " + fs::canonical(dir_ / "www").string() +
           " (names beginning with \".\" and links leading out of it are not served)"},
      {{"--config=" + path("none.json")}, path("none.json") + ": no such file"},
      {{"--config=" + path("broken.json")}, path("broken.json") + ": the configuration is not valid JSON"},
      {{"--config=" + path("nopage.json")}, path("www/gone.html") + ": no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.args, "Plain3"), shell::Application::kStartupErrorExitCode);
    // Compares all of stderr, so a second line or any other output would fail too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pos_app: " + c.line + "\n");
  }
  // The host's own reason, once the files are good.
  host_.startupProblem = "cannot open a display";
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({configOption()}, "Plain3"), shell::Application::kStartupErrorExitCode);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "pos_app: cannot open a display\n");
  // Covers all the runs above: none got as far as making a view or entering the loop.
  EXPECT_TRUE(host_.views.empty());
  EXPECT_EQ(host_.runs, 0);
}

}  // namespace

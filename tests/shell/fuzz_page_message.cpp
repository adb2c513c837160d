// Page messages, bundle addresses and result texts from arbitrary bytes:
// nothing may crash, no message gets more than one answer, every JSON
// object with a callback id gets exactly one, to that id, and every answer
// is script-safe JSON that parses back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "shell/bundle.h"
#include "shell/json_script.h"
#include "shell/view_controller.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps main and background work in one queue, run in posting order on the calling thread, so no
// thread timing enters a run.
class InlineDispatcher final : public shell::Dispatcher {
 public:
  void postToMain(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void runInBackground(std::function<void()> work) override { queue.push_back(std::move(work)); }
  bool isMainThread() const override { return true; }
  void drain() {
    while (!queue.empty()) {
      // The closure leaves the queue before it runs because it may post more work, which the loop
      // then picks up as well.
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
  std::deque<std::function<void()>> queue;
};

// Plays the page: aborts on a payload that breaks the rules, and keeps a running count and the
// last callback id for the fuzz entry to compare.
class CheckingView final : public shell::WebView {
 public:
  void loadStartPage(const std::string&) override {}
  void deliverResult(const std::string& payload) override {
    for (const char c : payload) {
      const auto u = static_cast<unsigned char>(c);
      // Bytes 0x20 to 0x7E pass, bar the angle brackets, so control characters, DEL and raw UTF-8
      // bytes all abort.
      if (u < 0x20 || u >= 0x7F || c == '<' || c == '>') std::abort();
    }
    // With exceptions turned off, a failed parse gives a discarded value instead of throwing.
    const auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("callbackId") || !parsed["callbackId"].is_string()) std::abort();
    lastCallbackId = parsed["callbackId"].get<std::string>();
    ++delivered;
  }
  void show() override {}
  int delivered = 0;
  std::string lastCallbackId;
};

class Echo : public shell::Plugin {
 public:
  Echo() { addAction("echo", &Echo::echo); }
  void echo(const shell::InvokedCommand& command) {
    commandDelegate().sendPluginResult(
        shell::PluginResult::messageAsArray(shell::CommandStatus::OK, command.arguments()), command.callbackId());
  }
};

struct Fixture {
  Fixture() {
    dir.write("www/index.html", "<html>");
    dir.write("secret.txt", "outside");
    // Only Echo gets a class below, so a call to VuvaPRNT exercises a plugin that is configured
    // but not registered.
    dir.write("config.json", R"({"plugins": {"Echo": "Echo", "VuvaPRNT": "VuvaPRNT"}})");
    registry.registerClass<Echo>("Echo");
    shell::ShellEnvironment env;
    env.makeWebView = [this](shell::WebViewDelegate&, const shell::WebViewOptions&) {
      auto made = std::make_unique<CheckingView>();
      // The view is handed over to the controller; this plain pointer only reads the counters and
      // is valid no longer than the view.
      view = made.get();
      return made;
    };
    env.configPath = dir / "config.json";
    env.registry = &registry;
    env.dispatcher = dispatcher;
    controller = std::make_shared<shell::ShellViewController>(std::move(env));
    controller->loadViewIfNeeded();
  }
  // The controller was given the registry by plain pointer, so it goes first.
  ~Fixture() { controller.reset(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  tests::TempDir dir{"fuzz_page"};
  shell::PluginRegistry registry;
  std::shared_ptr<InlineDispatcher> dispatcher = std::make_shared<InlineDispatcher>();
  CheckingView* view = nullptr;
  std::shared_ptr<shell::ShellViewController> controller;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built at the first input and reused for the later ones, so the state of the controller carries
  // over between inputs.
  static Fixture fixture;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The count is not reset between inputs, so the answers to this one are the difference.
  const int before = fixture.view->delivered;
  fixture.controller->didReceiveScriptMessage(text);
  fixture.dispatcher->drain();
  const int answers = fixture.view->delivered - before;
  const auto message = nlohmann::json::parse(text, nullptr, false);
  // Text that does not parse is no object and so not answerable here. It may still get one answer,
  // to an id read from its head, which the first check below allows.
  const bool answerable = message.is_object() && message.contains("callbackId") && message["callbackId"].is_string() &&
                          !message["callbackId"].get_ref<const std::string&>().empty();
  if (answers > 1) std::abort();
  if (answerable && (answers != 1 || fixture.view->lastCallbackId != message["callbackId"])) std::abort();

  // The same bytes as a bundle address: whatever resolves stays inside.
  const auto root = std::filesystem::canonical(fixture.dir / "www");
  if (const auto file = shell::resolveBundleFile(root, "app://bundle/" + text)) {
    // A file outside gives a relative path that starts with "..", such as ../secret.txt; an empty
    // one means no relative path could be formed.
    const auto relative = file->lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") std::abort();
  }

  // The same bytes as a text in a result.
  const std::string safe = shell::toScriptSafeJson(nlohmann::json(text));
  // Only the kind is checked, not the text: bytes that are not UTF-8 come back as replacement
  // characters and would not compare equal.
  const auto back = nlohmann::json::parse(safe, nullptr, false);
  if (back.is_discarded() || !back.is_string()) std::abort();
  return 0;
}

#pragma once
// What the shell offers its plugins: sending a result to a page callback,
// running work on the background runner, and where the page's files are.

#include <filesystem>
#include <functional>
#include <string>

#include "shell/plugin_result.h"

namespace shell {

class ShellContext {
 public:
  virtual ~ShellContext() = default;
  // Sends a result for a callback id. Callable from any thread; the page
  // receives it on the main thread, results in the order they were sent.
  // A result for a callback id the page is not waiting on is dropped.
  virtual void sendPluginResult(const PluginResult& result, const std::string& callbackId) = 0;
  // Runs a closure on the background runner (the shared concurrent queue).
  virtual void runInBackground(std::function<void()> work) = 0;
  // The bundle folder the page is served from (the folder resolveBundleFile
  // takes), with links followed; empty before the start page is known.
  // Callable from any thread.
  virtual std::filesystem::path bundleRoot() const { return {}; }
};

}  // namespace shell

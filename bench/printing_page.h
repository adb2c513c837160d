#pragma once
// The printing plugin as a page reaches it, for benchmarks of its actions:
// the shell core with the program's plugins, and the page messages that
// call the plugin.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/shell_core.h"
#include "bridge/plugins.h"
#include "bridge/vuva_prnt.h"
#include "shell/plugin_registry.h"

namespace bench {

// The page message that calls `action` of the printing plugin with `args`.
inline std::string pageMessage(const std::string& callbackId, const std::string& action, const nlohmann::json& args) {
  return nlohmann::json{{"callbackId", callbackId}, {"service", "VuvaPRNT"}, {"action", action}, {"args", args}}.dump();
}

class PrintingPage {
 public:
  PrintingPage() : core_(R"({"VuvaPRNT": "VuvaPRNT"})", withProgramPlugins(registry_)) {}

  // Whether the message's answer is "Success!".
  bool succeeds(const std::string& message) { return core_.roundTrip(message).find("Success!") != std::string::npos; }
  // The printing plugin object the page's messages reach.
  std::shared_ptr<bridge::VuvaPRNT> plugin() {
    return std::static_pointer_cast<bridge::VuvaPRNT>(core_.controller().getCommandInstance("VuvaPRNT"));
  }
  ShellCore& core() { return core_; }

 private:
  static shell::PluginRegistry& withProgramPlugins(shell::PluginRegistry& registry) {
    bridge::registerPlugins(registry);
    return registry;
  }

  shell::PluginRegistry registry_;
  ShellCore core_;
};

}  // namespace bench

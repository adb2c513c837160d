#pragma once
// The base of every page plugin. A plugin names its page actions in its
// constructor; the shell calls an action on the main thread with the
// invoked command.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/invoked_command.h"
#include "shell/shell_context.h"

namespace shell {

class Plugin : public std::enable_shared_from_this<Plugin> {
 public:
  using Action = std::function<void(Plugin&, const InvokedCommand&)>;

  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The start-up hook, called once after the shell made the plugin.
  virtual void pluginInitialize() {}

  // The shell's context; set by the shell before pluginInitialize.
  ShellContext& commandDelegate() const { return *commandDelegate_; }
  const std::shared_ptr<ShellContext>& commandDelegatePointer() const { return commandDelegate_; }
  void setCommandDelegate(std::shared_ptr<ShellContext> context) { commandDelegate_ = std::move(context); }

  bool respondsToAction(const std::string& action) const { return actions_.count(action) != 0; }
  // Runs the named action; false when the plugin has none of that name.
  bool execute(const std::string& action, const InvokedCommand& command);

 protected:
  Plugin() = default;

  // Names a member function of the derived class as page action `name`.
  template <class Derived>
  void addAction(const std::string& name, void (Derived::*member)(const InvokedCommand&)) {
    actions_[name] = [member](Plugin& self, const InvokedCommand& command) {
      (static_cast<Derived&>(self).*member)(command);
    };
  }

 private:
  std::map<std::string, Action, std::less<>> actions_;
  std::shared_ptr<ShellContext> commandDelegate_;
};

}  // namespace shell

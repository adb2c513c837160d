#pragma once
// The plugin classes the program knows, by class name. The configuration
// file maps the plugin names a page uses to these class names.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace shell {

class PluginRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Plugin>()>;

  // The process's registry.
  static PluginRegistry& shared();

  // Registers (or replaces) a class.
  void registerClass(const std::string& className, Factory factory);
  template <class T>
  void registerClass(const std::string& className) {
    registerClass(className, [] { return std::make_shared<T>(); });
  }
  bool hasClass(const std::string& className) const;
  // A new object of the class; null when no class of that name exists.
  std::shared_ptr<Plugin> create(const std::string& className) const;
  std::vector<std::string> classNames() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Factory> factories_;
};

}  // namespace shell

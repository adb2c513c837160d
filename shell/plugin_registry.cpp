/*
 * Maps class names to the factories that make plugin objects. The map is only touched with the
 * mutex held.
 */
#include "shell/plugin_registry.h"

namespace shell {

PluginRegistry& PluginRegistry::shared() {
  static PluginRegistry registry;
  return registry;
}

void PluginRegistry::registerClass(const std::string& className, Factory factory) {
  std::lock_guard lock(mutex_);
  factories_[className] = std::move(factory);
}

bool PluginRegistry::hasClass(const std::string& className) const {
  std::lock_guard lock(mutex_);
  return factories_.count(className) != 0;
}

std::shared_ptr<Plugin> PluginRegistry::create(const std::string& className) const {
  Factory factory;
  {
    std::lock_guard lock(mutex_);
    const auto it = factories_.find(className);
    if (it == factories_.end()) return nullptr;
    // Copied so that the factory runs after the lock is released; a plugin constructor that used
    // the registry would otherwise lock this non-recursive mutex a second time.
    factory = it->second;
  }
  return factory();
}

std::vector<std::string> PluginRegistry::classNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, factory] : factories_) names.push_back(name);
  return names;
}

}  // namespace shell

/*
 * Finds a page action by name and runs its handler on this plugin.
 */
#include "shell/plugin.h"

namespace shell {

bool Plugin::execute(const std::string& action, const InvokedCommand& command) {
  const auto it = actions_.find(action);
  if (it == actions_.end()) return false;
  it->second(*this, command);
  return true;
}

}  // namespace shell

#pragma once
// One page call: the callback id the reply goes to, the plugin name and the
// action name the page used, and the arguments as a JSON array.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

class InvokedCommand {
 public:
  InvokedCommand(std::string callbackId, std::string className, std::string methodName, nlohmann::json arguments);

  // Reads a page message {callbackId, service, action, args}. Gives nothing
  // when the message is not an object or its callback id, service or action
  // is missing or not a text; arguments that are absent or null read as an
  // empty list, and a single value that is not a list as a list of one.
  static std::optional<InvokedCommand> commandFromMessage(const nlohmann::json& message);

  const std::string& callbackId() const { return callbackId_; }
  const std::string& className() const { return className_; }
  const std::string& methodName() const { return methodName_; }
  // Always an array.
  const nlohmann::json& arguments() const { return arguments_; }
  // Element `index` of the arguments; null past the end.
  const nlohmann::json& argumentAtIndex(std::size_t index) const;

 private:
  std::string callbackId_;
  std::string className_;
  std::string methodName_;
  nlohmann::json arguments_;
};

}  // namespace shell

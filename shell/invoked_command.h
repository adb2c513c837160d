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
  // Arguments that are null become an empty list, and a single value that
  // is not a list a list of one.
  InvokedCommand(std::string callbackId, std::string className, std::string methodName, nlohmann::json arguments);

  // Reads a parsed page message {callbackId, service, action, args}, taking
  // its texts and arguments out of it. Gives nothing, and leaves the message
  // as it was, when it is not an object, its callback id, service or action
  // is missing or not a text, or its arguments are missing or not a list;
  // `error` then tells which.
  static std::optional<InvokedCommand> commandFromMessage(nlohmann::json&& message, std::string& error);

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

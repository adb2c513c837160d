/*
 * Builds a page call either directly from its parts or from a parsed message, and keeps its
 * arguments as an array in both cases. Reading a message checks every member before it moves any
 * of them.
 */
#include "shell/invoked_command.h"

namespace shell {

InvokedCommand::InvokedCommand(std::string callbackId, std::string className, std::string methodName,
                               nlohmann::json arguments)
    : callbackId_(std::move(callbackId)),
      className_(std::move(className)),
      methodName_(std::move(methodName)),
      arguments_(std::move(arguments)) {
  if (arguments_.is_null()) {
    arguments_ = nlohmann::json::array();
  } else if (!arguments_.is_array()) {
    // A list of one: 5 becomes [5], and an object becomes the single element of a new array.
    arguments_ = nlohmann::json::array({std::move(arguments_)});
  }
}

std::optional<InvokedCommand> InvokedCommand::commandFromMessage(nlohmann::json&& message, std::string& error) {
  if (!message.is_object()) {
    error = "the message must be an object";
    return std::nullopt;
  }
  // Gives a pointer into the message rather than a copy, so the text can be moved out later while
  // a refused message stays whole. PageMessage::read relies on that to find the callback id after
  // a failure.
  const auto text = [&](const char* key) -> std::string* {
    const auto it = message.find(key);
    if (it == message.end() || !it->is_string()) return nullptr;
    return it->get_ptr<std::string*>();
  };
  std::string* callbackId = text("callbackId");
  std::string* service = text("service");
  std::string* action = text("action");
  if (callbackId == nullptr || callbackId->empty()) {
    error = "the callback id must be a text";
    return std::nullopt;
  }
  if (service == nullptr || action == nullptr) {
    error = "service and action must be texts";
    return std::nullopt;
  }
  const auto args = message.find("args");
  if (args == message.end() || !args->is_array()) {
    error = "args must be a list";
    return std::nullopt;
  }
  return InvokedCommand(std::move(*callbackId), std::move(*service), std::move(*action), std::move(*args));
}

const nlohmann::json& InvokedCommand::argumentAtIndex(std::size_t index) const {
  // Static, so the reference returned for an index past the end stays valid after the call.
  static const nlohmann::json kNull;
  return index < arguments_.size() ? arguments_[index] : kNull;
}

}  // namespace shell

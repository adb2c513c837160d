#include "shell/plugin_result.h"

#include "shell/json_script.h"

namespace shell {

PluginResult PluginResult::messageAsString(CommandStatus status, std::string message) {
  return PluginResult(status, nlohmann::json(std::move(message)));
}

PluginResult PluginResult::messageAsArray(CommandStatus status, nlohmann::json message) {
  if (!message.is_array()) message = nlohmann::json::array({std::move(message)});
  return PluginResult(status, std::move(message));
}

PluginResult PluginResult::messageAsDictionary(CommandStatus status, nlohmann::json message) {
  if (!message.is_object()) message = nlohmann::json::object();
  return PluginResult(status, std::move(message));
}

PluginResult PluginResult::messageAsInt(CommandStatus status, std::int32_t message) {
  return PluginResult(status, nlohmann::json(message));
}

std::string PluginResult::payloadFor(const std::string& callbackId) const {
  nlohmann::json payload = {
      {"callbackId", callbackId},
      {"status", static_cast<int>(status_)},
      {"message", message_},
      {"keepCallback", keepCallback_},
  };
  return toScriptSafeJson(payload);
}

}  // namespace shell

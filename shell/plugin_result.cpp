/*
 * Builds results whose message is a JSON value and writes them as the reply text for the page. The
 * factories force the message into the promised shape, and payloadFor joins it with the callback
 * id, the status and the keep flag.
 */
#include "shell/plugin_result.h"

#include "shell/json_script.h"

namespace shell {

PluginResult PluginResult::messageAsString(CommandStatus status, std::string message) {
  return PluginResult(status, nlohmann::json(std::move(message)));
}

PluginResult PluginResult::messageAsArray(CommandStatus status, nlohmann::json message) {
  // The text "a" becomes ["a"], and null becomes [null] rather than an empty list.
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
  // Written by hand rather than through a JSON object, so the message is
  // serialised in place instead of copied first.
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  std::string text = "{\"callbackId\":";
  // By default dump throws on invalid UTF-8; the replace handler keeps a bad byte from costing the
  // page its reply.
  text += nlohmann::json(callbackId).dump(-1, ' ', false, kReplace);
  text += ",\"status\":";
  text += std::to_string(static_cast<int>(status_));
  text += ",\"message\":";
  text += message_.dump(-1, ' ', false, kReplace);
  text += keepCallback_ ? ",\"keepCallback\":true}" : ",\"keepCallback\":false}";
  return escapeJsonForScript(text);
}

}  // namespace shell

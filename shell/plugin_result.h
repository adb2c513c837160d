#pragma once
// What a plugin answers on a page callback: a status, one message and the
// keep-callback flag.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

// Result status. OK and Error are what plugins answer; the others are the
// shell's own, for calls that never reached an action.
enum class CommandStatus : int {
  NoResult = 0,
  OK = 1,
  ClassNotFoundException = 2,
  InvalidAction = 3,
  JSONException = 4,
  Error = 9,
};

class PluginResult {
 public:
  // A result without a message.
  explicit PluginResult(CommandStatus status) : status_(status) {}

  static PluginResult resultWithStatus(CommandStatus status) { return PluginResult(status); }
  static PluginResult messageAsString(CommandStatus status, std::string message);
  // An array message; a value that is not an array is wrapped in one.
  static PluginResult messageAsArray(CommandStatus status, nlohmann::json message);
  // A dictionary message; a value that is not an object gives an empty one.
  static PluginResult messageAsDictionary(CommandStatus status, nlohmann::json message);
  static PluginResult messageAsInt(CommandStatus status, std::int32_t message);

  CommandStatus status() const { return status_; }
  // Null when the result has no message.
  const nlohmann::json& message() const { return message_; }
  bool keepCallback() const { return keepCallback_; }
  void setKeepCallback(bool keep) { keepCallback_ = keep; }

  // The reply as the page receives it:
  // {"callbackId":..., "status":n, "message":..., "keepCallback":b}.
  // Texts that are not valid UTF-8 have their bad bytes replaced by U+FFFD.
  std::string payloadFor(const std::string& callbackId) const;

 private:
  PluginResult(CommandStatus status, nlohmann::json message) : status_(status), message_(std::move(message)) {}

  CommandStatus status_;
  nlohmann::json message_;
  bool keepCallback_ = false;
};

}  // namespace shell

/*
 * Turns the JSON configuration into a ShellConfig and answers lookups in it. load checks and reads
 * the file, then passes its text and folder to parse, which starts from defaults and gives up at
 * the first member of the wrong type. Members with other names are ignored.
 */
#include "shell/shell_config.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/json_reader.h"
#include "shell/readable_file.h"

namespace shell {

namespace {

// A preference value as text: texts as they stand, numbers and flags in
// their JSON form.
std::optional<std::string> preferenceText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // The number 3 gives "3" and the flag true gives "true".
  if (value.is_number() || value.is_boolean()) return value.dump();
  return std::nullopt;
}

}  // namespace

std::optional<ShellConfig> ShellConfig::parse(const std::string& text, const std::filesystem::path& baseDirectory,
                                              std::string& error) {
  const nlohmann::json root = platform::readJSON(text);
  if (root.is_discarded()) {
    error = "the configuration is not valid JSON";
    return std::nullopt;
  }
  if (!root.is_object()) {
    error = "the configuration is not a JSON object";
    return std::nullopt;
  }
  ShellConfig config;
  config.bundleRoot = baseDirectory / "www";
  if (const auto it = root.find("www"); it != root.end()) {
    // Only a missing member keeps the default; one that is present but null is an error.
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      error = "\"www\" must be a non-empty text";
      return std::nullopt;
    }
    // An absolute path replaces the base. With a base of /app, "site" gives /app/site, while
    // "/srv/site" stays as it is.
    config.bundleRoot = baseDirectory / it->get<std::string>();
  }
  if (const auto it = root.find("startPage"); it != root.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      error = "\"startPage\" must be a non-empty text";
      return std::nullopt;
    }
    config.startPage = it->get<std::string>();
  }
  if (const auto it = root.find("plugins"); it != root.end()) {
    if (!it->is_object()) {
      error = "\"plugins\" must be an object";
      return std::nullopt;
    }
    for (const auto& [name, className] : it->items()) {
      if (!className.is_string() || name.empty()) {
        error = "plugin \"" + name + "\" must map to a class name";
        return std::nullopt;
      }
      config.plugins[name] = className.get<std::string>();
    }
  }
  if (const auto it = root.find("preferences"); it != root.end()) {
    if (!it->is_object()) {
      error = "\"preferences\" must be an object";
      return std::nullopt;
    }
    for (const auto& [name, value] : it->items()) {
      const auto valueText = preferenceText(value);
      // A null, a list or an object fails the whole configuration instead of being skipped.
      if (!valueText) {
        error = "preference \"" + name + "\" must be a text, a number or a flag";
        return std::nullopt;
      }
      config.preferences[name] = *valueText;
    }
  }
  return config;
}

std::optional<ShellConfig> ShellConfig::load(const std::filesystem::path& file, std::string& error) {
  if (const auto reason = unreadableFileReason(file)) {
    error = file.string() + ": " + *reason;
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  // The check above closed its own descriptor, and the file may have changed since, so this second
  // opening can still fail.
  if (!in) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto config = parse(text.str(), file.parent_path(), error);
  if (!config) error = file.string() + ": " + error;
  return config;
}

std::optional<std::string> ShellConfig::pluginClassFor(const std::string& pluginName) const {
  const auto it = plugins.find(pluginName);
  if (it == plugins.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ShellConfig::preference(const std::string& name) const {
  const auto it = preferences.find(name);
  if (it == preferences.end()) return std::nullopt;
  return it->second;
}

}  // namespace shell

#pragma once
// The shell's configuration file, a JSON object:
//   {
//     "www": "www",                       bundle folder, relative to the file
//     "startPage": "index.html",          start page inside the bundle
//     "plugins": { "IsTablet": "IsTablet", ... },   page name -> plugin class
//     "preferences": { "DeviceIdiom": "unspecified", ... }
//   }

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace shell {

struct ShellConfig {
  std::filesystem::path bundleRoot;
  std::string startPage = "index.html";
  // Plugin name the page uses -> plugin class name.
  std::map<std::string, std::string> plugins;
  std::map<std::string, std::string> preferences;

  // Parses the text of a configuration file; paths in it are relative to
  // `baseDirectory`. On failure gives nothing and sets `error`.
  static std::optional<ShellConfig> parse(const std::string& text, const std::filesystem::path& baseDirectory,
                                          std::string& error);
  // Reads a configuration file; the error names the file and the reason.
  static std::optional<ShellConfig> load(const std::filesystem::path& file, std::string& error);

  std::optional<std::string> pluginClassFor(const std::string& pluginName) const;
  std::optional<std::string> preference(const std::string& name) const;
};

}  // namespace shell

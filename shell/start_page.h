#pragma once
// Where the app starts: the bundle folder and the start page in it, found
// from the configuration or from a page named on the command line, with a
// one-line reason when there is no page to start on.

#include <filesystem>
#include <optional>
#include <string>

#include "shell/shell_config.h"

namespace shell {

struct StartPage {
  // The bundle folder, with every link on its way followed.
  std::filesystem::path bundleRoot;
  // The page's path inside the bundle.
  std::string page;

  // The start page of a configuration, or `startPageFile` in its place
  // when given: that file is followed through links to its real place, and
  // its real folder becomes the bundle. On failure gives nothing and sets
  // `error` to the file and the reason ("/x/page.html: no such file").
  static std::optional<StartPage> locate(const ShellConfig& config,
                                         const std::optional<std::filesystem::path>& startPageFile, std::string& error);
};

}  // namespace shell

/*
 * Picks the page to start on and checks it before a web view is asked to load it. A page file
 * given directly wins over the configuration. The chosen file must be readable, its folder is
 * resolved through links, and the result must be accepted by the bundle lookup.
 */
#include "shell/start_page.h"

#include <system_error>

#include "shell/bundle.h"
#include "shell/readable_file.h"

namespace shell {

std::optional<StartPage> StartPage::locate(const ShellConfig& config,
                                           const std::optional<std::filesystem::path>& startPageFile,
                                           std::string& error) {
  const std::filesystem::path file = startPageFile ? *startPageFile : config.bundleRoot / config.startPage;
  if (const auto reason = unreadableFileReason(file)) {
    error = file.string() + ": " + *reason;
    return std::nullopt;
  }
  StartPage start;
  std::error_code ec;
  if (startPageFile) {
    // If /x/page.html links to /data/site/home.html, the bundle becomes /data/site and the page
    // home.html.
    const auto real = std::filesystem::canonical(file, ec);
    start.bundleRoot = real.parent_path();
    start.page = real.filename().string();
  } else {
    start.bundleRoot = std::filesystem::canonical(config.bundleRoot, ec);
    start.page = config.startPage;
  }
  // After a failed canonical the paths in start are empty, so they must not be used before this
  // check.
  if (ec) {
    error = file.string() + ": cannot be read: " + ec.message();
    return std::nullopt;
  }
  if (!resolveBundleFile(start.bundleRoot, bundleUri(start.page))) {
    error = file.string() + ": not served from the bundle " + start.bundleRoot.string() +
            " (names beginning with \".\" and links leading out of it are not served)";
    return std::nullopt;
  }
  return start;
}

}  // namespace shell

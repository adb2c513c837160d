#pragma once
// The bundle: the folder of the page's own files, served to the web view
// under app://bundle/.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kBundleScheme = "app";
inline constexpr std::string_view kBundleOrigin = "app://bundle";

// The bundle address of a file path inside the bundle ("index.html" ->
// "app://bundle/index.html"); each path segment is percent-encoded.
std::string bundleUri(std::string_view relativePath);

// Whether an address lies inside the bundle.
bool isBundleUri(std::string_view uri);

// The file an address names, or nothing when the address is not a bundle
// address, is malformed (a bad or NUL escape), has a name beginning with "."
// (".", "..", ".git", ".env": the bundle serves the page, not the folder's
// hidden files), or leads (through links too) outside the bundle, to a name
// beginning with "." or to something not a regular file. `root` need not be
// canonical. Query and fragment are ignored.
std::optional<std::filesystem::path> resolveBundleFile(const std::filesystem::path& root, std::string_view uri);

// The content type served for a file, by its extension.
std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace shell

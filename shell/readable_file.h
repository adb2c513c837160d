#pragma once
// Whether a file the program is told to read can be read, and if not, why,
// in words fit for a one-line error.

#include <filesystem>
#include <optional>
#include <string>

namespace shell {

// "no such file", "is a folder, not a file", "is not a regular file" or
// "cannot be read: <reason>"; nothing when the file can be read.
std::optional<std::string> unreadableFileReason(const std::filesystem::path& file);

}  // namespace shell

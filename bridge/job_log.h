#pragma once
// The log of one print job: each distinct line is written once, with the
// job's prefix, and a job writes a bounded number of lines however long its
// input is.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace bridge {

class JobLog {
 public:
  // The prefix is kept by reference: pass a literal.
  explicit JobLog(std::string_view prefix) : prefix_(prefix) {}

  // Logs prefix + line, unless this job has logged that line already.
  void note(const std::string& line);

 private:
  static constexpr std::size_t kMaxLines = 32;

  std::string_view prefix_;
  std::set<std::string, std::less<>> seen_;
  bool suppressed_ = false;
};

}  // namespace bridge

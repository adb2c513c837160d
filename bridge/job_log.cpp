/*
 * Remembers the lines already logged in order to drop repeats, and falls silent after one closing
 * notice.
 */
#include "bridge/job_log.h"

#include "platform/log.h"

namespace bridge {

void JobLog::note(const std::string& line) {
  if (seen_.count(line) != 0 || suppressed_) return;
  // The 33rd distinct line is replaced by the notice.
  if (seen_.size() == kMaxLines) {
    suppressed_ = true;
    platform::log(std::string(prefix_) + "further notes of this job are not logged");
    return;
  }
  seen_.insert(line);
  platform::log(std::string(prefix_) + line);
}

}  // namespace bridge

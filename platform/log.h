#pragma once
// The system log. Code logs fixed texts with platform::log(); where they go
// is decided by the installed sink (standard error by default). Tests install
// a capturing sink to read what was logged.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(std::string_view line) = 0;
};

// Writes each line to standard error.
class StderrLogSink final : public LogSink {
 public:
  void write(std::string_view line) override;
};

// Keeps every line; safe to use from any thread.
class CapturingLogSink final : public LogSink {
 public:
  void write(std::string_view line) override;
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs a sink for the process (null restores standard error); returns the
// one it replaces.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);

// Logs one line.
void log(std::string_view line);

// Installs a capturing sink for the life of a scope.
class ScopedLogCapture {
 public:
  ScopedLogCapture() : sink_(std::make_shared<CapturingLogSink>()), previous_(setLogSink(sink_)) {}
  ~ScopedLogCapture() { setLogSink(previous_); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  CapturingLogSink& sink() { return *sink_; }
  std::vector<std::string> lines() const { return sink_->lines(); }
  bool contains(std::string_view fragment) const { return sink_->contains(fragment); }

 private:
  std::shared_ptr<CapturingLogSink> sink_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace platform

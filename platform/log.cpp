/*
 * Sends lines to one process-wide sink, kept as a shared pointer under its own mutex. Logging
 * copies the pointer and writes after unlocking, so a slow write does not hold up a swap, and a
 * sink replaced meanwhile lives until that write ends. The capturing sink guards its lines with a
 * separate mutex.
 */
#include "platform/log.h"

#include <cstdio>

namespace platform {

void StderrLogSink::write(std::string_view line) {
  // The precision bounds the read, because a string_view need not end in a NUL.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void CapturingLogSink::write(std::string_view line) {
  std::lock_guard<std::mutex> g(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> CapturingLogSink::lines() const {
  std::lock_guard<std::mutex> g(mutex_);
  return lines_;
}

bool CapturingLogSink::contains(std::string_view fragment) const {
  std::lock_guard<std::mutex> g(mutex_);
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

void CapturingLogSink::clear() {
  std::lock_guard<std::mutex> g(mutex_);
  lines_.clear();
}

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LogSink>& sinkRef() {
  static std::shared_ptr<LogSink> s = std::make_shared<StderrLogSink>();
  return s;
}
}  // namespace

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
  if (!sink) sink = std::make_shared<StderrLogSink>();
  std::lock_guard<std::mutex> g(sinkMutex());
  auto previous = sinkRef();
  sinkRef() = std::move(sink);
  return previous;
}

void log(std::string_view line) {
  std::shared_ptr<LogSink> s;
  {
    std::lock_guard<std::mutex> g(sinkMutex());
    s = sinkRef();
  }
  s->write(line);
}

}  // namespace platform

/*
 * Carries the four public senders over two internal paths: onPort for a port the caller holds, and
 * byName for one opened just for the job. Both go through run, which picks the write sequence, and
 * answer, which turns the WriteResult into a bool and, on failure, an alert. The state shared
 * between calls is the installed PortRegistry, reached under a mutex.
 */
#include "bridge/communication.h"

#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "bridge/checked_write.h"
#include "bridge/vuva_prnt.h"
#include "platform/alert.h"
#include "platform/dispatch.h"

namespace bridge {

namespace {

constexpr const char* kAlertButton = "OK";

enum class Sequence { Checked, StatusOnly };

struct FailureMessage {
  WriteOutcome outcome;
  const char* message;
};

// The messages under "Printer Error". The end's offline text keeps its small
// e, as callers have always seen it.
constexpr FailureMessage kFailureMessages[] = {
    {WriteOutcome::OfflineAtBegin, "Printer is offline (BeginCheckedBlock)"},
    {WriteOutcome::WriteTimedOut, "Write port timed out"},
    {WriteOutcome::OfflineAtEnd, "Printer is offline (endCheckedBlock)"},
    {WriteOutcome::PortFailure, "Write port timed out (PortException)"},
};

const char* failureMessage(WriteOutcome outcome) {
  for (const auto& entry : kFailureMessages) {
    if (entry.outcome == outcome) return entry.message;
  }
  // Reached for an outcome without a table entry. Written has none, but answer returns before
  // looking it up; a new failure outcome needs its own row.
  return "";
}

// Hands the alert to the main queue and returns at once.
void showAlert(std::string title, std::string message) {
  // The block owns its strings because it may run after the caller has returned.
  platform::DispatchQueue::main()->async([title = std::move(title), message = std::move(message)] {
    platform::AlertView(title, message, kAlertButton).show();
  });
}

// Returns false so that a sender can show the alert and answer in one statement.
bool failToOpen() {
  showAlert(kFailToOpenPortTitle, "");
  return false;
}

// Passes no settle name, so writeChecked begins its block without the Bluetooth pause.
WriteResult run(Sequence sequence, printer::DAZera& port, const printer::Bytes& commands) {
  return sequence == Sequence::Checked ? writeChecked(port, commands) : writeStatusOnly(port, commands);
}

bool answer(const WriteResult& result) {
  if (result.outcome == WriteOutcome::Written) return true;
  showAlert(kPrinterErrorTitle, failureMessage(result.outcome));
  return false;
}

std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

// Returns a reference to the shared object, so callers must hold registryLock while they use it.
PortRegistry& installedRegistry() {
  static PortRegistry registry = PortRegistry::facade();
  return registry;
}

// Copies under the lock and lets go of it on return, so a long job does not hold up
// setPortRegistry.
PortRegistry registry() {
  std::lock_guard guard(registryLock());
  return installedRegistry();
}

bool onPort(Sequence sequence, const printer::Bytes& commands, printer::DAZera* port) {
  if (port == nullptr) return failToOpen();
  return answer(run(sequence, *port, commands));
}

bool byName(Sequence sequence, const printer::Bytes& commands, const std::optional<std::string>& portName,
            const std::optional<std::string>& portSettings, std::int64_t timeout) {
  // One copy serves the whole job, so the port goes back through the registry that opened it even
  // if another is installed meanwhile.
  const PortRegistry ports = registry();
  std::shared_ptr<printer::DAZera> port =
      ports.getPort(portName, portSettings, Communication::registryTimeoutMillis(timeout));
  if (!port) return failToOpen();
  WriteResult result;
  try {
    result = run(sequence, *port, commands);
  } catch (...) {
    // PortExceptions have already become results inside run; this releases the port for any other
    // exception before passing it on.
    ports.releasePort(port);
    throw;
  }
  ports.releasePort(port);
  return answer(result);
}

}  // namespace

bool Communication::sendCommands(const printer::Bytes& commands, printer::DAZera* port) {
  return onPort(Sequence::Checked, commands, port);
}

bool Communication::sendCommandsDoNotCheckCondition(const printer::Bytes& commands, printer::DAZera* port) {
  return onPort(Sequence::StatusOnly, commands, port);
}

bool Communication::sendCommands(const printer::Bytes& commands, const std::optional<std::string>& portName,
                                 const std::optional<std::string>& portSettings, std::int64_t timeout) {
  return byName(Sequence::Checked, commands, portName, portSettings, timeout);
}

bool Communication::sendCommandsDoNotCheckCondition(const printer::Bytes& commands,
                                                    const std::optional<std::string>& portName,
                                                    const std::optional<std::string>& portSettings,
                                                    std::int64_t timeout) {
  return byName(Sequence::StatusOnly, commands, portName, portSettings, timeout);
}

std::uint32_t Communication::registryTimeoutMillis(std::int64_t timeout) {
  constexpr std::int64_t kMost = std::numeric_limits<std::uint32_t>::max();
  // Without the cap, 4294967296 would be cut to 0. Negative values are not capped: -1 becomes
  // 4294967295.
  return timeout >= kMost ? static_cast<std::uint32_t>(kMost) : static_cast<std::uint32_t>(timeout);
}

PortRegistry Communication::setPortRegistry(PortRegistry replacement) {
  if (!replacement.getPort || !replacement.releasePort) replacement = PortRegistry::facade();
  std::lock_guard guard(registryLock());
  // After the swap the parameter holds the previous registry, which is what gets returned, so a
  // caller can install it again later.
  std::swap(installedRegistry(), replacement);
  return replacement;
}

}  // namespace bridge

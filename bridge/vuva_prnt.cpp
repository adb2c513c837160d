#include "bridge/vuva_prnt.h"

#include <exception>
#include <string_view>
#include <utility>

#include "bridge/image_source.h"
#include "bridge/print_commands.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "printer/commands/lumbra_ext.h"

namespace bridge {

namespace {

using printer::LumbraExtEmulation;
using shell::CommandStatus;
using shell::PluginResult;

// The one-shot time-out of the print actions.
constexpr std::int64_t kOneShotTimeoutMillis = 10000;

struct EmulationName {
  std::string_view name;
  LumbraExtEmulation emulation;
  const char* portSettings;
};

constexpr EmulationName kEmulationNames[] = {
    {"VuvaPRNT", LumbraExtEmulation::VuvaPRNT, "Portable;l"},
    {"VuvaPRNTL", LumbraExtEmulation::VuvaPRNTL, "Portable;l"},
    {"VuvaLine", LumbraExtEmulation::VuvaLine, ""},
    {"VuvaGraphic", LumbraExtEmulation::VuvaGraphic, ""},
    {"EscPos", LumbraExtEmulation::EscPos, "escpos"},
    {"EscPosMobile", LumbraExtEmulation::EscPosMobile, "mini"},
    {"VuvaDotImpact", LumbraExtEmulation::VuvaDotImpact, ""},
};

const EmulationName* findEmulation(const Json* emulationName) {
  const auto text = readText(emulationName);
  if (!text) return nullptr;
  for (const auto& entry : kEmulationNames) {
    if (entry.name == *text) return &entry;
  }
  return nullptr;
}

PluginResult error(std::string text) { return PluginResult::messageAsString(CommandStatus::Error, std::move(text)); }

const char* writeMessage(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::Written:
      return "";
    case WriteOutcome::OfflineAtBegin:
      return "Printer is offline (BeginCheckedBlock)";
    case WriteOutcome::WriteTimedOut:
      return "Write port timed out";
    case WriteOutcome::OfflineAtEnd:
      return "Printer is offline (EndCheckedBlock)";
    case WriteOutcome::PortFailure:
      return "Write port timed out (PortException)";
  }
  return "";
}

// The reason of the exception being handled, for log lines and answers.
std::string currentExceptionReason() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Reads the images of "appendBitmap" commands through the source, all of
// them before the job's deadline.
ImageFetcher fetcherFor(std::shared_ptr<const ImageSource> source, platform::TimePoint deadline) {
  return [source = std::move(source), deadline](const std::string& uri) -> ImageFetch {
    auto read = source->imageOf(uri, deadline);
    if (!read.value) return {nullptr, read.error.reason.empty() ? "the image cannot be read" : read.error.reason};
    return {std::make_shared<const platform::Image>(std::move(*read.value)), ""};
  };
}

const printer::Bytes& bytesOf(const VuvaPRNT::Commands& commands) {
  static const printer::Bytes kNone;
  return commands ? *commands : kNone;
}

}  // namespace

std::string errorText(std::string_view title, std::string_view message) {
  std::string text(title);
  text += ": ";
  text += message;
  return text;
}

PluginResult writeReply(const WriteResult& result) {
  if (result.outcome == WriteOutcome::Written) return PluginResult::messageAsString(CommandStatus::OK, kSuccessText);
  return error(errorText(kPrinterErrorTitle, writeMessage(result.outcome)));
}

VuvaPRNT::VuvaPRNT() : portRegistry_(PortRegistry::facade()) {
  addAction("print", &VuvaPRNT::print);
  addAction("connect", &VuvaPRNT::connect);
  addAction("disconnect", &VuvaPRNT::disconnect);
  addAction("checkStatus", &VuvaPRNT::checkStatus);
  addAction("portDiscovery", &VuvaPRNT::portDiscovery);
  addAction("printRawText", &VuvaPRNT::printRawText);
  addAction("printRasterReceipt", &VuvaPRNT::printRasterReceipt);
  addAction("printRasterData", &VuvaPRNT::printRasterData);
  addAction("openCashDrawer", &VuvaPRNT::openCashDrawer);
  addAction("printRawData", &VuvaPRNT::printRawData);
  addAction("printData", &VuvaPRNT::printData);
  addAction("hardReset", &VuvaPRNT::hardReset);
  addAction("activateBlackMarkSensor", &VuvaPRNT::activateBlackMarkSensor);
  addAction("cancelBlackMarkSensor", &VuvaPRNT::cancelBlackMarkSensor);
  addAction("setToDefaultSettings", &VuvaPRNT::setToDefaultSettings);
  addAction("printReceipt", &VuvaPRNT::printReceipt);
  addAction("printTicket", &VuvaPRNT::printTicket);
}

VuvaPRNT::~VuvaPRNT() = default;

// --- Page actions ---------------------------------------------------------------

void VuvaPRNT::print(const shell::InvokedCommand& command) {
  runAction(command, [](VuvaPRNT& self, const shell::InvokedCommand& c) {
    const Json* portName = argument(c, 0);
    const Json* emulationName = argument(c, 1);
    const auto builder = printer::LumbraExt::createCommandBuilder(getEmulation(emulationName));
    auto source = std::make_shared<const ImageSource>(self.bundleRoot());
    builder->beginDocument();
    const PrintCommandsOutcome outcome = appendCommands(
        *builder, argument(c, 2), fetcherFor(std::move(source), platform::deadlineAfter(kImageReadLimit)));
    if (outcome.imageFailure) {
      self.reply(error(imageErrorText(outcome.imageFailure->uri, outcome.imageFailure->reason)), c.callbackId());
      return;
    }
    builder->endDocument();
    self.sendJob(std::make_shared<const printer::Bytes>(builder->commands()), portName, emulationName, c.callbackId());
  });
}

void VuvaPRNT::runAction(const shell::InvokedCommand& command,
                         std::function<void(VuvaPRNT& self, const shell::InvokedCommand& command)> body) {
  commandDelegate().runInBackground([me = self(), command, body = std::move(body)] {
    std::optional<PluginResult> failure;
    try {
      body(*me, command);
    } catch (...) {
      const std::string reason = currentExceptionReason();
      platform::log("VuvaPRNT " + command.methodName() + ": " + reason);
      failure = error(reason);
    }
    if (failure) me->reply(*failure, command.callbackId());
  });
}

void VuvaPRNT::sendJob(Commands commands, const Json* portName, const Json* emulationName,
                       const std::string& callbackId) {
  if (!portNamePresent(portName)) return sendCommand(std::move(commands), callbackId);
  // A name that is not a text opens nothing: taken as absent it would print
  // on the connected printer instead.
  const auto name = readText(portName);
  sendCommand(std::move(commands), name ? std::optional<std::string>(*name) : std::nullopt,
              getPortSettingsOption(emulationName), kOneShotTimeoutMillis, callbackId);
}

void VuvaPRNT::reply(const PluginResult& result, const std::string& callbackId) {
  commandDelegate().sendPluginResult(result, callbackId);
}

// --- Write paths ------------------------------------------------------------------

void VuvaPRNT::sendCommand(Commands commands, const std::string& callbackId) {
  commandDelegate().runInBackground(
      [me = self(), commands = std::move(commands), callbackId] { me->writeConnected(commands, callbackId); });
}

void VuvaPRNT::sendCommand(Commands commands, const std::optional<std::string>& portName,
                           const std::string& portSettings, std::int64_t timeout, const std::string& callbackId) {
  commandDelegate().runInBackground(
      [me = self(), commands = std::move(commands), portName, portSettings, timeout, callbackId] {
        me->writeOneShot(commands, portName, portSettings, timeout, callbackId);
      });
}

void VuvaPRNT::writeConnected(const Commands& commands, const std::string& callbackId) {
  PluginResult result(CommandStatus::NoResult);
  try {
    const Manager manager = printerManager();
    if (!manager) {
      result = error(errorText(kNotConnectedTitle, kNotConnectedMessage));
    } else {
      std::optional<WriteResult> written;
      {
        // Polling pauses while the lock is held; the job keeps its own
        // reference to the port, which the monitor may give back meanwhile.
        std::lock_guard<platform::RecursiveLock> hold(manager->lock());
        if (const std::shared_ptr<printer::DAZera> port = manager->port()) {
          written = writeChecked(*port, bytesOf(commands), port->portName());
        }
      }
      result = written ? writeReply(*written) : error(errorText(kFailToOpenPortTitle, kReconnectMessage));
    }
  } catch (...) {
    const std::string reason = currentExceptionReason();
    platform::log("VuvaPRNT connected write: " + reason);
    result = error(errorText(kPrinterErrorTitle, reason));
  }
  reply(result, callbackId);
}

void VuvaPRNT::writeOneShot(const Commands& commands, const std::optional<std::string>& portName,
                            const std::string& portSettings, std::int64_t timeout, const std::string& callbackId) {
  const PortRegistry registry = portRegistry();
  PluginResult result(CommandStatus::NoResult);
  std::shared_ptr<printer::DAZera> port;
  try {
    port = registry.getPort(portName, portSettings, static_cast<std::uint32_t>(timeout));
    if (!port) {
      result = error(errorText(kFailToOpenPortTitle, ""));
    } else {
      result = writeReply(writeChecked(*port, bytesOf(commands), portName.value_or(std::string())));
    }
  } catch (...) {
    const std::string reason = currentExceptionReason();
    platform::log("VuvaPRNT one-shot write: " + reason);
    result = error(errorText(kPrinterErrorTitle, reason));
  }
  if (port) {
    try {
      registry.releasePort(port);
    } catch (...) {
      platform::log("VuvaPRNT one-shot release: " + currentExceptionReason());
    }
  }
  reply(result, callbackId);
}

// --- Emulation names ----------------------------------------------------------------

LumbraExtEmulation VuvaPRNT::getEmulation(const Json* emulationName) {
  const EmulationName* entry = findEmulation(emulationName);
  return entry ? entry->emulation : LumbraExtEmulation::VuvaLine;
}

std::string VuvaPRNT::getPortSettingsOption(const Json* emulationName) {
  const EmulationName* entry = findEmulation(emulationName);
  return entry ? entry->portSettings : "";
}

// --- Shared state -------------------------------------------------------------------

std::mutex& VuvaPRNT::pluginLock() {
  static std::mutex lock;
  return lock;
}

namespace {
std::string& eventChannel() {
  static std::string channel;
  return channel;
}
}  // namespace

VuvaPRNT::Manager VuvaPRNT::printerManager() const {
  std::lock_guard guard(pluginLock());
  return printerManager_;
}

void VuvaPRNT::setPrinterManager(Manager manager) {
  {
    std::lock_guard guard(pluginLock());
    printerManager_.swap(manager);
  }
  // `manager` now holds the one replaced, let go of here.
}

std::string VuvaPRNT::eventCallbackId() {
  std::lock_guard guard(pluginLock());
  return eventChannel();
}

void VuvaPRNT::setEventCallbackId(std::string callbackId) {
  std::lock_guard guard(pluginLock());
  eventChannel() = std::move(callbackId);
}

std::filesystem::path VuvaPRNT::bundleRoot() const {
  {
    std::lock_guard guard(pluginLock());
    if (!bundleRoot_.empty()) return bundleRoot_;
  }
  return commandDelegatePointer() ? commandDelegate().bundleRoot() : std::filesystem::path();
}

void VuvaPRNT::setBundleRoot(std::filesystem::path root) {
  std::lock_guard guard(pluginLock());
  bundleRoot_ = std::move(root);
}

void VuvaPRNT::setPortRegistry(PortRegistry registry) {
  std::lock_guard guard(pluginLock());
  portRegistry_ = std::move(registry);
}

VuvaPRNT::PortRegistry VuvaPRNT::portRegistry() const {
  std::lock_guard guard(pluginLock());
  return portRegistry_;
}

std::shared_ptr<VuvaPRNT> VuvaPRNT::self() { return std::static_pointer_cast<VuvaPRNT>(shared_from_this()); }

}  // namespace bridge

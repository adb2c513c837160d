#pragma once
// What the test plugins that start emulated LAN printers share: loopback
// addresses of their own, one after the other, the printers kept by port
// name, and the actions "vacant" and the answer of "start".

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"
#include "tools/emulator/printer_emulator.h"

namespace e2e {

class EmulatorRig : public shell::Plugin {
 protected:
  // addressPrefix: "127.77.21." and the like; hosts count from 1.
  explicit EmulatorRig(std::string addressPrefix) : addressPrefix_(std::move(addressPrefix)) {}

  // Starts the printer and keeps it: answers {"portName": "TCP:<address>"},
  // or Error when it cannot listen. setUp runs on the started printer first.
  template <class SetUp>
  void startPrinter(const shell::InvokedCommand& command, const tools::EmulatorOptions& options, SetUp setUp) {
    auto printer = std::make_shared<tools::PrinterEmulator>(options);
    if (!printer->start()) {
      answer(command, shell::PluginResult::messageAsString(shell::CommandStatus::Error, printer->startError()));
      return;
    }
    setUp(*printer);
    const std::string portName = "TCP:" + options.address;
    {
      std::lock_guard guard(mutex_);
      printers_[portName] = std::move(printer);
    }
    answer(command,
           shell::PluginResult::messageAsDictionary(shell::CommandStatus::OK, nlohmann::json{{"portName", portName}}));
  }

  // The action "vacant": a port name at which nothing listens.
  void vacant(const shell::InvokedCommand& command) {
    answer(command, shell::PluginResult::messageAsString(shell::CommandStatus::OK, "TCP:" + nextAddress()));
  }

  // The printer of the port name in argument 0; null (and the Error answered)
  // when there is none.
  std::shared_ptr<tools::PrinterEmulator> printerOf(const shell::InvokedCommand& command) {
    const nlohmann::json& name = command.argumentAtIndex(0);
    {
      std::lock_guard guard(mutex_);
      const auto it = name.is_string() ? printers_.find(name.get<std::string>()) : printers_.end();
      if (it != printers_.end()) return it->second;
    }
    answer(command,
           shell::PluginResult::messageAsString(shell::CommandStatus::Error, "no such printer: " + name.dump()));
    return nullptr;
  }

  std::string nextAddress() {
    std::lock_guard guard(mutex_);
    return addressPrefix_ + std::to_string(++hosts_);
  }
  void answer(const shell::InvokedCommand& command, const shell::PluginResult& result) {
    commandDelegate().sendPluginResult(result, command.callbackId());
  }

 private:
  const std::string addressPrefix_;
  std::mutex mutex_;
  int hosts_ = 0;
  std::map<std::string, std::shared_ptr<tools::PrinterEmulator>> printers_;
};

}  // namespace e2e

#pragma once
// A scripted accessory backend for tests and benchmarks. It attaches and
// detaches accessories (each change posts its notification through the
// accessory manager), carries the emulated printer (tools::PrinterModel,
// one accessory link per session) over each session, injects link faults
// and keeps a transcript of every session: the bytes each way and the
// threads that opened and closed it. A printer that drops its link (its
// Bluetooth module was told to, or its close-after fault) detaches the
// accessory.
//
// Install it with EAAccessoryManager::setBackend; installing another backend
// (or null) detaches every accessory it attached.
//
// Time is the platform clock: the link's reply delays run on it, and a
// printer made with makePrinter() runs its own timing on it too, so tests on
// a TestClock wait for nothing in real time.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/accessory.h"
#include "platform/clock.h"
#include "tools/emulator/printer_model.h"

namespace tools {

// Faults of one accessory's link.
struct LinkFaults {
  bool stalled = false;           // the output stream shows no room; writes take nothing
  std::size_t maxWrite = 0;       // a write takes at most this many bytes (0: the link's room)
  platform::Duration replyDelay{0};  // replies become readable this long after they were sent
  bool splitReplies = false;      // a read gives at most one byte
  std::optional<std::size_t> dropAfterBytes;  // the link drops once this many bytes were taken in all
  bool silent = false;            // the printer's replies are lost
};

struct SessionTranscript {
  struct Chunk {
    bool fromHost;  // written by the host; else read by it
    EmulatorBytes bytes;
  };
  std::vector<Chunk> chunks;  // in order; consecutive chunks of one direction merged
  std::thread::id openedOn;
  std::thread::id closedOn;
  bool closed = false;

  EmulatorBytes written() const;
  EmulatorBytes read() const;
};

class AccessorySimulator final : public platform::AccessoryBackend,
                                 public std::enable_shared_from_this<AccessorySimulator> {
 public:
  // The room of a link: a write takes at most this many bytes.
  static constexpr std::size_t kLinkRoom = 64 * 1024;

  AccessorySimulator() = default;
  AccessorySimulator(const AccessorySimulator&) = delete;
  AccessorySimulator& operator=(const AccessorySimulator&) = delete;

  // Attaches an accessory whose sessions carry the printer.
  std::shared_ptr<platform::EAAccessory> attach(platform::AccessoryDescriptor descriptor,
                                                std::shared_ptr<PrinterModel> printer);
  void detach(const std::shared_ptr<platform::EAAccessory>& accessory);
  void setRefuseSessions(const std::shared_ptr<platform::EAAccessory>& accessory, bool refuse);
  void setFaults(const std::shared_ptr<platform::EAAccessory>& accessory, const LinkFaults& faults);
  // Bytes that come on the open session's link as they are, past the
  // printer and the silence fault (lost without a session).
  void sendRaw(const std::shared_ptr<platform::EAAccessory>& accessory, const EmulatorBytes& bytes);

  // Every session of the accessory so far, oldest first.
  std::vector<SessionTranscript> transcripts(const std::shared_ptr<platform::EAAccessory>& accessory) const;
  // The last session's transcript (empty when there was none).
  SessionTranscript lastTranscript(const std::shared_ptr<platform::EAAccessory>& accessory) const;
  // Off: transcripts keep no bytes (for long runs such as benchmarks).
  void setRecording(bool on);
  // Sessions of this simulator not yet closed.
  int openSessions() const;

  // A printer accessory of our maker offering the printer protocol.
  static platform::AccessoryDescriptor printerDescriptor(std::string name, std::string modelNumber,
                                                         std::string macAddress = {});
  // The RA-VezIder cash drawer unit: model number "ROZ10", a Vuva printer
  // with firmware 2.0.
  static platform::AccessoryDescriptor vezIderDescriptor(std::string name);
  static PrinterSettings vezIderSettings();
  // A printer on the platform clock in use now.
  static std::shared_ptr<PrinterModel> makePrinter(PrinterSettings settings = {});

  // AccessoryBackend
  void stop(platform::EAAccessoryManager& manager) override;
  std::unique_ptr<platform::AccessoryLink> openLink(const platform::EAAccessory& accessory,
                                                    const std::string& protocol) override;

 private:
  struct Entry;
  class Link;
  std::shared_ptr<Entry> find(const platform::EAAccessory* accessory) const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  bool recording_ = true;
};

}  // namespace tools

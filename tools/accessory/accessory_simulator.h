#pragma once
// A scripted accessory backend for tests and benchmarks. It attaches and
// detaches accessories (each change posts its notification through the
// accessory manager), carries a device (the emulated printer) over each
// session's link, injects link faults and keeps a transcript of every
// session: the bytes each way and the threads that opened and closed it.
//
// Install it with EAAccessoryManager::setBackend; installing another backend
// (or null) detaches every accessory it attached.
//
// Time is the platform clock: reply delays and the devices' own timing run
// on a TestClock in tests, with no real waiting.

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
#include "tools/emulator/printer_emulator.h"

namespace tools {

// The far end of a simulated link: bytes in, replies out. Calls come one at
// a time.
class AccessoryDevice {
 public:
  virtual ~AccessoryDevice() = default;
  // Bytes from the host that arrived at `now`; the device appends what it
  // sends back to `replies`.
  virtual void receive(const std::uint8_t* bytes, std::size_t length, platform::TimePoint now,
                       EmulatorBytes& replies) = 0;
  // True once the device has ended the link itself (its Bluetooth module was
  // told to drop it); the simulator then detaches the accessory.
  virtual bool dropsLink() const { return false; }
  // A new session starts.
  virtual void sessionOpened() {}
};

// Faults of one accessory's link.
struct LinkFaults {
  bool stalled = false;           // the output stream shows no room; writes take nothing
  std::size_t maxWrite = 0;       // a write takes at most this many bytes (0: the link's room)
  platform::Duration replyDelay{0};  // replies become readable this long after they were sent
  bool splitReplies = false;      // a read gives at most one byte
  std::optional<std::size_t> dropAfterBytes;  // the link drops once this many bytes were taken in all
  bool silent = false;            // the device's replies are lost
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

  // Attaches an accessory whose sessions carry the device.
  std::shared_ptr<platform::EAAccessory> attach(platform::AccessoryDescriptor descriptor,
                                                std::shared_ptr<AccessoryDevice> device);
  void detach(const std::shared_ptr<platform::EAAccessory>& accessory);
  void setRefuseSessions(const std::shared_ptr<platform::EAAccessory>& accessory, bool refuse);
  void setFaults(const std::shared_ptr<platform::EAAccessory>& accessory, const LinkFaults& faults);
  // Bytes the device sends unasked on the open session (lost without one).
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

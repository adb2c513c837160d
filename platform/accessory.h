#pragma once
// Accessories: printers reached over a Bluetooth or USB link as an accessory
// session.
//
// The accessory manager keeps the list of connected accessories. Where they
// come from is up to an AccessoryBackend: the default NullAccessoryBackend
// has none, the USB backend reads the kernel's printer-class devices, and the
// tests' simulator attaches scripted printers. A backend reports each
// accessory that comes and goes through attach() and detach(); the manager
// then posts EAAccessoryDidConnectNotification or
// EAAccessoryDidDisconnectNotification on the main queue, through the default
// notification centre, with the accessory under EAAccessoryKey, while anyone
// is registered for them. Registration is counted: every
// registerForLocalNotifications needs its own unregisterForLocalNotifications.
//
// A session on an accessory (EASession) carries bytes over the accessory's
// link through an input and an output stream. Only one session per accessory
// is open at a time; a second one is refused, and so is a session on a
// protocol the accessory does not offer or on an accessory that is gone.
//
// The streams never block and move data whether or not the run loop they are
// scheduled on runs: a caller polls hasSpaceAvailable and hasBytesAvailable,
// waiting between polls in its run loop or by sleeping. Scheduling and the
// delegate are kept for callers that expect them; the streams deliver no
// events. Once the accessory is gone, reads and writes give -1.
//
// Everything here may be used from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/run_loop.h"

namespace platform {

// The protocol our printers offer on their accessory link.
inline constexpr char kPrinterAccessoryProtocol[] = "org.posnative.protocol.printer";

inline constexpr char EAAccessoryDidConnectNotification[] = "EAAccessoryDidConnectNotification";
inline constexpr char EAAccessoryDidDisconnectNotification[] = "EAAccessoryDidDisconnectNotification";
// The userInfo key of the accessory (a std::shared_ptr<EAAccessory>).
inline constexpr char EAAccessoryKey[] = "EAAccessoryKey";

// The only run loop mode there is.
inline constexpr char kDefaultRunLoopMode[] = "kDefaultRunLoopMode";

class AccessoryBackend;
class EAAccessoryManager;
class EASession;
struct SessionLink;

// What a backend knows of an accessory when it attaches it.
struct AccessoryDescriptor {
  std::string name;
  std::string manufacturer;
  std::string modelNumber;
  std::string serialNumber;
  std::string firmwareRevision;
  std::string hardwareRevision;
  // A Bluetooth accessory's address ("00:11:22:33:44:55"); empty for USB.
  std::string macAddress;
  std::vector<std::string> protocolStrings;
};

class EAAccessory {
 public:
  EAAccessory(const EAAccessory&) = delete;
  EAAccessory& operator=(const EAAccessory&) = delete;

  const std::string& name() const { return descriptor_.name; }
  const std::string& manufacturer() const { return descriptor_.manufacturer; }
  const std::string& modelNumber() const { return descriptor_.modelNumber; }
  const std::string& serialNumber() const { return descriptor_.serialNumber; }
  const std::string& firmwareRevision() const { return descriptor_.firmwareRevision; }
  const std::string& hardwareRevision() const { return descriptor_.hardwareRevision; }
  const std::vector<std::string>& protocolStrings() const { return descriptor_.protocolStrings; }
  // Unique among the accessories of this process run; never 0.
  std::uint64_t connectionID() const { return connectionID_; }
  // False from the moment the accessory is detached.
  bool isConnected() const { return connected_.load(std::memory_order_acquire); }
  // A text of "key: value" lines: connectionID, name, manufacturer,
  // modelNumber, serialNumber, firmwareRevision, hardwareRevision, the
  // macAddress of a Bluetooth accessory and the protocols.
  std::string description() const;

  // The backend that carries the accessory's sessions.
  std::shared_ptr<AccessoryBackend> backend() const { return backend_.lock(); }

 private:
  friend class EAAccessoryManager;
  friend class EASession;
  EAAccessory(AccessoryDescriptor descriptor, std::uint64_t connectionID, std::weak_ptr<AccessoryBackend> backend);

  const AccessoryDescriptor descriptor_;
  const std::uint64_t connectionID_;
  const std::weak_ptr<AccessoryBackend> backend_;
  std::atomic<bool> connected_{true};
  // The open session's link, so that a detach ends it.
  std::mutex sessionMutex_;
  std::weak_ptr<SessionLink> session_;
};

// The byte link under one session, as a backend provides it. Calls come from
// any thread, one at a time per link, and never block.
class AccessoryLink {
 public:
  virtual ~AccessoryLink() = default;
  // Bytes taken (0 when there is no room now), -1 when the link is broken.
  virtual long write(const std::uint8_t* bytes, std::size_t length) = 0;
  // Bytes read (0 when none are there now), -1 when the link is broken.
  virtual long read(std::uint8_t* buffer, std::size_t length) = 0;
  virtual bool hasSpaceAvailable() = 0;
  virtual bool hasBytesAvailable() = 0;
  // The session has ended; no call follows.
  virtual void close() = 0;
};

// Where accessories come from.
class AccessoryBackend {
 public:
  virtual ~AccessoryBackend() = default;
  // Installed in the manager: from now on the backend attaches and detaches
  // its accessories (from any thread).
  virtual void start(EAAccessoryManager& manager) { (void)manager; }
  // Replaced by another backend: it stops reporting and detaches what it
  // attached before returning.
  virtual void stop(EAAccessoryManager& manager) { (void)manager; }
  // A link for a session on one of the backend's accessories, or null when
  // the accessory refuses it.
  virtual std::unique_ptr<AccessoryLink> openLink(const EAAccessory& accessory, const std::string& protocol) = 0;
};

// No accessories, no sessions.
class NullAccessoryBackend final : public AccessoryBackend {
 public:
  std::unique_ptr<AccessoryLink> openLink(const EAAccessory&, const std::string&) override { return nullptr; }
};

class EAAccessoryManager {
 public:
  static EAAccessoryManager& sharedAccessoryManager();

  EAAccessoryManager(const EAAccessoryManager&) = delete;
  EAAccessoryManager& operator=(const EAAccessoryManager&) = delete;

  // The accessories connected now, in the order they were attached. A copy:
  // later changes do not touch it.
  std::vector<std::shared_ptr<EAAccessory>> connectedAccessories() const;

  void registerForLocalNotifications();
  // Undoes one registration; more unregisters than registers are ignored.
  void unregisterForLocalNotifications();
  bool isRegisteredForLocalNotifications() const;

  // Installs the backend (null: a NullAccessoryBackend): the old one is
  // stopped first. Returns the old one.
  std::shared_ptr<AccessoryBackend> setBackend(std::shared_ptr<AccessoryBackend> backend);
  std::shared_ptr<AccessoryBackend> backend() const;

  // For backends (and tests): an accessory has come. Its sessions are made
  // by owner. Posts the connect notification.
  std::shared_ptr<EAAccessory> attach(const std::shared_ptr<AccessoryBackend>& owner, AccessoryDescriptor descriptor);
  // The accessory has gone: it reports not connected, its session's streams
  // fail from now on, and the disconnect notification is posted. Detaching
  // an accessory that is not attached does nothing.
  void detach(const std::shared_ptr<EAAccessory>& accessory);

 private:
  EAAccessoryManager();
  void postChange(const char* name, const std::shared_ptr<EAAccessory>& accessory);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EAAccessory>> connected_;
  std::shared_ptr<AccessoryBackend> backend_;
  int registrations_ = 0;
  std::uint64_t nextConnectionID_ = 1;
};

enum class StreamStatus { NotOpen, Open, Closed, Error };

class Stream;
// Kept for callers that set one; the streams call no delegate operation.
class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
};

// What the two streams of a session share.
class Stream {
 public:
  virtual ~Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void setDelegate(std::weak_ptr<StreamDelegate> delegate);
  std::shared_ptr<StreamDelegate> delegate() const;
  void scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& forMode);
  void removeFromRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& forMode);
  // The run loop the stream is scheduled on, or null.
  std::shared_ptr<RunLoop> scheduledRunLoop() const;
  void open();
  void close();
  StreamStatus streamStatus() const;

 protected:
  explicit Stream(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}
  // The link when the stream is open and the accessory is still there.
  bool usable() const;

  std::shared_ptr<SessionLink> link_;

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<StreamDelegate> delegate_;
  std::weak_ptr<RunLoop> runLoop_;
  std::atomic<StreamStatus> status_{StreamStatus::NotOpen};
};

class OutputStream final : public Stream {
 public:
  explicit OutputStream(std::shared_ptr<SessionLink> link) : Stream(std::move(link)) {}
  bool hasSpaceAvailable() const;
  // Bytes taken (possibly fewer than maxLength, 0 without room), -1 when the
  // stream is not open or the accessory is gone. The bytes are handed to the
  // link as they are, without a copy.
  long write(const std::uint8_t* buffer, std::size_t maxLength);
};

class InputStream final : public Stream {
 public:
  explicit InputStream(std::shared_ptr<SessionLink> link) : Stream(std::move(link)) {}
  bool hasBytesAvailable() const;
  // Bytes read (0 when none are there), -1 when the stream is not open or the
  // accessory is gone.
  long read(std::uint8_t* buffer, std::size_t maxLength);
};

class EASession {
 public:
  // An open session on the accessory for the protocol, or null when the
  // accessory is gone, does not offer the protocol, already has a session,
  // or refuses one.
  static std::unique_ptr<EASession> initWithAccessory(const std::shared_ptr<EAAccessory>& accessory,
                                                      const std::string& forProtocol);
  // Ends the session: the link is closed and the accessory can take a new
  // session.
  ~EASession();
  EASession(const EASession&) = delete;
  EASession& operator=(const EASession&) = delete;

  const std::shared_ptr<EAAccessory>& accessory() const { return accessory_; }
  const std::string& protocolString() const { return protocol_; }
  InputStream& inputStream() { return *input_; }
  OutputStream& outputStream() { return *output_; }

 private:
  EASession(std::shared_ptr<EAAccessory> accessory, std::string protocol, std::shared_ptr<SessionLink> link);

  std::shared_ptr<EAAccessory> accessory_;
  std::string protocol_;
  std::shared_ptr<SessionLink> link_;
  std::unique_ptr<InputStream> input_;
  std::unique_ptr<OutputStream> output_;
};

}  // namespace platform

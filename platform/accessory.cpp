/*
 * Keeps the list of attached accessories and opens sessions that carry bytes to and from them. A
 * backend reports devices through attach and detach, which update the list and, while somebody is
 * registered, post a notification on the main queue. EASession::initWithAccessory asks the
 * accessory's backend for a link and wraps it in a SessionLink, which the session's input and
 * output streams share. A detach or a failed read or write marks that link broken, and from then
 * on both streams refuse to work. Destroying the session closes the link and frees the accessory
 * for another one.
 */
#include "platform/accessory.h"

#include <algorithm>
#include <any>
#include <map>
#include <sstream>

#include "platform/dispatch.h"
#include "platform/notification_center.h"

namespace platform {

// The link of one session, shared by its two streams and watched by the
// accessory so that a detach breaks it. The mutex keeps the backend's link
// to one call at a time.
struct SessionLink {
  explicit SessionLink(std::unique_ptr<AccessoryLink> l) : link(std::move(l)) {}

  std::mutex mutex;
  std::unique_ptr<AccessoryLink> link;  // null once closed
  // Set without the mutex, so that a backend may detach its accessory from
  // inside one of its link's calls.
  std::atomic<bool> broken{false};

  // Leaves the link object in place: a call already inside the backend runs to its end, and later
  // stream calls fail on the flag.
  void breakLink() { broken = true; }
  void close() {
    std::unique_ptr<AccessoryLink> closing;
    {
      // Taking the mutex waits for a read or write in progress. The backend's close then runs
      // without it, so a stream call made meanwhile finds no link and fails at once instead of
      // waiting. A second close finds null and does nothing.
      std::lock_guard<std::mutex> g(mutex);
      closing = std::move(link);
      broken = true;
    }
    if (closing) closing->close();
  }
};

// ---------------------------------------------------------------------------
// EAAccessory

EAAccessory::EAAccessory(AccessoryDescriptor descriptor, std::uint64_t connectionID,
                         std::weak_ptr<AccessoryBackend> backend)
    : descriptor_(std::move(descriptor)), connectionID_(connectionID), backend_(std::move(backend)) {}

std::string EAAccessory::description() const {
  std::ostringstream out;
  out << "<EAAccessory> {\n"
      << "  connected: " << (isConnected() ? "YES" : "NO") << "\n"
      << "  connectionID: " << connectionID_ << "\n"
      << "  name: " << descriptor_.name << "\n"
      << "  manufacturer: " << descriptor_.manufacturer << "\n"
      << "  modelNumber: " << descriptor_.modelNumber << "\n"
      << "  serialNumber: " << descriptor_.serialNumber << "\n"
      << "  firmwareRevision: " << descriptor_.firmwareRevision << "\n"
      << "  hardwareRevision: " << descriptor_.hardwareRevision << "\n";
  if (!descriptor_.macAddress.empty()) out << "  macAddress: " << descriptor_.macAddress << "\n";
  out << "  protocols: (";
  for (std::size_t i = 0; i < descriptor_.protocolStrings.size(); ++i) {
    out << (i ? ", " : "") << descriptor_.protocolStrings[i];
  }
  out << ")\n}";
  return out.str();
}

// ---------------------------------------------------------------------------
// EAAccessoryManager

EAAccessoryManager::EAAccessoryManager() : backend_(std::make_shared<NullAccessoryBackend>()) {}

EAAccessoryManager& EAAccessoryManager::sharedAccessoryManager() {
  // Never destroyed: backends and late notifications may still reach it
  // while the process ends.
  static auto* manager = new EAAccessoryManager;
  return *manager;
}

std::vector<std::shared_ptr<EAAccessory>> EAAccessoryManager::connectedAccessories() const {
  std::lock_guard<std::mutex> g(mutex_);
  return connected_;
}

void EAAccessoryManager::registerForLocalNotifications() {
  std::lock_guard<std::mutex> g(mutex_);
  // Registrations are counted: after two registrations and one unregistration, changes are still
  // posted. An unregistration too many is ignored, so the count never goes below zero.
  ++registrations_;
}

void EAAccessoryManager::unregisterForLocalNotifications() {
  std::lock_guard<std::mutex> g(mutex_);
  if (registrations_ > 0) --registrations_;
}

bool EAAccessoryManager::isRegisteredForLocalNotifications() const {
  std::lock_guard<std::mutex> g(mutex_);
  return registrations_ > 0;
}

std::shared_ptr<AccessoryBackend> EAAccessoryManager::setBackend(std::shared_ptr<AccessoryBackend> backend) {
  // A null backend becomes a NullAccessoryBackend, so start below has an object to run on.
  if (!backend) backend = std::make_shared<NullAccessoryBackend>();
  std::shared_ptr<AccessoryBackend> old;
  {
    std::lock_guard<std::mutex> g(mutex_);
    old = backend_;
    backend_ = backend;
  }
  // Outside the lock: both call back into attach and detach.
  if (old) old->stop(*this);
  backend->start(*this);
  return old;
}

std::shared_ptr<AccessoryBackend> EAAccessoryManager::backend() const {
  std::lock_guard<std::mutex> g(mutex_);
  return backend_;
}

std::shared_ptr<EAAccessory> EAAccessoryManager::attach(const std::shared_ptr<AccessoryBackend>& owner,
                                                        AccessoryDescriptor descriptor) {
  std::shared_ptr<EAAccessory> accessory;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // The id is drawn and the accessory listed under one lock, so ids are distinct and the list
    // stays in id order. The accessory holds its backend weakly and does not keep it alive.
    accessory.reset(new EAAccessory(std::move(descriptor), nextConnectionID_++, owner));
    connected_.push_back(accessory);
  }
  postChange(EAAccessoryDidConnectNotification, accessory);
  return accessory;
}

void EAAccessoryManager::detach(const std::shared_ptr<EAAccessory>& accessory) {
  if (!accessory) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = std::find(connected_.begin(), connected_.end(), accessory);
    // An accessory that is no longer listed was detached before; returning here keeps its
    // disconnect to a single notification.
    if (it == connected_.end()) return;
    connected_.erase(it);
  }
  // Cleared before the session is looked up. An initWithAccessory that has not stored its session
  // by then sees the flag in its last check and breaks the link itself.
  accessory->connected_.store(false, std::memory_order_release);
  std::shared_ptr<SessionLink> session;
  {
    std::lock_guard<std::mutex> g(accessory->sessionMutex_);
    session = accessory->session_.lock();
  }
  if (session) session->breakLink();
  postChange(EAAccessoryDidDisconnectNotification, accessory);
}

void EAAccessoryManager::postChange(const char* name, const std::shared_ptr<EAAccessory>& accessory) {
  // Registration is tested when the change happens, not on delivery: a notification already queued
  // is still posted after the last unregistration.
  if (!isRegisteredForLocalNotifications()) return;
  Notification n;
  n.name = name;
  n.object = this;
  n.userInfo[EAAccessoryKey] = accessory;
  DispatchQueue::main()->async([n = std::move(n)] { NotificationCenter::defaultCenter().post(n); });
}

// ---------------------------------------------------------------------------
// Streams

void Stream::setDelegate(std::weak_ptr<StreamDelegate> delegate) {
  std::lock_guard<std::mutex> g(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<StreamDelegate> Stream::delegate() const {
  std::lock_guard<std::mutex> g(mutex_);
  return delegate_.lock();
}

void Stream::scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& forMode) {
  (void)forMode;
  std::lock_guard<std::mutex> g(mutex_);
  runLoop_ = runLoop;
}

void Stream::removeFromRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& forMode) {
  (void)forMode;
  std::lock_guard<std::mutex> g(mutex_);
  // A stream since scheduled on another run loop keeps that one.
  if (runLoop_.lock() == runLoop) runLoop_.reset();
}

std::shared_ptr<RunLoop> Stream::scheduledRunLoop() const {
  std::lock_guard<std::mutex> g(mutex_);
  return runLoop_.lock();
}

void Stream::open() {
  StreamStatus expected = StreamStatus::NotOpen;
  // Only a stream that was never opened changes state, so a closed stream cannot be opened again.
  status_.compare_exchange_strong(expected, StreamStatus::Open);
}

// Marks this stream alone; the shared link stays open for the other stream until the session
// closes it.
void Stream::close() { status_.store(StreamStatus::Closed); }

StreamStatus Stream::streamStatus() const {
  const StreamStatus s = status_.load();
  // Error is worked out from the link and never stored, so a stream that is closed or not yet open
  // reports that state even when the link is broken.
  if (s == StreamStatus::Open && link_->broken) return StreamStatus::Error;
  return s;
}

bool Stream::usable() const { return status_.load() == StreamStatus::Open; }

bool OutputStream::hasSpaceAvailable() const {
  if (!usable()) return false;
  std::lock_guard<std::mutex> g(link_->mutex);
  return !link_->broken && link_->link && link_->link->hasSpaceAvailable();
}

long OutputStream::write(const std::uint8_t* buffer, std::size_t maxLength) {
  if (!usable()) return -1;
  std::lock_guard<std::mutex> g(link_->mutex);
  // Tested again under the mutex, because usable() looks only at the stream's own state and the
  // link may have been closed or broken since.
  if (link_->broken || !link_->link) return -1;
  if (maxLength == 0) return 0;
  const long n = link_->link->write(buffer, maxLength);
  // A failed write ends the session's reading too. If the backend returns -5, the caller gets -1,
  // both open streams report Error and the next read returns -1. A result of 0 leaves the link
  // working.
  if (n < 0) link_->broken = true;
  return n < 0 ? -1 : n;
}

bool InputStream::hasBytesAvailable() const {
  if (!usable()) return false;
  std::lock_guard<std::mutex> g(link_->mutex);
  return !link_->broken && link_->link && link_->link->hasBytesAvailable();
}

long InputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
  if (!usable()) return -1;
  std::lock_guard<std::mutex> g(link_->mutex);
  if (link_->broken || !link_->link) return -1;
  // An empty read is answered without the backend, but only after the link checks, so it gives 0
  // on a working link and -1 on a broken one.
  if (maxLength == 0) return 0;
  const long n = link_->link->read(buffer, maxLength);
  if (n < 0) link_->broken = true;
  return n < 0 ? -1 : n;
}

// ---------------------------------------------------------------------------
// EASession

std::unique_ptr<EASession> EASession::initWithAccessory(const std::shared_ptr<EAAccessory>& accessory,
                                                        const std::string& forProtocol) {
  // Null is the answer to every refusal: accessory missing or detached, protocol not offered,
  // backend gone, session already alive, or link not opened.
  if (!accessory || !accessory->isConnected()) return nullptr;
  const auto& protocols = accessory->protocolStrings();
  if (std::find(protocols.begin(), protocols.end(), forProtocol) == protocols.end()) return nullptr;
  auto backend = accessory->backend();
  if (!backend) return nullptr;

  // Held from the test for a living session until the new one is stored, so two callers cannot
  // both open a link to the same accessory.
  std::unique_lock<std::mutex> claim(accessory->sessionMutex_);
  if (!accessory->session_.expired()) return nullptr;
  auto link = backend->openLink(*accessory, forProtocol);
  if (!link) return nullptr;
  auto shared = std::make_shared<SessionLink>(std::move(link));
  accessory->session_ = shared;
  claim.unlock();
  // A detach that came while the link was being opened.
  if (!accessory->isConnected()) shared->breakLink();
  return std::unique_ptr<EASession>(new EASession(accessory, forProtocol, std::move(shared)));
}

// The streams are built from the member link_, as the parameter has been moved from by then; link_
// must therefore stay declared ahead of both streams in the class.
EASession::EASession(std::shared_ptr<EAAccessory> accessory, std::string protocol, std::shared_ptr<SessionLink> link)
    : accessory_(std::move(accessory)),
      protocol_(std::move(protocol)),
      link_(std::move(link)),
      input_(std::make_unique<InputStream>(link_)),
      output_(std::make_unique<OutputStream>(link_)) {}

EASession::~EASession() {
  input_->close();
  output_->close();
  link_->close();
  std::lock_guard<std::mutex> g(accessory_->sessionMutex_);
  // Done after the link is closed: until then link_ keeps the weak reference alive, and
  // initWithAccessory refuses a new session while the old link is still open.
  if (accessory_->session_.lock() == link_) accessory_->session_.reset();
}

}  // namespace platform

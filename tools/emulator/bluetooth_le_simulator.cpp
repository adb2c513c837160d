/*
 * Plays a Bluetooth LE adapter and its peripherals in memory, for centrals opened through
 * openCentral. A central's requests pass through its Link to the simulator, which takes mutex_,
 * writes transcript lines and answers by calling the central's events before the request returns.
 * Those events run with mutex_ held, so a handler must not call straight back into the simulator.
 * Serial devices are the opposite: they are linked, fed and unlinked only after the lock is
 * released, because their answers come back through fromDevice, which locks again. A session
 * number per peripheral keeps bytes of an ended connection out of the next one.
 */
#include "tools/emulator/bluetooth_le_simulator.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tools {

using platform::CBError;
using platform::CBErrorCode;
using platform::CBErrorRef;
using platform::CBManagerState;
using platform::CBUUID;

namespace {

std::string codeText(const CBErrorRef& error) { return error ? std::to_string(error->code) : "none"; }

// No filter lets everything through, while an empty list lets nothing through. Comparing as CBUUID
// rather than as text leaves the notion of equality to that type.
bool wanted(const std::optional<std::vector<CBUUID>>& filter, const std::string& uuid) {
  if (!filter) return true;
  const CBUUID u = CBUUID::UUIDWithString(uuid);
  return std::find(filter->begin(), filter->end(), u) != filter->end();
}

CBError linkLost() { return CBError::make(CBErrorCode::ConnectionTimeout, "The link was lost."); }
CBError notConnected() { return CBError::make(CBErrorCode::NotConnected, "The peripheral is not connected."); }

}  // namespace

// Shared by the Link, the list of centrals, the peripheral it holds and the held-back
// confirmations, so it outlives its removal from the list.
struct BluetoothLESimulator::Central {
  int number = 0;
  std::weak_ptr<platform::BluetoothLECentralEvents> events;
  bool open = true;
  bool scanning = false;
  bool duplicates = false;
  std::optional<std::vector<CBUUID>> filter;

  // Null once the central is closed or its event receiver is gone. Senders test this, so events
  // for a departed central are simply dropped.
  std::shared_ptr<platform::BluetoothLECentralEvents> to() const { return open ? events.lock() : nullptr; }
};

// One simulated device with its connection state. A set central with connected false means a
// connection attempt that hangs; both unset means free.
struct BluetoothLESimulator::Peripheral {
  std::string identifier;
  SimulatedPeripheral setup;
  PeripheralFaults faults;
  // Position in the scripted rssi values; it keeps growing past their end, where advertiseTo holds
  // the last value.
  std::size_t rssiIndex = 0;
  std::shared_ptr<Central> central;  // connected or connecting through it
  bool connected = false;
  // Raised on connecting and again on disconnecting, so a sender made for one connection no longer
  // matches after it ends.
  std::uint64_t session = 0;
  std::set<std::string> notifying;
  // Serial bytes taken over all connections, not reset on disconnect; the dropAfterBytes fault is
  // measured against it.
  std::size_t written = 0;
  SimBytes serial;
  // Confirmations held back by the Late fault, each with the central that wrote, until
  // releaseLateConfirmations sends them.
  std::vector<std::pair<std::shared_ptr<Central>, std::string>> late;

  std::string serviceHandle(std::size_t i) const { return "svc" + std::to_string(i); }
  // Handles come from positions, so the second characteristic of the first service is
  // "svc0/char1". Reordering the services would change what a handle held by a central points to.
  std::string characteristicHandle(std::size_t i, std::size_t j) const {
    return serviceHandle(i) + "/char" + std::to_string(j);
  }
  // Rebuilds each handle and compares, rather than parsing the text, so a malformed handle just
  // gives null. The pointer leads into setup and is good only while its services stay unchanged.
  const SimulatedCharacteristic* characteristic(const std::string& handle) const {
    for (std::size_t i = 0; i < setup.services.size(); ++i) {
      for (std::size_t j = 0; j < setup.services[i].characteristics.size(); ++j) {
        if (characteristicHandle(i, j) == handle) return &setup.services[i].characteristics[j];
      }
    }
    return nullptr;
  }
  // The first SerialOut characteristic in service order wins; without one the device's bytes have
  // no way to the central.
  std::optional<std::string> serialOut() const {
    for (std::size_t i = 0; i < setup.services.size(); ++i) {
      for (std::size_t j = 0; j < setup.services[i].characteristics.size(); ++j) {
        if (setup.services[i].characteristics[j].role == SimulatedCharacteristic::Role::SerialOut) {
          return characteristicHandle(i, j);
        }
      }
    }
    return std::nullopt;
  }
  bool connectedTo(const Central& c) const { return connected && central.get() == &c; }
};

// One central's requests, forwarded to the simulator.
// Holds the simulator weakly, so that a link let go of inside an event never
// destroys the simulator under its own lock; once the simulator is gone the
// requests do nothing.
class BluetoothLESimulator::Link final : public platform::BluetoothLECentralLink {
 public:
  Link(std::weak_ptr<BluetoothLESimulator> sim, std::shared_ptr<Central> central)
      : sim_(std::move(sim)), central_(std::move(central)) {}
  CBManagerState state() override {
    auto s = sim_.lock();
    // With the simulator gone there is no adapter to ask, so the central sees Unsupported.
    return s ? s->state() : CBManagerState::Unsupported;
  }
  void scan(const std::optional<std::vector<CBUUID>>& services, bool duplicates) override {
    if (auto s = sim_.lock()) s->scan(*central_, services, duplicates);
  }
  void stopScan() override {
    if (auto s = sim_.lock()) s->stopScan(*central_);
  }
  std::optional<platform::PeripheralRecord> retrieve(const std::string& identifier) override {
    auto s = sim_.lock();
    return s ? s->retrieve(identifier) : std::nullopt;
  }
  void connect(const std::string& p) override {
    if (auto s = sim_.lock()) s->connect(*central_, p);
  }
  void cancelConnection(const std::string& p) override {
    if (auto s = sim_.lock()) s->cancel(*central_, p);
  }
  void discoverServices(const std::string& p, const std::optional<std::vector<CBUUID>>& uuids) override {
    if (auto s = sim_.lock()) s->discoverServices(*central_, p, uuids);
  }
  void discoverCharacteristics(const std::string& p, const std::string& service,
                               const std::optional<std::vector<CBUUID>>& uuids) override {
    if (auto s = sim_.lock()) s->discoverCharacteristics(*central_, p, service, uuids);
  }
  void setNotifyValue(const std::string& p, const std::string& characteristic, bool enabled) override {
    if (auto s = sim_.lock()) s->setNotify(*central_, p, characteristic, enabled);
  }
  void writeValue(const std::string& p, const std::string& characteristic, const platform::CBBytes& value,
                  platform::CBCharacteristicWriteType type) override {
    if (auto s = sim_.lock()) s->write(*central_, p, characteristic, value, type);
  }
  void close() override {
    if (auto s = sim_.lock()) s->closeCentral(*central_);
  }

 private:
  const std::weak_ptr<BluetoothLESimulator> sim_;
  const std::shared_ptr<Central> central_;
};

BluetoothLESimulator::BluetoothLESimulator() = default;

// Ownership by shared_ptr is required from the start, since openCentral and connect take weak and
// shared pointers from the object itself.
std::shared_ptr<BluetoothLESimulator> BluetoothLESimulator::create() {
  return std::shared_ptr<BluetoothLESimulator>(new BluetoothLESimulator());
}

BluetoothLESimulator::~BluetoothLESimulator() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Set under the lock so the scheduler cannot miss it between testing its condition and going
    // to sleep. The lock must be released before the join, because the thread needs it to leave
    // its loop.
    stopping_ = true;
  }
  scheduleChanged_.notify_all();
  if (schedulerThread_.joinable()) schedulerThread_.join();
}

namespace {
constexpr char kDongleService[] = "4F37D906-3F43-440C-98E0-9E709971CADF";
}  // namespace

// The address follows two FF bytes in the manufacturer data, so a 6-byte address makes 8 bytes.
// The peripheral has no name and is told apart by this data alone.
SimulatedPeripheral BluetoothLESimulator::dongleWithMAC(const SimBytes& mac, std::vector<long> rssi) {
  SimulatedPeripheral p;
  SimBytes data = {0xFF, 0xFF};
  data.insert(data.end(), mac.begin(), mac.end());
  p.manufacturerData = std::move(data);
  p.serviceUUIDs = {kDongleService};
  p.rssi = std::move(rssi);
  return p;
}

// Recognised by its name; its manufacturer data is two fixed bytes and carries no address.
SimulatedPeripheral BluetoothLESimulator::dongleNamed(std::string name, std::vector<long> rssi) {
  SimulatedPeripheral p;
  p.name = std::move(name);
  p.manufacturerData = SimBytes{0x59, 0x00};
  p.serviceUUIDs = {kDongleService};
  p.rssi = std::move(rssi);
  return p;
}

SimulatedService BluetoothLESimulator::printerSerialService() {
  return SimulatedService{"49535343-FE7D-4AE5-8FA9-9FAFD205E455",
                          {{"49535343-8841-43F4-A8D4-ECBE34729BB3", SimulatedCharacteristic::Role::SerialIn},
                           {"49535343-1E4D-4BD9-BA61-23C647249616", SimulatedCharacteristic::Role::SerialOut}}};
}

// Call with mutex_ held. With recording off nothing is added and waiters are not woken, so
// waitForLine cannot see later events.
void BluetoothLESimulator::note(std::string line) {
  if (!recording_) return;
  transcript_.push_back(std::move(line));
  changed_.notify_all();
}

void BluetoothLESimulator::setRecording(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  // Also governs whether serialBytes grows; what was recorded before switching off is kept.
  recording_ = on;
}

BluetoothLESimulator::Peripheral* BluetoothLESimulator::find(const std::string& identifier) {
  for (auto& p : peripherals_) {
    if (p->identifier == identifier) return p.get();
  }
  return nullptr;
}

const BluetoothLESimulator::Peripheral* BluetoothLESimulator::find(const std::string& identifier) const {
  return const_cast<BluetoothLESimulator*>(this)->find(identifier);
}

std::unique_ptr<platform::BluetoothLECentralLink> BluetoothLESimulator::openCentral(
    std::weak_ptr<platform::BluetoothLECentralEvents> events) {
  auto c = std::make_shared<Central>();
  c->events = std::move(events);
  {
    std::lock_guard<std::mutex> g(mutex_);
    c->number = static_cast<int>(centrals_.size()) + 1;
    // Going above the numbers still open avoids a clash after a close: with 1 closed and 2 and 3
    // open, the size alone gives 3, and this raises it to 4. The number of a closed highest
    // central can be used again.
    for (const auto& other : centrals_) c->number = std::max(c->number, other->number + 1);
    centrals_.push_back(c);
    note("central " + std::to_string(c->number) + " open");
  }
  return std::make_unique<Link>(weak_from_this(), c);
}

// Frees the peripherals this central holds without sending it disconnected events; the transcript
// gets just the close line. A second close does nothing.
void BluetoothLESimulator::closeCentral(Central& c) {
  std::vector<std::shared_ptr<SerialDevice>> unlink;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (!c.open) return;
    note("central " + std::to_string(c.number) + " close");
    for (auto& p : peripherals_) {
      if (p->central.get() == &c) {
        p->connected = false;
        p->central.reset();
        p->notifying.clear();
        ++p->session;
        if (p->setup.device) unlink.push_back(p->setup.device);
      }
    }
    // From here to() gives null, so confirmations still held back for this central go nowhere.
    c.open = false;
    c.scanning = false;
    // The reference c stays valid after the erase, because the Link that made the call holds its
    // own shared_ptr.
    centrals_.erase(std::remove_if(centrals_.begin(), centrals_.end(), [&](auto& x) { return x.get() == &c; }),
                    centrals_.end());
  }
  for (auto& d : unlink) d->unlink();
}

// --- The adapter --------------------------------------------------------------

CBManagerState BluetoothLESimulator::state() const {
  std::lock_guard<std::mutex> g(mutex_);
  return state_;
}

bool BluetoothLESimulator::stateChangeDue() const {
  std::lock_guard<std::mutex> g(mutex_);
  // applying_ covers the moment when a change has left the schedule but setState has not finished;
  // without it this would briefly report that nothing is due.
  return applying_ || (!schedule_.empty() && schedule_.front().first <= platform::now());
}

void BluetoothLESimulator::setState(CBManagerState state) {
  std::vector<std::shared_ptr<SerialDevice>> unlink;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Applied before the disconnects, so a central hears that the adapter changed state before it
    // hears that its peripheral is gone.
    applyState(state);
    if (state != CBManagerState::PoweredOn) {
      for (auto& p : peripherals_) {
        if (p->central && p->setup.device) unlink.push_back(p->setup.device);
        // Hanging connection attempts end here too, since they also have a central set.
        if (p->central) disconnectLocked(*p, CBError::make(CBErrorCode::Failed, "Bluetooth is off."));
      }
    }
  }
  for (auto& d : unlink) d->unlink();
}

// Needs mutex_ held. Centrals are told even when the state is the same as before.
void BluetoothLESimulator::applyState(CBManagerState state) {
  state_ = state;
  note("state " + std::to_string(static_cast<long>(state)));
  for (auto& c : centrals_) {
    // Scans do not resume when power returns; the central has to ask again.
    if (state != CBManagerState::PoweredOn) c->scanning = false;
    if (auto e = c->to()) e->stateChanged(state);
  }
}

void BluetoothLESimulator::scheduleState(platform::Duration after, CBManagerState state) {
  std::lock_guard<std::mutex> g(mutex_);
  schedule_.emplace_back(platform::deadlineAfter(after), state);
  // A stable sort keeps changes due at the same time in the order they were scheduled.
  std::stable_sort(schedule_.begin(), schedule_.end(), [](auto& a, auto& b) { return a.first < b.first; });
  // The thread starts with the first scheduled change, so a simulator without any runs none. It
  // blocks on mutex_ until this method returns.
  if (!schedulerThread_.joinable()) schedulerThread_ = std::thread([this] { scheduler(); });
  scheduleChanged_.notify_all();
}

void BluetoothLESimulator::scheduler() {
  std::unique_lock<std::mutex> l(mutex_);
  while (!stopping_) {
    if (schedule_.empty()) {
      scheduleChanged_.wait(l, [&] { return stopping_ || !schedule_.empty(); });
      continue;
    }
    // Copied, since the front of the schedule can change while the wait has the lock released.
    const platform::TimePoint due = schedule_.front().first;
    // An earlier entry ends the wait early: while waiting for 500 ms, a change scheduled for 100
    // ms wakes the thread, which finds nothing due and waits again for the new front.
    platform::waitUntil(scheduleChanged_, l, due,
                        [&] { return stopping_ || schedule_.empty() || schedule_.front().first < due; });
    if (stopping_) break;
    while (!schedule_.empty() && schedule_.front().first <= platform::now()) {
      const CBManagerState next = schedule_.front().second;
      schedule_.erase(schedule_.begin());
      // Set before the lock is released, so stateChangeDue never sees a gap between the erase
      // above and the change taking effect.
      applying_ = true;
      // setState locks mutex_ itself, so holding it here would deadlock.
      l.unlock();
      setState(next);
      l.lock();
      applying_ = false;
    }
  }
}

// --- Peripherals ----------------------------------------------------------------

std::string BluetoothLESimulator::addPeripheral(SimulatedPeripheral peripheral) {
  std::lock_guard<std::mutex> g(mutex_);
  auto p = std::make_unique<Peripheral>();
  char id[40];
  // The number is the position in the list, so the first peripheral ends in 000000000001. A
  // 24-character prefix and 12 digits make 36 characters, which fit the buffer with the
  // terminator.
  std::snprintf(id, sizeof id, "5A1D0000-0000-4000-8000-%012zu", peripherals_.size() + 1);
  p->identifier = id;
  p->setup = std::move(peripheral);
  const std::string identifier = p->identifier;
  peripherals_.push_back(std::move(p));
  note("add " + identifier);
  return identifier;
}

void BluetoothLESimulator::setFaults(const std::string& identifier, PeripheralFaults faults) {
  std::lock_guard<std::mutex> g(mutex_);
  if (auto* p = find(identifier)) p->faults = std::move(faults);
}

void BluetoothLESimulator::setAdvertising(const std::string& identifier, bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  if (auto* p = find(identifier)) p->setup.advertising = on;
}

void BluetoothLESimulator::advertise(const std::string& identifier, std::size_t count) {
  std::lock_guard<std::mutex> g(mutex_);
  if (auto* p = find(identifier)) advertiseLocked(*p, count);
}

// Call with mutex_ held. Each round reaches every scanning central in turn.
void BluetoothLESimulator::advertiseLocked(Peripheral& p, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    bool heard = false;
    for (auto& c : centrals_) {
      if (c->scanning) {
        advertiseTo(*c, p);
        heard = true;
      }
    }
    // An advertisement nobody hears still uses up one rssi value, so the script moves on as it
    // would on the air.
    if (!heard) ++p.rssiIndex;
  }
}

// Each delivery uses one rssi value, so with {-50, -60} and two scanning centrals the first hears
// -50 and the second -60.
void BluetoothLESimulator::advertiseTo(Central& c, Peripheral& p) {
  if (state_ != CBManagerState::PoweredOn || !c.scanning || !p.setup.advertising) return;
  platform::AdvertisementRecord ad;
  ad.peripheral = platform::PeripheralRecord{p.identifier, p.setup.name};
  if (p.setup.manufacturerData) ad.data[platform::CBAdvertisementDataManufacturerDataKey] = *p.setup.manufacturerData;
  if (p.setup.name) ad.data[platform::CBAdvertisementDataLocalNameKey] = SimBytes(p.setup.name->begin(), p.setup.name->end());
  for (const auto& u : p.setup.serviceUUIDs) ad.serviceUUIDs.push_back(CBUUID::UUIDWithString(u));
  // The index is held at the last value: {-70, -50} gives -70, -50, -50 and so on. An empty list
  // leaves the record's own default.
  if (!p.setup.rssi.empty()) ad.rssi = p.setup.rssi[std::min(p.rssiIndex, p.setup.rssi.size() - 1)];
  ++p.rssiIndex;
  note("advertise " + p.identifier + " rssi=" + std::to_string(ad.rssi) + " to " + std::to_string(c.number));
  if (auto e = c.to()) e->discovered(ad);
}

void BluetoothLESimulator::releaseLateConfirmations() {
  std::lock_guard<std::mutex> g(mutex_);
  for (auto& p : peripherals_) {
    for (auto& [c, handle] : p->late) {
      note("-> confirmed late " + p->identifier + " " + handle);
      // Goes to the central that wrote, even if the link has been dropped or taken by another
      // since.
      if (auto e = c->to()) e->wroteValue(p->identifier, handle, std::nullopt);
    }
    p->late.clear();
  }
}

void BluetoothLESimulator::dropLink(const std::string& identifier) {
  std::shared_ptr<SerialDevice> device;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto* p = find(identifier);
    // A central is enough here, so a hanging connection attempt is dropped as well.
    if (!p || !p->central) return;
    device = p->setup.device;
    disconnectLocked(*p, linkLost());
  }
  if (device) device->unlink();
}

// Call with mutex_ held, and unlink the device after releasing it. An empty error marks an end the
// central asked for and is noted as code=none.
void BluetoothLESimulator::disconnectLocked(Peripheral& p, const CBErrorRef& error) {
  // Moved out first, so the peripheral is already free when the event goes out, while c keeps the
  // central alive for the call.
  std::shared_ptr<Central> c = std::move(p.central);
  p.connected = false;
  p.notifying.clear();
  ++p.session;
  note("-> disconnected " + p.identifier + " code=" + codeText(error));
  if (c) {
    if (auto e = c->to()) e->disconnected(p.identifier, error);
  }
}

bool BluetoothLESimulator::isConnected(const std::string& identifier) const {
  std::lock_guard<std::mutex> g(mutex_);
  const auto* p = find(identifier);
  return p && p->connected;
}

std::size_t BluetoothLESimulator::centrals() const {
  std::lock_guard<std::mutex> g(mutex_);
  return centrals_.size();
}

std::vector<std::string> BluetoothLESimulator::transcript() const {
  std::lock_guard<std::mutex> g(mutex_);
  return transcript_;
}

std::vector<std::string> BluetoothLESimulator::transcript(const std::string& prefix) const {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<std::string> lines;
  for (const auto& line : transcript_) {
    // A prefix test: rfind starting at 0 can match only at the start of the line.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Searches the whole transcript, so a line written before the call satisfies it at once. The bound
// runs in real time, not on the platform clock, and false means it ran out.
bool BluetoothLESimulator::waitForLine(const std::string& prefix, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> l(mutex_);
  return changed_.wait_for(l, bound, [&] {
    return std::any_of(transcript_.begin(), transcript_.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  });
}

SimBytes BluetoothLESimulator::serialBytes(const std::string& identifier) const {
  std::lock_guard<std::mutex> g(mutex_);
  const auto* p = find(identifier);
  return p ? p->serial : SimBytes{};
}

// --- Requests ---------------------------------------------------------------------

void BluetoothLESimulator::scan(Central& c, const std::optional<std::vector<CBUUID>>& services, bool duplicates) {
  std::lock_guard<std::mutex> g(mutex_);
  std::string filter = "all";
  // No filter is noted as "all", an empty list as an empty text.
  if (services) {
    filter.clear();
    for (const auto& u : *services) filter += (filter.empty() ? "" : ",") + u.UUIDString();
  }
  note("scan " + std::to_string(c.number) + " services=" + filter + " duplicates=" + (duplicates ? "1" : "0"));
  // A scan asked for while the adapter is not on is noted but forgotten; it does not start later.
  if (state_ != CBManagerState::PoweredOn) return;
  c.scanning = true;
  c.duplicates = duplicates;
  c.filter = services;
  // Peripherals advertise once straight away, so discovered events arrive before the scan request
  // returns.
  for (auto& p : peripherals_) advertiseTo(c, *p);
}

void BluetoothLESimulator::stopScan(Central& c) {
  std::lock_guard<std::mutex> g(mutex_);
  note("stop scan " + std::to_string(c.number));
  c.scanning = false;
}

std::optional<platform::PeripheralRecord> BluetoothLESimulator::retrieve(const std::string& identifier) {
  std::lock_guard<std::mutex> g(mutex_);
  note("retrieve " + identifier);
  const auto* p = find(identifier);
  if (!p) return std::nullopt;
  return platform::PeripheralRecord{p->identifier, p->setup.name};
}

void BluetoothLESimulator::connect(Central& c, const std::string& identifier) {
  std::shared_ptr<SerialDevice> device;
  std::function<void(const SimBytes&)> sender;
  {
    std::lock_guard<std::mutex> g(mutex_);
    note("connect " + identifier);
    auto* p = find(identifier);
    // Finds the shared_ptr behind c, which the peripheral must hold; a central already closed is
    // not found and gets no answer.
    auto self = std::find_if(centrals_.begin(), centrals_.end(), [&](auto& x) { return x.get() == &c; });
    auto e = c.to();
    if (!p || self == centrals_.end() || !e) return;
    // A repeated connect is confirmed again without a new session and without linking the device
    // twice.
    if (p->connectedTo(c)) {
      note("-> connected " + identifier);
      e->connected(identifier);
      return;
    }
    // A peripheral held by another central is refused, even when that one is only stuck
    // connecting.
    if (state_ != CBManagerState::PoweredOn || (p->central && p->central.get() != &c)) {
      const CBError error = CBError::make(CBErrorCode::Failed, "The peripheral cannot be reached.");
      note("-> failed " + identifier + " code=" + codeText(error));
      e->failedToConnect(identifier, error);
      return;
    }
    if (p->faults.connectError) {
      note("-> failed " + identifier + " code=" + codeText(p->faults.connectError));
      e->failedToConnect(identifier, *p->faults.connectError);
      return;
    }
    // Set before the hang test, so a hanging attempt can be cancelled or dropped and keeps other
    // centrals out.
    p->central = *self;
    if (p->faults.connectHangs) return;
    p->connected = true;
    ++p->session;
    note("-> connected " + identifier);
    e->connected(identifier);
    device = p->setup.device;
    std::weak_ptr<BluetoothLESimulator> weak = shared_from_this();
    const std::uint64_t session = p->session;
    // Holds the simulator weakly and carries this connection's session number, so a device that
    // keeps the sender too long neither keeps the simulator alive nor reaches a later connection.
    sender = [weak, identifier, session](const SimBytes& bytes) {
      if (auto sim = weak.lock()) sim->fromDevice(identifier, session, bytes);
    };
  }
  // Outside the lock, because a device may send at once and fromDevice locks mutex_. The central
  // has heard connected by then, so it comes before the first bytes.
  if (device) device->link(std::move(sender));
}

void BluetoothLESimulator::cancel(Central& c, const std::string& identifier) {
  std::shared_ptr<SerialDevice> device;
  {
    std::lock_guard<std::mutex> g(mutex_);
    note("cancel " + identifier);
    auto* p = find(identifier);
    if (!p || p->central.get() != &c) return;
    // A hanging attempt never linked the device, so there is nothing to unlink; the central still
    // gets its disconnected event.
    if (p->connected) device = p->setup.device;
    disconnectLocked(*p, std::nullopt);
  }
  if (device) device->unlink();
}

void BluetoothLESimulator::discoverServices(Central& c, const std::string& identifier,
                                            const std::optional<std::vector<CBUUID>>& uuids) {
  std::lock_guard<std::mutex> g(mutex_);
  note("discover services " + identifier);
  auto* p = find(identifier);
  auto e = c.to();
  if (!p || !e) return;
  std::vector<platform::ServiceRecord> found;
  CBErrorRef error;
  if (!p->connectedTo(c)) {
    error = notConnected();
  } else if (p->faults.serviceTimeouts > 0) {
    // Each failure uses up one: with 2 set, two discoveries fail and the third succeeds. The link
    // itself stays connected throughout.
    --p->faults.serviceTimeouts;
    error = linkLost();
  } else {
    for (std::size_t i = 0; i < p->setup.services.size(); ++i) {
      if (!wanted(uuids, p->setup.services[i].uuid)) continue;
      found.push_back({p->serviceHandle(i), CBUUID::UUIDWithString(p->setup.services[i].uuid), true});
    }
  }
  note("-> services " + identifier + " n=" + std::to_string(found.size()) + " code=" + codeText(error));
  e->discoveredServices(identifier, found, error);
}

void BluetoothLESimulator::discoverCharacteristics(Central& c, const std::string& identifier,
                                                   const std::string& service,
                                                   const std::optional<std::vector<CBUUID>>& uuids) {
  std::lock_guard<std::mutex> g(mutex_);
  note("discover characteristics " + identifier + " " + service);
  auto* p = find(identifier);
  auto e = c.to();
  if (!p || !e) return;
  std::vector<platform::CharacteristicRecord> found;
  CBErrorRef error;
  if (!p->connectedTo(c)) {
    error = notConnected();
  } else if (p->faults.characteristicError) {
    error = p->faults.characteristicError;
  } else {
    for (std::size_t i = 0; i < p->setup.services.size(); ++i) {
      // An unknown service handle matches nothing and gives an empty list without an error.
      if (p->serviceHandle(i) != service) continue;
      const auto& chars = p->setup.services[i].characteristics;
      for (std::size_t j = 0; j < chars.size(); ++j) {
        if (wanted(uuids, chars[j].uuid)) {
          // The index counts the characteristics the filter skipped, so a handle is the same
          // whichever filter found it.
          found.push_back({p->characteristicHandle(i, j), CBUUID::UUIDWithString(chars[j].uuid)});
        }
      }
    }
  }
  note("-> characteristics " + identifier + " n=" + std::to_string(found.size()) + " code=" + codeText(error));
  e->discoveredCharacteristics(identifier, service, found, error);
}

void BluetoothLESimulator::setNotify(Central& c, const std::string& identifier, const std::string& characteristic,
                                     bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  note("notify " + identifier + " " + characteristic + (on ? " on" : " off"));
  auto* p = find(identifier);
  auto e = c.to();
  if (!p || !e) return;
  CBErrorRef error;
  if (!p->connectedTo(c)) {
    error = notConnected();
  } else if (p->faults.notifyError) {
    error = p->faults.notifyError;
  } else if (on) {
    p->notifying.insert(characteristic);
  } else {
    p->notifying.erase(characteristic);
  }
  // Reports what is really in force: a failed switch-on answers off, and a failed switch-off of an
  // active one answers on.
  const bool now = p->notifying.count(characteristic) > 0;
  note("-> notifying " + identifier + " " + characteristic + (now ? " on" : " off") + " code=" + codeText(error));
  e->updatedNotificationState(identifier, characteristic, now, error);
}

void BluetoothLESimulator::write(Central& c, const std::string& identifier, const std::string& characteristic,
                                 const SimBytes& value, platform::CBCharacteristicWriteType type) {
  std::shared_ptr<SerialDevice> device;
  SimBytes delivered;
  bool dropped = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    const bool confirmed = type == platform::CBCharacteristicWriteType::WithResponse;
    note("write " + identifier + " " + characteristic + " " + std::to_string(value.size()) +
         " bytes type=" + (confirmed ? "0" : "1"));
    auto* p = find(identifier);
    auto e = c.to();
    if (!p || !e) return;
    if (!p->connectedTo(c)) {
      // A write without response on a missing connection vanishes, as there is no event to carry
      // the error.
      if (confirmed) {
        note("-> confirmed " + identifier + " " + characteristic + " code=3");
        e->wroteValue(identifier, characteristic, notConnected());
      }
      return;
    }
    const auto* ch = p->characteristic(characteristic);
    // Writes to other characteristics carry nothing to the device but are still confirmed below.
    if (ch && ch->role == SimulatedCharacteristic::Role::SerialIn) {
      delivered = value;
      if (p->faults.dropAfterBytes) {
        // With the limit at 100 and 80 taken, room is 20: a write of 30 delivers 20 and drops the
        // link, and so does one of exactly 20. After a reconnect room is 0, so the next write
        // drops it again with nothing delivered.
        const std::size_t room = *p->faults.dropAfterBytes > p->written ? *p->faults.dropAfterBytes - p->written : 0;
        if (value.size() >= room) {
          delivered.resize(room);
          dropped = true;
        }
      }
      p->written += delivered.size();
      if (recording_) p->serial.insert(p->serial.end(), delivered.begin(), delivered.end());
      device = p->setup.device;
    }
    // The write that breaks the link gets no confirmation; the central hears only the disconnect.
    if (confirmed && !dropped) {
      switch (p->faults.confirmation) {
        case PeripheralFaults::Confirmation::OnTime:
          note("-> confirmed " + identifier + " " + characteristic + " code=none");
          e->wroteValue(identifier, characteristic, std::nullopt);
          break;
        case PeripheralFaults::Confirmation::Late:
          p->late.emplace_back(p->central, characteristic);
          break;
        case PeripheralFaults::Confirmation::Missing:
          break;
        // Only the answer fails: the bytes were already counted and still reach the device below.
        case PeripheralFaults::Confirmation::Error: {
          const CBError error = p->faults.confirmationError.value_or(CBError::make(CBErrorCode::Failed, "Write failed."));
          note("-> confirmed " + identifier + " " + characteristic + " code=" + codeText(error));
          e->wroteValue(identifier, characteristic, error);
          break;
        }
      }
    }
    if (dropped) disconnectLocked(*p, linkLost());
  }
  // Outside the lock, since the device may answer from within receive. After a drop it still gets
  // the part that fitted, before the unlink, but its answers no longer match a live session.
  if (device && !delivered.empty()) device->receive(delivered);
  if (device && dropped) device->unlink();
}

void BluetoothLESimulator::fromDevice(const std::string& identifier, std::uint64_t session, const SimBytes& bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  auto* p = find(identifier);
  // Bytes from an ended connection are discarded without a transcript line, even if the same
  // central has connected again.
  if (!p || !p->connected || p->session != session || !p->central) return;
  const auto out = p->serialOut();
  // Without a subscription the bytes are lost, not kept for later; the transcript shows how many.
  if (!out || p->notifying.count(*out) == 0) {
    note("-> lost " + identifier + " " + std::to_string(bytes.size()) + " bytes");
    return;
  }
  auto e = p->central->to();
  if (!e) return;
  // At least 1, since a size of 0 would keep the loop below from advancing. With size 20, 45 bytes
  // arrive as 20, 20 and 5.
  const std::size_t size = std::max<std::size_t>(1, p->setup.notificationSize);
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const std::size_t n = std::min(size, bytes.size() - at);
    note("-> value " + identifier + " " + *out + " " + std::to_string(n) + " bytes");
    e->updatedValue(identifier, *out, SimBytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)),
                    std::nullopt);
  }
}

}  // namespace tools

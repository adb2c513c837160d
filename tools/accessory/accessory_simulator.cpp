/*
 * Connects printer models to the platform's accessory manager and can disturb the link between
 * them. attach lists an entry for each accessory, and openLink joins its printer to a new Link.
 * Writes go straight into the printer; its replies land in the entry's inbox, from where a read or
 * a poll moves them to the reply queue, to be delivered once due. The simulator's mutex guards the
 * entries and the inbox has its own; where both are needed, the simulator's is taken first.
 */
#include "tools/accessory/accessory_simulator.h"

#include <algorithm>
#include <cstring>

namespace tools {

EmulatorBytes SessionTranscript::written() const {
  EmulatorBytes all;
  for (const auto& c : chunks) {
    if (c.fromHost) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  }
  return all;
}

EmulatorBytes SessionTranscript::read() const {
  EmulatorBytes all;
  for (const auto& c : chunks) {
    if (!c.fromHost) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  }
  return all;
}

namespace {

// Joins neighbouring pieces of one direction into a single chunk, so a transcript shows the turns
// of the conversation, not the size of each read or write.
void record(SessionTranscript& t, bool fromHost, const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  if (t.chunks.empty() || t.chunks.back().fromHost != fromHost) t.chunks.push_back({fromHost, {}});
  auto& to = t.chunks.back().bytes;
  const std::size_t at = to.size();
  to.resize(at + n);
  std::memcpy(to.data() + at, bytes, n);
}

}  // namespace

// One attached accessory, guarded by the simulator's mutex, except for the
// inbox: the printer's sink fills it from whichever thread drives the
// printer, under the inbox's own mutex.
struct AccessorySimulator::Entry {
  std::shared_ptr<platform::EAAccessory> accessory;
  std::shared_ptr<PrinterModel> printer;
  PrinterModel::LinkId link = 0;
  LinkFaults faults;
  bool refuse = false;
  // Goes from true to false once and never back; attaching again makes a new entry.
  bool attached = true;
  // One for each session, in the order they were opened.
  std::vector<SessionTranscript> transcripts;
  std::size_t taken = 0;  // bytes taken over all sessions
  struct Reply {
    platform::TimePoint due;
    EmulatorBytes bytes;
    std::size_t offset = 0;
  };
  // Guarded by the simulator's mutex, unlike the inbox, and read strictly from the front.
  std::deque<Reply> replies;
  std::mutex inboxMutex;
  std::deque<Reply> inbox;
  LinkFaults faultsSeenBySink;  // a copy of faults, under the inbox mutex
  bool sessionOpen = false;
  bool dropped = false;  // the link of the open session has dropped
};

class AccessorySimulator::Link final : public platform::AccessoryLink {
 public:
  Link(std::shared_ptr<AccessorySimulator> simulator, std::shared_ptr<Entry> entry, std::size_t index)
      : simulator_(std::move(simulator)), entry_(std::move(entry)), index_(index) {}

  long write(const std::uint8_t* bytes, std::size_t length) override {
    bool drop = false;
    long result;
    {
      std::lock_guard<std::mutex> g(simulator_->mutex_);
      Entry& e = *entry_;
      // A lost link gives -1, whereas a stalled one gives 0, meaning that nothing was taken for
      // now.
      if (e.dropped || !e.attached) return -1;
      if (e.faults.stalled) return 0;
      std::size_t take = std::min(length, kLinkRoom);
      if (e.faults.maxWrite) take = std::min(take, e.faults.maxWrite);
      // The limit counts bytes over all the accessory's sessions, and reaching it exactly also
      // drops the link. With a limit of 5 and 3 bytes taken, a write of 4 has room for 2: it takes
      // 2, returns 2 and drops the link, and the next write returns -1.
      if (e.faults.dropAfterBytes) {
        const std::size_t room = *e.faults.dropAfterBytes > e.taken ? *e.faults.dropAfterBytes - e.taken : 0;
        if (take >= room) {
          take = room;
          drop = true;
        }
      }
      e.taken += take;
      if (simulator_->recording_) record(e.transcripts[index_], true, bytes, take);
      if (take > 0 && !e.printer->receive(e.link, bytes, take)) drop = true;
      if (drop) e.dropped = true;
      result = (drop && take == 0) ? -1 : static_cast<long>(take);
    }
    // Called after the block has released the mutex, because detach locks it again.
    if (drop) simulator_->detach(entry_->accessory);
    return result;
  }

  // Fills the buffer from as many due replies as fit; offset remembers how far a partly read one
  // got. A front reply that is not yet due holds back those behind it, so order is kept even if a
  // later one has an earlier time. Returns 0 when nothing is due.
  long read(std::uint8_t* buffer, std::size_t length) override {
    std::lock_guard<std::mutex> g(simulator_->mutex_);
    Entry& e = *entry_;
    if (e.dropped || !e.attached) return -1;
    collect(e);
    const platform::TimePoint now = platform::now();
    std::size_t n = 0;
    if (e.faults.splitReplies) length = std::min<std::size_t>(length, 1);
    while (n < length && !e.replies.empty() && e.replies.front().due <= now) {
      auto& r = e.replies.front();
      const std::size_t k = std::min(length - n, r.bytes.size() - r.offset);
      std::memcpy(buffer + n, r.bytes.data() + r.offset, k);
      n += k;
      r.offset += k;
      if (r.offset == r.bytes.size()) e.replies.pop_front();
    }
    if (simulator_->recording_) record(e.transcripts[index_], false, buffer, n);
    return static_cast<long>(n);
  }

  bool hasSpaceAvailable() override {
    std::lock_guard<std::mutex> g(simulator_->mutex_);
    return !entry_->dropped && entry_->attached && !entry_->faults.stalled;
  }

  bool hasBytesAvailable() override {
    std::lock_guard<std::mutex> g(simulator_->mutex_);
    // Polling also drives the printer: its due work runs here, so a caller that waits for bytes
    // before reading still sees replies to finished jobs.
    collect(*entry_);
    const auto& r = entry_->replies;
    return !entry_->dropped && entry_->attached && !r.empty() && r.front().due <= platform::now();
  }

  void close() override {
    std::lock_guard<std::mutex> g(simulator_->mutex_);
    auto& t = entry_->transcripts[index_];
    t.closed = true;
    t.closedOn = std::this_thread::get_id();
    entry_->sessionOpen = false;
    entry_->replies.clear();
    entry_->printer->disconnect(entry_->link);
    // Locked only after disconnect has returned, as the printer's sink takes this mutex too.
    // Clearing the inbox keeps old replies out of the next session.
    std::lock_guard<std::mutex> i(entry_->inboxMutex);
    entry_->inbox.clear();
  }

 private:
  // Runs what the printer has due and moves its replies onto the link.
  static void collect(Entry& e) {
    e.printer->runDue();
    std::lock_guard<std::mutex> g(e.inboxMutex);
    while (!e.inbox.empty()) {
      e.replies.push_back(std::move(e.inbox.front()));
      e.inbox.pop_front();
    }
  }

  std::shared_ptr<AccessorySimulator> simulator_;
  std::shared_ptr<Entry> entry_;
  // An index, not a pointer, because the transcripts vector may move its elements when a later
  // session is added.
  std::size_t index_;
};

std::shared_ptr<platform::EAAccessory> AccessorySimulator::attach(platform::AccessoryDescriptor descriptor,
                                                                  std::shared_ptr<PrinterModel> printer) {
  auto entry = std::make_shared<Entry>();
  entry->printer = std::move(printer);
  {
    // Listed before the manager posts, so that an observer can open a session
    // at once.
    std::lock_guard<std::mutex> g(mutex_);
    entries_.push_back(entry);
  }
  auto accessory = platform::EAAccessoryManager::sharedAccessoryManager().attach(shared_from_this(),
                                                                                 std::move(descriptor));
  std::lock_guard<std::mutex> g(mutex_);
  entry->accessory = accessory;
  return accessory;
}

void AccessorySimulator::detach(const std::shared_ptr<platform::EAAccessory>& accessory) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto e = find(accessory.get());
    // Makes a second call harmless, such as one from stop after a write has already dropped the
    // link.
    if (!e || !e->attached) return;
    e->attached = false;
    e->replies.clear();
  }
  // Runs without the mutex, so that anything the manager calls in turn can use the simulator
  // without deadlock.
  platform::EAAccessoryManager::sharedAccessoryManager().detach(accessory);
}

void AccessorySimulator::setRefuseSessions(const std::shared_ptr<platform::EAAccessory>& accessory, bool refuse) {
  std::lock_guard<std::mutex> g(mutex_);
  if (auto e = find(accessory.get())) e->refuse = refuse;
}

void AccessorySimulator::setFaults(const std::shared_ptr<platform::EAAccessory>& accessory, const LinkFaults& faults) {
  std::lock_guard<std::mutex> g(mutex_);
  auto e = find(accessory.get());
  if (!e) return;
  // Both copies must change together: the link's methods read faults, the sink reads
  // faultsSeenBySink. Replies already queued keep the due time they were given.
  e->faults = faults;
  std::lock_guard<std::mutex> i(e->inboxMutex);
  e->faultsSeenBySink = faults;
}

void AccessorySimulator::sendRaw(const std::shared_ptr<platform::EAAccessory>& accessory, const EmulatorBytes& bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  auto e = find(accessory.get());
  if (!e || !e->sessionOpen || bytes.empty()) return;
  // Goes directly to the reply queue, so the silent fault does not hold it back, though the reply
  // delay applies. Replies still in the inbox come after it.
  e->replies.push_back({platform::now() + e->faults.replyDelay, bytes});
}

std::vector<SessionTranscript> AccessorySimulator::transcripts(
    const std::shared_ptr<platform::EAAccessory>& accessory) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto e = find(accessory.get());
  return e ? e->transcripts : std::vector<SessionTranscript>{};
}

SessionTranscript AccessorySimulator::lastTranscript(const std::shared_ptr<platform::EAAccessory>& accessory) const {
  auto all = transcripts(accessory);
  return all.empty() ? SessionTranscript{} : all.back();
}

void AccessorySimulator::setRecording(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  recording_ = on;
}

int AccessorySimulator::openSessions() const {
  std::lock_guard<std::mutex> g(mutex_);
  // A session counts until its link is closed, even if the accessory was detached or the link
  // dropped before that.
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return e->sessionOpen; }));
}

platform::AccessoryDescriptor AccessorySimulator::printerDescriptor(std::string name, std::string modelNumber,
                                                                    std::string macAddress) {
  platform::AccessoryDescriptor d;
  d.name = std::move(name);
  d.manufacturer = "Rodo Ziruzavev";
  d.modelNumber = std::move(modelNumber);
  d.serialNumber = "SIM0001";
  d.firmwareRevision = "1.0.0";
  d.hardwareRevision = "1.0";
  d.macAddress = std::move(macAddress);
  d.protocolStrings = {platform::kPrinterAccessoryProtocol};
  return d;
}

platform::AccessoryDescriptor AccessorySimulator::vezIderDescriptor(std::string name) {
  return printerDescriptor(std::move(name), "ROZ10");
}

PrinterSettings AccessorySimulator::vezIderSettings() {
  PrinterSettings s;
  s.printer = EmulatedPrinter::Vuva;
  s.firmware = "RA-VezIder Ver2.0";
  return s;
}

std::shared_ptr<PrinterModel> AccessorySimulator::makePrinter(PrinterSettings settings) {
  return std::make_shared<PrinterModel>(std::move(settings), platform::currentClock());
}

void AccessorySimulator::stop(platform::EAAccessoryManager&) {
  // The list is gathered under the mutex and worked through after its release, since detach takes
  // the mutex itself.
  std::vector<std::shared_ptr<platform::EAAccessory>> attached;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& e : entries_) {
      if (e->attached && e->accessory) attached.push_back(e->accessory);
    }
  }
  for (auto& a : attached) detach(a);
}

std::unique_ptr<platform::AccessoryLink> AccessorySimulator::openLink(const platform::EAAccessory& accessory,
                                                                      const std::string&) {
  std::lock_guard<std::mutex> g(mutex_);
  auto e = find(&accessory);
  // An accessory has one session at a time; the next can open only after close has cleared
  // sessionOpen.
  if (!e || !e->attached || e->refuse || e->sessionOpen) return nullptr;
  e->sessionOpen = true;
  e->dropped = false;
  e->replies.clear();
  SessionTranscript t;
  t.openedOn = std::this_thread::get_id();
  e->transcripts.push_back(std::move(t));
  // The printer's replies reach the link through the inbox, delayed and
  // silenced as the link's faults say at the time they come.
  std::weak_ptr<Entry> weak = e;
  e->link = e->printer->connect(PrinterModel::Channel::Accessory, [weak](const EmulatorBytes& reply) {
    auto entry = weak.lock();
    if (!entry) return;
    // A sink takes only the inbox mutex, never the simulator's, which a
    // writer holds while it feeds the printer.
    std::lock_guard<std::mutex> inbox(entry->inboxMutex);
    if (entry->faultsSeenBySink.silent) return;
    entry->inbox.push_back({platform::now() + entry->faultsSeenBySink.replyDelay, reply});
  });
  return std::make_unique<Link>(shared_from_this(), e, e->transcripts.size() - 1);
}

std::shared_ptr<AccessorySimulator::Entry> AccessorySimulator::find(const platform::EAAccessory* accessory) const {
  // Needs the simulator's mutex held. Accessories are matched by address, and detached entries
  // stay listed, so their transcripts can still be fetched.
  for (auto& e : entries_) {
    if (e->accessory.get() == accessory) return e;
  }
  return nullptr;
}

}  // namespace tools

/*
 * Finds a connected accessory by port name, opens a session on it and moves bytes over its two
 * streams by polling. The accessory from choosePrinterAccessory() goes to openSession(); write()
 * and read() then work on that session until closeSession() drops it. The streams are tied to the
 * run loop of the thread that opens them, so opening and closing belong inside runSteps(), which
 * puts both on the loop thread while it runs. That thread is ended last, because closing the
 * streams still needs its run loop.
 */
#include "printer/ioport/accessory/accessory_connection.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "printer/ioport/util.h"

namespace printer {

namespace {

constexpr char kMaker[] = "rodo ziruzavev";
// The read wait before the bytes are taken.
constexpr double kReadWait = 0.1;
// The loop thread runs its run loop in slices of this length.
constexpr auto kLoopSlice = std::chrono::milliseconds(100);

std::string upper(std::string s) {
  // The cast matters: toupper() is undefined for a negative char, which a byte above 0x7F can be.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && upper(a) == upper(b);
}

std::string macOf(const platform::EAAccessory& accessory) {
  if (Util::isSet()) return Util::getMACAddressFromSpecifiedMethod(accessory).value_or("");
  return Util::getMACAddressFromString(accessory.description());
}

bool offersPrinterProtocol(const platform::EAAccessory& accessory) {
  const auto& p = accessory.protocolStrings();
  return std::find(p.begin(), p.end(), platform::kPrinterAccessoryProtocol) != p.end();
}

}  // namespace

std::shared_ptr<platform::EAAccessory> choosePrinterAccessory(const std::string& portName, AccessoryChoice choice) {
  std::optional<std::string> address;
  if (choice == AccessoryChoice::Usb) {
    if (upper(portName).rfind("USB:", 0) == 0 && portName.size() > 4) address = portName.substr(4);
  } else if (upper(portName) != "BT:") {
    // "BT:" alone leaves the address unset, so the first fitting accessory is taken; "BT:Desk"
    // asks for "Desk".
    address = portName.size() > 3 ? portName.substr(3) : std::string();
  }
  // An address that is no name can still be a MAC address, but only as a
  // whole.
  const bool addressIsMac = address && choice != AccessoryChoice::Usb && !address->empty() &&
                            Util::getMACAddressFromString(*address) == *address;

  const auto accessories = platform::EAAccessoryManager::sharedAccessoryManager().connectedAccessories();
  for (const auto& accessory : accessories) {
    const bool usb = Util::isUsbDevice(upper(accessory->modelNumber()));
    if (choice == AccessoryChoice::Bluetooth && usb) continue;
    if (choice == AccessoryChoice::Usb && !usb) continue;
    if (address && accessory->name() != *address) {
      if (!addressIsMac) continue;
      const std::string mac = macOf(*accessory);
      if (mac.empty() || !equalsIgnoringCase(mac, *address)) continue;
    }
    if (equalsIgnoringCase(accessory->manufacturer(), kMaker) && offersPrinterProtocol(*accessory)) return accessory;
  }
  return nullptr;
}

std::int64_t dataTimeoutFromSettings(const std::string& settings) {
  static const std::regex pattern("d([0-9]+)");
  std::smatch m;
  if (!std::regex_search(settings, m, pattern)) return -1;
  std::string digits = m[1].str();
  // Leading zeros go but the last digit stays, so "d007" gives 7 and "d000" gives 0. The length
  // check then keeps stol() from overflowing, and "d300" gives -1 at the 256 test.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 3) return -1;
  const long value = std::stol(digits);
  return value < 256 ? value : -1;
}

void pauseFor(double seconds) {
  platform::sleepFor(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
}

AccessoryConnection::AccessoryConnection(bool withLoopThread) {
  if (!withLoopThread) return;
  // The thread holds its own reference to the stop flag and none to this object, so the flag stays
  // valid for as long as the loop reads it.
  thread_ = std::make_shared<platform::Thread>(
      [stop = stopFlag_] {
        while (!stop->load() && !platform::Thread::currentIsCancelled()) {
          platform::RunLoop::current()->runFor(kLoopSlice);
        }
      },
      "accessory port");
  thread_->start();
}

AccessoryConnection::~AccessoryConnection() {
  if (session_) {
    // The streams leave their run loop here, before the thread ends. An exception leaving a
    // destructor would end the program.
    try {
      runSteps([this] { closeSession(false); });
    } catch (...) {
    }
  }
  endLoopThread();
}

void AccessoryConnection::runSteps(const std::function<void()>& steps) {
  // Steps called from the loop thread itself run directly, since waiting there for its own run
  // loop would never end. Once the thread has finished, or when performAndWait() returns false,
  // the caller runs them.
  if (thread_ && !thread_->isFinished() && !thread_->runLoop()->isCurrent()) {
    if (thread_->runLoop()->performAndWait(steps)) return;
  }
  steps();
}

bool AccessoryConnection::openSession(const std::shared_ptr<platform::EAAccessory>& accessory) {
  selected_ = accessory;
  session_ = platform::EASession::initWithAccessory(accessory, platform::kPrinterAccessoryProtocol);
  if (!session_) {
    selected_.reset();
    return false;
  }
  const auto loop = platform::RunLoop::current();
  for (platform::Stream* s : {static_cast<platform::Stream*>(&session_->inputStream()),
                              static_cast<platform::Stream*>(&session_->outputStream())}) {
    s->setDelegate(delegate_);
    s->scheduleInRunLoop(loop, platform::kDefaultRunLoopMode);
    s->open();
  }
  return true;
}

void AccessoryConnection::closeSession(bool inputFirst) {
  if (session_) {
    platform::Stream* in = &session_->inputStream();
    platform::Stream* out = &session_->outputStream();
    const auto loop = platform::RunLoop::current();
    platform::Stream* const order[] = {inputFirst ? in : out, inputFirst ? out : in};
    // The streams belong to the session, so they are dealt with before it is reset.
    for (platform::Stream* s : order) {
      s->close();
      s->removeFromRunLoop(loop, platform::kDefaultRunLoopMode);
      s->setDelegate({});
    }
  }
  session_.reset();
  selected_.reset();
}

void AccessoryConnection::endLoopThread() {
  if (!thread_) return;
  stop_.store(true);
  thread_->cancel();
  // A thread cannot join itself, so this must not be called from steps given to runSteps().
  thread_->join();
}

bool AccessoryConnection::isConnected() const { return selected_ && selected_->isConnected(); }

int AccessoryConnection::write(const std::uint8_t* bytes, std::size_t length, double roomWait) {
  if (!session_) return -1;
  platform::OutputStream& out = session_->outputStream();
  if (!out.hasSpaceAvailable()) {
    pauseFor(roomWait);
    if (!out.hasSpaceAvailable()) return 0;
  }
  std::uint32_t taken = 0;
  for (;;) {
    if (taken >= length) return static_cast<int>(taken);
    // The link is checked before each piece; its loss gives -1 even when earlier pieces were
    // taken.
    if (!isConnected()) return -1;
    const long n = out.write(bytes + taken, length - taken);
    if (n < 0) return -1;
    taken += static_cast<std::uint32_t>(n);
    // A link that takes nothing although it showed room: wait for the next
    // call rather than spin.
    if (n == 0 || !out.hasSpaceAvailable()) return static_cast<int>(taken);
  }
}

std::optional<Bytes> AccessoryConnection::read(std::uint64_t count, std::size_t piece, bool checkConnected) {
  if (checkConnected && !isConnected()) return std::nullopt;
  if (!session_) return std::nullopt;
  platform::InputStream& in = session_->inputStream();
  if (!in.hasBytesAvailable()) pauseFor(kReadWait);
  // An empty result means nothing has come yet. None means a lost link or a stream error, and the
  // pieces gathered so far are then dropped.
  Bytes gathered;
  std::uint8_t buffer[512];
  piece = std::min(piece, sizeof buffer);
  while (in.hasBytesAvailable() && gathered.size() < count) {
    if (!isConnected()) return std::nullopt;
    // With count 300 and piece 128 the reads ask for at most 128, 128 and 44 bytes, so nothing
    // beyond count leaves the stream.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, count - gathered.size()));
    const long n = in.read(buffer, want);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    gathered.insert(gathered.end(), buffer, buffer + n);
  }
  return gathered;
}

}  // namespace printer

/*
 * Drives a printer by sending short commands and polling for the replies. Requests go out through
 * writeWithRetry(), where a count below the full size is taken as failure; replies are gathered
 * until they can be decoded or the wait runs out. The emulation number picks the Vuva or the
 * ESC/POS branch for status, firmware and checked block. beginCheckedBlock() comes before the data
 * of a block and endCheckedBlock() after it, and for Vuva the end relies on the counter that the
 * begin has cleared. The bytes travel through connection_, so open() must have succeeded first.
 */
#include "printer/ioport/accessory/external_accessory_port.h"

#include <csignal>
#include <cstring>

#include "platform/dispatch.h"
#include "printer/ioport/port_exception.h"

namespace printer {

namespace {

const Bytes kVuvaStatusRequest = {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00, 0x1B, 0x06, 0x01};
const Bytes kStatusMode = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
const Bytes kOnlineRequest = {0x1B, 0x06, 0x01};
const Bytes kFirmwareRequest = {0x1B, 0x23, 0x2A, 0x0A, 0x00};
const Bytes kEscPosFirmwareRequest = {0x1D, 0x49, 0x41};
const Bytes kButtonSecurityRequest = {0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00};
const Bytes kDataCancel = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};
const Bytes kEscPosBegin = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
const Bytes kEscPosEnd = {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00};
const Bytes kEtb = {0x17};
const Bytes kEtbEnd = {0x17, 0x17};
const Bytes kEtbClear = {0x1B, 0x1E, 0x45, 0x00};
const Bytes kDleEot1 = {0x10, 0x04, 0x01};

// DLE EOT 1, 2 and 4 with the decoder kind of each reply.
const struct {
  Bytes request;
  unsigned kind;
} kEscPosStatusRequests[] = {{{0x10, 0x04, 0x01}, 0}, {{0x10, 0x04, 0x02}, 1}, {{0x10, 0x04, 0x04}, 2}};

const char kWritePortFailed[] = "Native WritePort failed";
const char kDisconnected[] = "GetParsedStatus detected bluetooth disconnection";
const char kDataCancelFailed[] = "[beginCheckedBlock] Failed to set data cancel timeout";

// Replies are searched in at most this many bytes gathered since their
// request; older bytes are dropped first.
constexpr std::size_t kGatherBound = 4096;

constexpr char kMarkVezIder[] = "ROZ10";

// The newest bytes are kept: 4090 bytes plus 128 new ones make 4218, so the oldest 122 are
// dropped.
void append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
  if (to.size() > kGatherBound) to.erase(to.begin(), to.end() - static_cast<long>(kGatherBound));
}

std::string ascii(const std::uint8_t* bytes, std::size_t n) { return std::string(bytes, bytes + n); }

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A write to a broken link can raise SIGPIPE, whose default action ends the process. The static
// initializer runs once, and the setting holds for the whole process.
void ignoreBrokenPipe() {
  static const bool once = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)once;
}

}  // namespace

// dataTimeoutSeconds_ is parsed from the member portSettings_, because the parameter has been
// moved from by then; this relies on portSettings_ being declared first. The limit for ending a
// checked block starts out equal to the I/O time-out.
ExternalAccessoryPort::ExternalAccessoryPort(std::string portName, std::string portSettings, std::uint32_t timeout,
                                             int emulation)
    : portName_(std::move(portName)),
      portSettings_(std::move(portSettings)),
      timeout_(timeout),
      p_emulation_(emulation),
      endCheckedBlockTimeoutMillis_(timeout),
      dataTimeoutSeconds_(dataTimeoutFromSettings(portSettings_)),
      connection_(platform::isMainThread()) {}

ExternalAccessoryPort::~ExternalAccessoryPort() = default;

// --- Open and close --------------------------------------------------------

std::shared_ptr<platform::EAAccessory> ExternalAccessoryPort::chooseAccessory() {
  return choosePrinterAccessory(portName_, AccessoryChoice::Bluetooth);
}

bool ExternalAccessoryPort::marksVezIder(const platform::EAAccessory& accessory) const {
  return accessory.modelNumber() == kMarkVezIder;
}

bool ExternalAccessoryPort::openSteps() {
  // Exceptions become false here because the steps may run on the loop thread, away from the
  // caller of open().
  try {
    auto accessory = chooseAccessory();
    if (!accessory) return false;
    isVezIder_ = marksVezIder(*accessory);
    return connection_.openSession(accessory);
  } catch (...) {
    return false;
  }
}

bool ExternalAccessoryPort::open() {
  bool ok = false;
  connection_.runSteps([&] { ok = openSteps(); });
  result71_ = ok;
  pauseFor(0.1);
  return ok;
}

void ExternalAccessoryPort::close() {
  pauseFor(secShortInterval());
  connection_.runSteps([&] {
    try {
      connection_.closeSession(false);
    } catch (...) {
    }
  });
  // Outside runSteps(), since the loop thread cannot join itself, and after it, since closing the
  // streams uses that thread's run loop.
  connection_.endLoopThread();
}

bool ExternalAccessoryPort::isConnected() { return connection_.isConnected(); }

// --- Bytes -----------------------------------------------------------------

int ExternalAccessoryPort::write(const std::uint8_t* bytes, std::size_t length) {
  ignoreBrokenPipe();
  return connection_.write(bytes, length, secShortInterval());
}

// Gives length, a smaller count when the time-out passes, or -1 on an error or a lost link. The
// limit is cut to whole seconds and must be exceeded: a timeout_ of 10500 becomes 10, so the loop
// gives up once 11 whole seconds have passed.
int ExternalAccessoryPort::writeWithRetry(const std::uint8_t* bytes, std::size_t length) {
  const TimeOfDay start = timeOfDay();
  std::size_t taken = 0;
  for (;;) {
    if (!isConnected()) return -1;
    const int n = write(bytes + taken, length - taken);
    if (n < 0) return -1;
    taken += static_cast<std::size_t>(n);
    if (taken >= length) return static_cast<int>(length);
    if (millisPassed(start, timeout_)) return static_cast<int>(taken);
    pauseFor(secInterval());
  }
}

std::optional<Bytes> ExternalAccessoryPort::read(std::uint64_t count) { return connection_.read(count, 128, true); }

// found() gets all the bytes gathered so far on each turn, even when there are none yet, so it
// must cope with an empty buffer. A read that gives none counts as no bytes, so a lost link ends
// in the time-out.
bool ExternalAccessoryPort::gather(std::size_t readCount, double pause, const std::function<bool(const Bytes&)>& found) {
  const TimeOfDay start = timeOfDay();
  Bytes gathered;
  for (;;) {
    if (auto got = read(readCount)) append(gathered, *got);
    if (found(gathered)) return true;
    if (millisPassed(start, timeout_)) return false;
    pauseFor(pause);
  }
}

// The caller passes its own start, so several waits in a row share one limit instead of each
// getting a new one.
std::optional<std::uint8_t> ExternalAccessoryPort::waitByte(const TimeOfDay& start, std::uint32_t limitMillis) {
  for (;;) {
    auto got = read(1);
    if (got && !got->empty()) return (*got)[0];
    if (millisPassed(start, limitMillis)) return std::nullopt;
    pauseFor(0.2);
  }
}

// --- Status ----------------------------------------------------------------

bool ExternalAccessoryPort::getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t) {
  if (status == nullptr) return false;
  if (escPos()) return escPosStatus(status);
  if (p_emulation_ == 1) return vuvaStatus(status);
  return false;
}

bool ExternalAccessoryPort::vuvaStatus(VuvaPrinterStatus_2* status) {
  // The request is sent at most twice, with up to ten reads for each. When the first byte of a
  // pass gives length 0, no later byte is tried as a start, so it takes the second request to
  // recover. timeout_ limits the write here, not the wait for the reply.
  for (int pass = 0; pass < 2; ++pass) {
    if (writeWithRetry(kVuvaStatusRequest) < static_cast<int>(kVuvaStatusRequest.size())) {
      throw PortException(kWritePortFailed);
    }
    Bytes gathered;
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (!isConnected()) throw PortException(kDisconnected);
      if (auto got = read(128)) append(gathered, *got);
      if (!gathered.empty()) {
        const unsigned length = CalculateStatusLength(gathered[0]);
        if (length != 0 && gathered.size() >= length) {
          std::memcpy(status->raw, gathered.data(), length);
          status->rawLength = length;
          BuildParsedStatus(status);
          return true;
        }
      }
      pauseFor(secInterval());
    }
  }
  return false;
}

bool ExternalAccessoryPort::escPosStatus(VuvaPrinterStatus_2* status) {
  const TimeOfDay start = timeOfDay();
  // Three replies are decoded one after another into the same status, so flags from an earlier
  // call are cleared first.
  status->coverOpen = 0;
  status->offline = 0;
  status->receiptPaperEmpty = 0;
  if (!writeAll(kStatusMode)) return false;
  for (const auto& request : kEscPosStatusRequests) {
    if (!writeAll(request.request)) return false;
    if (!isConnected()) throw PortException(kDisconnected);
    // Replies are one byte each and are matched to their requests by order alone, so a stray byte
    // left in the stream would shift them. The three requests share one time limit.
    std::optional<Bytes> got = read(1);
    while (!got || got->empty()) {
      if (millisPassed(start, timeout_)) return false;
      pauseFor(0.2);
      if (!isConnected()) throw PortException(kDisconnected);
      got = read(1);
    }
    status->raw[0] = (*got)[0];
    status->rawLength = 1;
    if (BuildParsedStatusESCPOS(status, request.kind) == 0) return false;
  }
  return true;
}

bool ExternalAccessoryPort::getOnlineStatus(bool* online) {
  // The result stays false unless a status read succeeds; a PortException from that read goes on
  // to the caller.
  if (online) *online = false;
  if (!writeAll(kOnlineRequest)) return false;
  VuvaPrinterStatus_2 status{};
  if (!getParsedStatus(&status, 2)) return false;
  if (online) *online = status.offline == 0;
  return true;
}

// --- Firmware and DIP switches ----------------------------------------------

bool ExternalAccessoryPort::retrieveFirmwareInformation() {
  VuvaPrinterStatus_2 status{};
  bool ok;
  try {
    ok = getParsedStatus(&status, 2);
  } catch (const PortException&) {
    return false;
  }
  if (!ok || status.offline) return false;
  return escPos() ? retrieveESCPOSFirmwareInformation() : retrieveFirmwareInformation2();
}

bool ExternalAccessoryPort::retrieveFirmwareInformation2() {
  if (!writeAll(kFirmwareRequest)) return false;
  // The parser returns 0 once it accepts the bytes; start and length then locate the text inside
  // gathered.
  return gather(128, 0.2, [&](const Bytes& gathered) {
    unsigned start = 0, length = 0;
    if (parseFirmwareInfo(gathered.data(), static_cast<long>(gathered.size()), &start, &length) != 0) return false;
    firmwareInformation_ = ascii(gathered.data() + start, length);
    return true;
  });
}

bool ExternalAccessoryPort::retrieveESCPOSFirmwareInformation() {
  if (!writeAll(kEscPosFirmwareRequest)) return false;
  // The reply is 5F, the text and a NUL. Fewer than two bytes is no reply
  // yet; a reply without its NUL is taken once nothing more comes.
  const TimeOfDay start = timeOfDay();
  Bytes gathered;
  for (;;) {
    auto got = read(128);
    const bool more = got && !got->empty();
    if (more) append(gathered, *got);
    if (gathered.size() >= 2 && (gathered.back() == 0x00 || !more)) {
      // The first and the last byte are left out: 5F 41 42 00 gives "AB", and a reply of just two
      // bytes gives an empty text.
      firmwareInformation_ = ascii(gathered.data() + 1, gathered.size() - 2);
      return true;
    }
    if (millisPassed(start, timeout_)) return false;
    pauseFor(0.1);
  }
}

std::optional<Bytes> ExternalAccessoryPort::retrieveDipSwitchInformation(std::uint8_t channel) {
  const std::uint8_t digit = channel == 2 ? 0x32 : 0x31;
  const Bytes request = {0x1B, 0x23, 0x2C, digit, 0x0A, 0x00};
  if (!writeAll(request)) return std::nullopt;
  std::optional<Bytes> text;
  gather(128, 0.2, [&](const Bytes& gathered) {
    unsigned start = 0, length = 0;
    if (parseDipSwitchInfo(gathered.data(), static_cast<long>(gathered.size()), &start, &length) != 0) return false;
    // A reply with another length still ends the wait, but leaves text as none.
    if (length == 2) text = Bytes(gathered.begin() + start, gathered.begin() + start + length);
    return true;
  });
  return text;
}

bool ExternalAccessoryPort::retrieveDipSwitchInformation() {
  auto first = retrieveDipSwitchInformation(1);
  if (!first) return false;
  auto second = retrieveDipSwitchInformation(2);
  if (!second) return false;
  // Both texts are stored together, so a failed read of either channel leaves the earlier pair as
  // it was.
  dipSwitchInformation_ = {std::move(*first), std::move(*second)};
  return true;
}

std::int64_t ExternalAccessoryPort::retrieveButtonSecurityTimeout() {
  if (!writeAll(kButtonSecurityRequest)) return -1;
  const TimeOfDay start = timeOfDay();
  Bytes reply;
  for (;;) {
    // Asking for just the missing bytes keeps the read from taking anything that follows the
    // seven-byte reply.
    if (auto got = read(7 - reply.size())) reply.insert(reply.end(), got->begin(), got->end());
    if (reply.size() >= 7) break;
    if (millisPassed(start, timeout_)) return -1;
    pauseFor(0.2);
  }
  // Only the channel-1 DIP reply carries the mode.
  if (reply[0] != 0x1B || reply[1] != 0x23 || reply[2] != 0x2C || reply[3] != 0x31 || reply[5] != 0x0A ||
      reply[6] != 0x00) {
    return -1;
  }
  // The top two bits choose the result: 0x80 >> 6 is 2, which with a timeout_ of 10000 gives
  // 15000. Widening before the addition keeps the sum from wrapping at 32 bits.
  switch (reply[4] >> 6) {
    case 1:
      return static_cast<std::int64_t>(timeout_) + 10000;
    case 2:
      return static_cast<std::int64_t>(timeout_) + 5000;
    case 3:
      return 0;
    default:
      return static_cast<std::int64_t>(timeout_) + 20000;
  }
}

bool ExternalAccessoryPort::startDataCancel() { return writeAll(kDataCancel); }

// --- Checked block -----------------------------------------------------------

bool ExternalAccessoryPort::pollStatus(VuvaPrinterStatus_2* status,
                                       const std::function<bool(const VuvaPrinterStatus_2&)>& done, bool offlineEnds,
                                       bool* offline) {
  // *offline is set here but not cleared, so the caller must start it as false. After true, status
  // holds the read that ended the wait.
  const TimeOfDay start = timeOfDay();
  if (!isConnected()) return false;
  for (;;) {
    if (getParsedStatus(status, 2)) {
      if (offlineEnds && status->offline) {
        *offline = true;
        return true;
      }
      if (done(*status)) return true;
    }
    if (millisPassed(start, timeout_)) return false;
    pauseFor(secInterval());
    if (!isConnected()) return false;
  }
}

bool ExternalAccessoryPort::vuvaBegin(VuvaPrinterStatus_2* status, bool* finished) {
  *finished = true;
  if (!getParsedStatus(status, 2)) return false;
  // An offline printer gets nothing: the block cannot be confirmed.
  if (status->offline) return true;
  // The ETB sent here must show up in the printer's counter before the counter is cleared. The
  // wait for 0 afterwards gives vuvaEnd() a known starting point.
  if (!writeAll(kEtb)) throw PortException(kWritePortFailed);
  bool offline = false;
  if (!pollStatus(status, [](const VuvaPrinterStatus_2& s) { return s.etbCounter != 0; }, true, &offline)) {
    return false;
  }
  if (offline) return true;
  if (!writeAll(kEtbClear)) return false;
  *finished = false;
  return pollStatus(status, [](const VuvaPrinterStatus_2& s) { return s.offline || s.etbCounter == 0; }, false,
                    &offline);
}

bool ExternalAccessoryPort::escPosBegin(VuvaPrinterStatus_2* status) {
  if (!writeAll(kEscPosBegin)) return false;
  if (!isConnected()) return false;
  // A failed read must not pass for an online printer.
  return getParsedStatus(status, 2);
}

bool ExternalAccessoryPort::beginCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t) {
  if (status == nullptr) return false;
  if (escPos()) {
    if (!escPosBegin(status)) return false;
  } else {
    bool finished = false;
    if (!vuvaBegin(status, &finished)) return false;
    if (finished) return true;
  }
  // With -1 no time-out command is sent. The setting "d30" makes the last byte 0x1E; the settings
  // parser yields at most 255, and values given to setDataTimeoutSeconds() must keep to that range
  // to fit the byte.
  if (dataTimeoutSeconds_ >= 0) {
    const Bytes timeoutCommand = {0x1B, 0x1D, 0x03, 0x05, 0x01, static_cast<std::uint8_t>(dataTimeoutSeconds_)};
    if (!writeAll(timeoutCommand)) throw PortException(kDataCancelFailed);
  }
  return writeAll(kDataCancel);
}

bool ExternalAccessoryPort::endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t) {
  if (status == nullptr) return false;
  // The clock starts before the commands go out, so sending them counts against the limit too.
  const TimeOfDay start = timeOfDay();
  if (!writeAll(escPos() ? kEscPosEnd : kEtbEnd)) return false;
  if (!writeAll(kStatusMode)) return false;
  return escPos() ? escPosEnd(status, start) : vuvaEnd(status, start);
}

bool ExternalAccessoryPort::vuvaEnd(VuvaPrinterStatus_2* status, const TimeOfDay& start) {
  const std::uint32_t limit = endCheckedBlockTimeoutMillis_;
  for (;;) {
    while (!getParsedStatus(status, 2)) {
      if (millisPassed(start, limit)) return false;
      pauseFor(secShortInterval());
    }
    // kEtbEnd sends two ETB bytes onto a counter that the begin left at 0, so 2 means the printer
    // has reached the end of the block. Offline gives true as well, so the caller must look at
    // status->offline.
    if (status->offline || status->etbCounter == 2) return true;
    if (millisPassed(start, limit)) return false;
    pauseFor(secShortInterval());
  }
}

bool ExternalAccessoryPort::escPosEnd(VuvaPrinterStatus_2* status, const TimeOfDay& start) {
  const std::uint32_t limit = endCheckedBlockTimeoutMillis_;
  if (!writeAll(kStatusMode)) return false;
  // Kept over the turns: the counter reply may come in one turn and the status byte that ends the
  // wait in a later one.
  bool counterSeen = false;
  for (;;) {
    if (!writeAll(kDleEot1)) return false;
    auto byte = waitByte(start, limit);
    if (!byte) return false;
    while (*byte == 0x1B) {
      // A print-end counter reply: the seven bytes after ESC, the counter
      // the sixth of them.
      Bytes rest;
      for (;;) {
        auto got = read(7 - rest.size());
        if (!got) return false;
        rest.insert(rest.end(), got->begin(), got->end());
        if (rest.size() >= 7) break;
        if (millisPassed(start, limit)) return false;
        pauseFor(0.2);
      }
      if (rest[5] != 0) counterSeen = true;
      byte = waitByte(start, limit);
      if (!byte) return false;
    }
    // The mask tests the fixed bits of a DLE EOT 1 reply: 0x12 and 0x1A pass, while 0x1B gives
    // 0x13 and does not. Bit 0x08, set in 0x1A, reports offline and ends the wait without a
    // counter.
    if ((*byte & 0x93) == 0x12) {
      if (counterSeen || (*byte & 0x08)) break;
      if (millisPassed(start, limit)) return false;
      pauseFor(0.2);
    }
    if (!writeAll(kStatusMode)) return false;
  }
  // Leftover bytes are read away first, since escPosStatus() would take them for its own one-byte
  // replies.
  for (;;) {
    auto got = read(1);
    if (!got || got->empty()) break;
  }
  return escPosStatus(status);
}

// --- The Bluetooth module ----------------------------------------------------

bool ExternalAccessoryPort::enterATMode() {
  // The pauses keep the three slashes apart from the bytes sent before and after them.
  pauseFor(1.0);
  if (!writeAll(textBytes("///"))) return false;
  pauseFor(1.5);
  if (!writeAll(textBytes("AT*AILBA?\r"))) return false;
  // A good answer is the 7 characters of the title and 12 more. The module's error reply starts
  // with a line break, so it fails the prefix test.
  const auto answer = getPrinterResponseWithSettingTitle(std::string("*AILBA:"), 12, 10000);
  return answer && answer->rfind("*AILBA:", 0) == 0;
}

bool ExternalAccessoryPort::disconnectBluetoothConnection() {
  if (!writeAll(textBytes("AT*AMWS=10,0,0,0,1,0\r"))) return false;
  const TimeOfDay start = timeOfDay();
  // Success is the link going down; a reply from the module is not read.
  for (;;) {
    pauseFor(0.1);
    if (!isConnected()) return true;
    if (millisPassed(start, timeout_)) return false;
    pauseFor(0.2);
  }
}

bool ExternalAccessoryPort::disconnect() { return enterATMode() && disconnectBluetoothConnection(); }

ModuleReply searchModuleReply(std::string_view text, const std::optional<std::string>& settingTitle,
                              int settingLength) {
  static constexpr std::string_view kError = "\r\nERROR\r\n";
  static constexpr std::string_view kOk = "\r\nOK\r\n";
  // An error ends the search whether or not a title was given. With neither ending in the text,
  // more bytes are needed.
  if (text.find(kError) != std::string_view::npos) return {true, std::string(kError)};
  if (text.find(kOk) == std::string_view::npos) return {false, std::nullopt};
  if (!settingTitle) return {true, std::string(kOk)};
  // The title comes before the OK; without it, or without all the
  // characters asked for after it, there is no answer.
  const std::size_t at = text.find(*settingTitle);
  if (at == std::string_view::npos) return {true, std::nullopt};
  if (settingLength <= 0) return {true, std::string(text.substr(at))};
  // For "\r\n*AILBA:0123456789AB\r\nOK\r\n" and length 12 the title is at 2, so from is 9 and the
  // answer is "*AILBA:0123456789AB".
  const std::size_t from = at + settingTitle->size();
  if (text.size() - from < static_cast<std::size_t>(settingLength)) return {true, std::nullopt};
  return {true, *settingTitle + std::string(text.substr(from, static_cast<std::size_t>(settingLength)))};
}

std::optional<std::string> ExternalAccessoryPort::getPrinterResponseWithSettingTitle(
    const std::optional<std::string>& settingTitle, int settingLength, int timeoutMillis) {
  // The limit is in whole seconds and at least one: 400 gives 1 second and 2500 gives 2.
  const platform::Duration limit = timeoutMillis < 1000 ? platform::Duration(std::chrono::seconds(1))
                                                        : platform::Duration(std::chrono::seconds(timeoutMillis / 1000));
  const platform::TimePoint start = platform::now();
  auto got = connection_.read(512, 512, true);
  if (!got) return std::nullopt;
  Bytes gathered;
  for (;;) {
    append(gathered, *got);
    // The view is made anew on each turn, because append() may move the bytes.
    const std::string_view text(reinterpret_cast<const char*>(gathered.data()), gathered.size());
    ModuleReply reply = searchModuleReply(text, settingTitle, settingLength);
    // A complete reply may carry no answer, and none is then returned without further waiting.
    if (reply.complete) return std::move(reply.answer);
    if (platform::now() - start > limit) return std::nullopt;
    pauseFor(0.2);
    got = connection_.read(512, 512, true);
    if (!got) return std::nullopt;
  }
}

}  // namespace printer

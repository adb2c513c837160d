// The barcode reader behind a Vuva printer: its status and data replies, the
// scans waiting to be fetched, and the ways the replies go wrong.

#include "tools/emulator/printer_model.h"

namespace tools {

namespace {

constexpr std::uint8_t kStatusRequest = 0x31;
constexpr std::uint8_t kDataRequest = 0x32;
// As a length this is 0x0401, so both bytes of the announced length are non-zero (01 then 04 on
// the wire).
constexpr std::size_t kTooLong = 1025;
constexpr auto kLate = std::chrono::milliseconds(1000);

// Bytes that begin no reply: no 1B 1D 42 in them.
const EmulatorBytes kNoise{0x55, 0x1B, 0x1D, 0x00, 0x42, 0x31, 0x1B};

}  // namespace

void PrinterModel::attachBarcodeReader() {
  std::lock_guard<std::mutex> g(mutex_);
  readerAttached_ = true;
}

void PrinterModel::detachBarcodeReader() {
  std::lock_guard<std::mutex> g(mutex_);
  readerAttached_ = false;
  // Waiting scans go with the reader, so one attached again starts with an empty queue.
  scans_.clear();
}

void PrinterModel::scanBarcode(const EmulatorBytes& data) {
  std::lock_guard<std::mutex> g(mutex_);
  if (readerAttached_) scans_.push_back(data);
}

void PrinterModel::setBarcodeReaderFault(BarcodeReaderFault fault) {
  std::lock_guard<std::mutex> g(mutex_);
  readerFault_ = fault;
}

std::size_t PrinterModel::readerStatusRequests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return readerStatusRequests_;
}

std::size_t PrinterModel::readerDataRequests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return readerDataRequests_;
}

std::size_t PrinterModel::readerOpenCommands() const {
  std::lock_guard<std::mutex> g(mutex_);
  return readerOpenCommands_;
}

// Touches the counters and the scan queue without locking, unlike the public methods, so mutex_
// must already be held.
void PrinterModel::answerBarcodeReader(const std::shared_ptr<Link>& link, std::uint8_t request) {
  if (request == kStatusRequest) {
    ++readerStatusRequests_;
    // The request is counted before this return, so a test can still see that the host asked.
    if (readerFault_ == BarcodeReaderFault::NoAnswer) return;
    // Detached gives 0x00, attached with nothing waiting 0x02, attached with a scan waiting 0x03.
    const std::uint8_t status =
        static_cast<std::uint8_t>(readerAttached_ ? (0x02 | (scans_.empty() ? 0x00 : 0x01)) : 0x00);
    sendReaderReply(link, {0x1B, 0x1D, 0x42, 0x31, status});
    return;
  }
  if (request != kDataRequest) {
    ++readerOpenCommands_;
    return;
  }
  ++readerDataRequests_;
  EmulatorBytes data;
  // The scan leaves the queue before the faults apply, so a spoiled reply still uses it up. With
  // no scan waiting the reply announces length 0.
  if (!scans_.empty()) {
    data = std::move(scans_.front());
    scans_.pop_front();
  }
  // Taken before the faults change the data: with TrailingBytes a 5-byte scan announces 5 but
  // carries 8.
  std::size_t announced = data.size();
  switch (readerFault_) {
    case BarcodeReaderFault::LengthTooLong:
      data.assign(kTooLong, 0x41);
      announced = kTooLong;
      break;
    case BarcodeReaderFault::LengthZero:
      data.clear();
      announced = 0;
      break;
    case BarcodeReaderFault::TrailingBytes:
      data.insert(data.end(), {0x7A, 0x7A, 0x7A});
      break;
    default:
      break;
  }
  // The length goes low byte first, so 1025 is sent as 01 04.
  EmulatorBytes replyBytes{0x1B, 0x1D, 0x42, 0x32, static_cast<std::uint8_t>(announced & 0xFF),
                           static_cast<std::uint8_t>(announced >> 8)};
  replyBytes.insert(replyBytes.end(), data.begin(), data.end());
  // The reply is built now, but sendReaderReply reads readerFault_ again when it runs, so a fault
  // set meanwhile shapes the sending.
  if (readerFault_ == BarcodeReaderFault::LateData) {
    at(clock_->now() + kLate, [this, link, replyBytes] { sendReaderReply(link, replyBytes); });
    return;
  }
  sendReaderReply(link, replyBytes);
}

void PrinterModel::sendReaderReply(const std::shared_ptr<Link>& link, const EmulatorBytes& replyBytes) {
  std::vector<EmulatorBytes> pieces;
  // The cut falls inside the header: a status reply goes out as 4 bytes and then 1.
  if (readerFault_ == BarcodeReaderFault::SplitReply && replyBytes.size() > 4) {
    pieces.emplace_back(replyBytes.begin(), replyBytes.begin() + 4);
    pieces.emplace_back(replyBytes.begin() + 4, replyBytes.end());
  } else if (readerFault_ == BarcodeReaderFault::NoiseBeforeHeader) {
    // The noise ends in 1B and the reply starts with 1B, so the host must find the header after a
    // doubled 1B.
    EmulatorBytes noisy = kNoise;
    noisy.insert(noisy.end(), replyBytes.begin(), replyBytes.end());
    pieces.push_back(std::move(noisy));
  } else {
    pieces.push_back(replyBytes);
  }
  for (const EmulatorBytes& piece : pieces) {
    if (settings_.readerRepliesInBlocks && !isAccessoryLink(*link)) {
      reply(*link, statusBlock(false, &piece));
    } else {
      reply(*link, piece);
    }
  }
}

}  // namespace tools

// The negotiated printer of the printer model: its UDP answers, the pairs it
// takes print connections from, its replies on the print link and their
// faults. (What it does with the bytes of a print link is in
// printer_model.cpp, beside the other printers.)

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "tools/emulator/printer_model.h"

namespace tools {

namespace {

constexpr std::uint8_t kRequestHead[8] = {0x00, 0x00, 0x30, 0x00, 0x23, 0x8C, 0x00, 0x05};
constexpr std::size_t kRequestLength = 13;
constexpr std::uint8_t kConnectionRequest = 0x31;
constexpr std::uint8_t kStatusRequest = 0x30;

}  // namespace

std::optional<EmulatorBytes> PrinterModel::answerNegotiation(const std::uint8_t* datagram, std::size_t size,
                                                             const std::string& sender) {
  if (settings_.printer != EmulatedPrinter::Negotiated || datagram == nullptr || size != kRequestLength ||
      std::memcmp(datagram, kRequestHead, sizeof kRequestHead) != 0) {
    return std::nullopt;
  }
  const std::uint8_t kind = datagram[8];
  if (kind != kConnectionRequest && kind != kStatusRequest) return std::nullopt;
  std::lock_guard<std::mutex> g(mutex_);

  // A fault spoils this answer while it has answers left to spoil.
  NegotiationFault fault;
  if (!spoiledAnswers_ || *spoiledAnswers_ > 0) {
    fault = negotiationFault_;
    if (spoiledAnswers_) --*spoiledAnswers_;
  }
  negotiationTimes_.push_back(clock_->now());
  std::uint16_t port = 0;
  if (kind == kConnectionRequest) {
    port = static_cast<std::uint16_t>((datagram[9] << 8) | datagram[10]);
    ++connectionRequests_;
  } else {
    countStatusRequest();
  }
  if (fault.silent) return std::nullopt;
  if (kind == kConnectionRequest) announced_.push_back({sender, port});

  EmulatorBytes answer(datagram, datagram + sizeof kRequestHead);
  in_addr seen{};
  inet_pton(AF_INET, fault.address.value_or(sender).c_str(), &seen);
  const auto* a = reinterpret_cast<const std::uint8_t*>(&seen.s_addr);
  answer.insert(answer.end(), a, a + 4);
  const std::uint16_t reported = fault.port.value_or(port);
  answer.push_back(static_cast<std::uint8_t>(reported >> 8));
  answer.push_back(static_cast<std::uint8_t>(reported & 0xFF));
  const EmulatorBytes block = negotiatedStatusBlock();
  answer.insert(answer.end(), block.begin(), block.end());
  if (fault.length) answer.resize(*fault.length, 0x00);
  return answer;
}

bool PrinterModel::takeAnnouncedPair(const std::string& address, std::uint16_t port) {
  std::lock_guard<std::mutex> g(mutex_);
  const auto it = std::find_if(announced_.begin(), announced_.end(),
                               [&](const Announced& a) { return a.address == address && a.port == port; });
  if (it == announced_.end()) {
    ++refusedConnections_;
    return false;
  }
  announced_.erase(it);
  return true;
}

void PrinterModel::setNegotiationFault(NegotiationFault fault, std::optional<std::size_t> answers) {
  std::lock_guard<std::mutex> g(mutex_);
  negotiationFault_ = std::move(fault);
  spoiledAnswers_ = answers;
}

void PrinterModel::setReplyJunk(EmulatorBytes junk) {
  std::lock_guard<std::mutex> g(mutex_);
  replyJunk_ = std::move(junk);
}

std::size_t PrinterModel::connectionRequests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return connectionRequests_;
}

std::vector<platform::TimePoint> PrinterModel::negotiationTimes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return negotiationTimes_;
}

std::size_t PrinterModel::refusedConnections() const {
  std::lock_guard<std::mutex> g(mutex_);
  return refusedConnections_;
}

EmulatorBytes PrinterModel::negotiatedStatusBlock() const {
  // The block of the status port: its second byte has bit 7 set, and no
  // payload follows.
  return statusBlock(true, nullptr);
}

void PrinterModel::replyNegotiated(Link& link, const EmulatorBytes& bytes) {
  EmulatorBytes out = replyJunk_;
  out.insert(out.end(), bytes.begin(), bytes.end());
  reply(link, std::move(out));
}

}  // namespace tools

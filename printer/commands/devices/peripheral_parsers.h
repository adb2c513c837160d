#pragma once
// Reply parsers for the devices behind the printer: whether a customer
// display, a barcode reader or a scale is attached, and the scale's weight.
// A parser gives the bytes to send and a completion handler that examines the
// reply bytes read so far. A handler refers to its parser's results without
// keeping them alive: once the parser is gone it changes nothing and answers
// "no reply yet" (0; the weight record handler answers 2).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "printer/commands/types.h"

namespace printer {

// bytes is the receive buffer and *count the number of bytes in it; the
// handler may move bytes to the start of the buffer and lower *count. The
// result is one of the SCPResult values.
using SCPCompletionHandler = std::function<std::int64_t(std::uint8_t* bytes, std::int32_t* count)>;

// No reply frame found yet.
inline constexpr std::int64_t kSCPResultNone = 0;
// A reply was parsed and the parser's results are set.
inline constexpr std::int64_t kSCPResultParsed = 1;
// A weight frame was found but is not complete, or holds no weight record.
inline constexpr std::int64_t kSCPResultIncomplete = 2;

class ISCPParser {
 public:
  ISCPParser() = default;
  virtual ~ISCPParser() = default;
  ISCPParser(const ISCPParser&) = delete;
  ISCPParser& operator=(const ISCPParser&) = delete;

  // The query to write to the printer; none in the base.
  virtual std::optional<Bytes> createSendCommands() const { return std::nullopt; }
  // The command that asks the printer for the reply; none in the base.
  virtual std::optional<Bytes> createReceiveCommands() const { return std::nullopt; }

  // A copy of the handler; empty until one is installed.
  SCPCompletionHandler completionHandler() const { return completionHandler_; }
  void setCompletionHandler(SCPCompletionHandler completionHandler) {
    completionHandler_ = std::move(completionHandler);
  }

 private:
  SCPCompletionHandler completionHandler_;
};

// Learns whether a device is attached from the printer's reply to a
// connect query: the query's own 4 bytes, then a status byte whose bit 1
// tells.
class ISCPConnectParser : public ISCPParser {
 public:
  ISCPConnectParser();

  bool connect() const { return state_->connect; }
  bool connectInternal() const { return state_->connect; }
  void setConnectInternal(bool connectInternal) { state_->connect = connectInternal; }

 protected:
  // Installs the connect reply handler for the reply header (the query).
  void installConnectHandler(const Bytes& header);

 private:
  struct State {
    bool connect = false;
  };
  std::shared_ptr<State> state_;
};

// The customer display's connect query.
class SDCPConnectParser : public ISCPConnectParser {
 public:
  SDCPConnectParser();
  std::optional<Bytes> createSendCommands() const override;
};

// The barcode reader's connect query.
class SBcrCPConnectParser : public ISCPConnectParser {
 public:
  SBcrCPConnectParser();
  std::optional<Bytes> createSendCommands() const override;
};

// The scale's connect query.
class SSCPConnectParser : public ISCPConnectParser {
 public:
  SSCPConnectParser();
  std::optional<Bytes> createSendCommands() const override;
};

// Reads a scale reply frame (1B 1D 42 52, a 16-bit little-endian length,
// the data) and hands its data to the inner handler, which reads the
// scale's own record. A complete frame is taken out of the buffer whatever
// the inner handler finds in it; an incomplete one is left in place.
class ISSCPWeightParser : public ISCPParser {
 public:
  ISSCPWeightParser();

  // 0 until a weight has been read, then what the record says.
  std::int64_t status() const { return state_->status; }
  std::string weight() const { return state_->weight; }

  std::optional<Bytes> createSendCommands() const override;
  std::optional<Bytes> createReceiveCommands() const override;

  SCPCompletionHandler innerCompletionHandler() const { return state_->inner; }
  void setInnerCompletionHandler(SCPCompletionHandler innerCompletionHandler) {
    state_->inner = std::move(innerCompletionHandler);
  }
  std::int64_t statusInternal() const { return state_->status; }
  void setStatusInternal(std::int64_t statusInternal) { state_->status = statusInternal; }
  std::string weightInternal() const { return state_->weight; }
  void setWeightInternal(std::string weightInternal) { state_->weight = std::move(weightInternal); }

 protected:
  struct State {
    SCPCompletionHandler inner;
    std::int64_t status = 0;
    std::string weight;
  };
  std::weak_ptr<State> weakState() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// The APS scale's weight: a 20-byte record 0A, a status letter, ..., the
// weight text, 0D. Status 1 is 5A at offset 1, else 3 with 4D at offset 4,
// else 2.
class APSWeightParserImpl : public ISSCPWeightParser {
 public:
  APSWeightParserImpl();
  // The weight query followed by the scale frame of one weight request.
  std::optional<Bytes> createSendCommands() const override;
};

}  // namespace printer

#pragma once
// Command builders for a scale attached to the printer. passThroughCommands
// wraps the collected commands into the frames the printer forwards to the
// scale.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

// The base of scale command builders: verbatim appends and the scale
// operations, which append nothing here.
class ISSCBBuilder {
 public:
  ISSCBBuilder() = default;
  virtual ~ISSCBBuilder() = default;
  ISSCBBuilder(const ISSCBBuilder&) = delete;
  ISSCBBuilder& operator=(const ISSCBBuilder&) = delete;

  // A new buffer on each call; commands stays as it is.
  Bytes passThroughCommands() const;

  void appendByte(std::uint8_t data);
  void appendData(const Bytes& otherData);
  // A null pointer appends nothing, whatever the length.
  void appendBytes(const std::uint8_t* bytes, std::uint64_t length);

  virtual void appendZeroClear() {}
  virtual void appendUnitChange() {}

  // The live command buffer.
  Bytes& commands() { return commands_; }
  const Bytes& commands() const { return commands_; }

 private:
  Bytes commands_;
};

// The APS scale: each command is a letter between LF and CR.
class APSBuilderImpl : public ISSCBBuilder {
 public:
  void appendZeroClear() override;
  void appendUnitChange() override;
  void appendWeightRequest();
};

}  // namespace printer

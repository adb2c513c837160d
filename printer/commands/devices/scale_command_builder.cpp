/*
 * Gathers scale commands in the base's single buffer and frames them for the printer only when
 * asked. The APS commands and the verbatim appends share that buffer, so the scale receives them
 * in call order.
 */
#include "printer/commands/devices/scale_command_builder.h"

#include "printer/commands/control_code.h"
#include "printer/commands/generic.h"
#include "printer/commands/devices/pass_through.h"

namespace printer {

Bytes ISSCBBuilder::passThroughCommands() const { return passThroughFrames(kPassThroughScale, commands_); }

void ISSCBBuilder::appendByte(std::uint8_t data) { SCBGeneric::appendByte(commands_, data); }

void ISSCBBuilder::appendData(const Bytes& otherData) { SCBGeneric::appendData(commands_, otherData); }

void ISSCBBuilder::appendBytes(const std::uint8_t* bytes, std::uint64_t length) {
  if (bytes == nullptr) return;
  commands_.insert(commands_.end(), bytes, bytes + length);
}

void APSBuilderImpl::appendZeroClear() { SCBGeneric::appendBytes(commands(), {SCBControlCodeLF, 0x5A, 0x0D}); }

void APSBuilderImpl::appendUnitChange() { SCBGeneric::appendBytes(commands(), {SCBControlCodeLF, 0x55, 0x0D}); }

// Not virtual, unlike the other two commands, so it is reachable only through the concrete type.
void APSBuilderImpl::appendWeightRequest() { SCBGeneric::appendBytes(commands(), {SCBControlCodeLF, 0x57, 0x0D}); }

}  // namespace printer

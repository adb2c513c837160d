#pragma once
// The eight error forms of a port, as a table: each call gives true when the
// form answered its failure result (0 or nothing).

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "printer/ioport/facade/da_zera.h"

namespace facade_test {

struct ErrorForm {
  std::function<bool(printer::PortError*)> failed;
  const char* description;
  const char* reason;  // of the failure each form meets in the tests
};

// readOutsideBuffer: the read asks for more than its buffer holds (the way a
// transport that cannot fail a read is made to fail one).
inline std::vector<ErrorForm> errorForms(printer::DAZera& port, bool readOutsideBuffer) {
  struct Room {
    printer::VuvaPrinterStatus_2 status{};
    std::uint8_t buffer[16] = {};
  };
  auto r = std::make_shared<Room>();
  printer::DAZera* p = &port;
  const std::uint32_t readOffset = readOutsideBuffer ? 8 : 0;
  return {
      {[r, p](printer::PortError* e) { return p->writePort(r->buffer, 16, 0, 16, e) == 0; },
       "WritePort : PortException", "Native WritePort failed"},
      {[r, p, readOffset](printer::PortError* e) { return p->readPort(r->buffer, 16, readOffset, 16, e) == 0; },
       "ReadPort : PortException", "Native ReadPort failed"},
      {[r, p](printer::PortError* e) { return p->getParsedStatus(&r->status, 2, e) == 0; },
       "GetParsedStatus : PortException", "Native GetParsedStatusEx failed"},
      {[p](printer::PortError* e) { return p->getOnlineStatusWithError(e) == 0; }, "GetOnlineStatus : PortException",
       "Native GetOnlineStatus failed"},
      {[p](printer::PortError* e) { return !p->getFirmwareInformation(e); }, "GetFirmwareInformation : PortException",
       "Native GetFirmwareInformation failed"},
      {[p](printer::PortError* e) { return !p->getDipSwitchInformation(e); },
       "GetDipSwitchInformation : PortException", "Native GetDipSwitchInformation failed"},
      {[r, p](printer::PortError* e) { return p->beginCheckedBlock(&r->status, 2, e) == 0; },
       "BeginCheckedBlock : PortException", "Native BeginCheckedBlockEx failed"},
      {[r, p](printer::PortError* e) { return p->endCheckedBlock(&r->status, 2, e) == 0; },
       "EndCheckedBlock : PortException", "Native EndCheckedBlockEx failed"},
  };
}

// Every form fails with its description and reason, code -1 and the
// library's domain; without an out-pointer it only answers.
inline void expectErrorObjects(const std::vector<ErrorForm>& forms) {
  for (const auto& f : forms) {
    printer::PortError error;
    EXPECT_TRUE(f.failed(&error)) << f.description;
    EXPECT_EQ(error.code, -1) << f.description;
    EXPECT_EQ(error.domain, printer::DAZera::kErrorDomain) << f.description;
    EXPECT_EQ(error.description, f.description);
    EXPECT_EQ(error.failureReason, f.reason) << f.description;
    EXPECT_TRUE(f.failed(nullptr)) << f.description;
  }
}

}  // namespace facade_test

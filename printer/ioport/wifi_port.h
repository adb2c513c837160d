#pragma once
// The negotiated LAN port: the port the facade gives for settings holding
// "WL" (the factory slot PortTransportFactories::wiFiPort). Its printer
// takes a print connection only from a client that has announced it: before
// connecting, the port tells the printer by UDP (port 9100) from which local
// TCP port it will connect, and the printer answers with its status. Print
// data and replies then go over TCP port 9100; the status always comes by
// UDP request. Its checked block reads the button security from DIP switch 1
// and waits for the printer's print end counter.
//
// Every failure raises PortException with a reason of this port's own,
// ending " in <operation>."; getOnlineStatus never raises. The port holds no
// LAN handle and no name or settings; of DAZera's fields it uses only the
// I/O time-out and the end-checked-block time-out.
//
// The print connection is made when the port is made. A failed send or
// receive closes it, and the next write, read or status request negotiates
// and connects again. Every wait runs on the platform clock; the limits
// count whole seconds of the I/O time-out (or of the end time-out).
//
// One thread uses a port at a time, as for every DAZera.

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "printer/ioport/facade/da_zera.h"

namespace printer {

class WiFiReplyWindow;

class WiFiPort : public DAZera {
 public:
  // The port for a printer's dotted IPv4 address, negotiated and connected;
  // null when that fails within the I/O time-out. The end-checked-block
  // time-out starts at the I/O time-out, raised to 10000 ms.
  static std::shared_ptr<WiFiPort> init(const std::string& address, std::uint32_t ioTimeoutMillis, bool doNagle,
                                        bool doKeepAlive);
  // Closes the print connection (gracefulClose) before DAZera's teardown.
  ~WiFiPort() override;

  // The error forms reach the operations below.
  using DAZera::beginCheckedBlock;
  using DAZera::endCheckedBlock;
  using DAZera::getDipSwitchInformation;
  using DAZera::getFirmwareInformation;
  using DAZera::getOnlineStatus;
  using DAZera::getParsedStatus;
  using DAZera::readPort;
  using DAZera::writePort;

  // One send of at most 1024 bytes from buffer + offset: the bytes accepted.
  std::uint32_t writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                          std::uint32_t size) override;
  // One receive of at most size bytes, waiting up to the I/O time-out: their
  // number, 0 when the printer has closed the connection.
  std::uint32_t readPort(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                         std::uint32_t size) override;
  // As readPort, but waiting at most waitMillis for the first bytes: nothing
  // within that time gives 0 and keeps the connection. A status block the
  // bytes end inside is read whole, within the I/O time-out and the room.
  std::uint32_t readPortWithin(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                               std::uint32_t size, std::uint32_t waitMillis) override;
  // The status by UDP request, into the caller's record of the level.
  void getParsedStatus(void* status, std::uint32_t level) override;
  // False when offline or when the status could not be had; never raises.
  bool getOnlineStatus() override;
  // {"ModelName": the text before "Ver", "FirmwareVersion": all after it}.
  FirmwareDictionary getFirmwareInformation() override;
  // The same as getFirmwareInformation.
  FirmwareDictionary getFirmwareInformation2() override;
  // From the DIP replies of channels 1 and 2 (no model or firmware gate).
  DipSwitchDictionary getDipSwitchInformation() override;
  void beginCheckedBlock(void* status, std::uint32_t level) override;
  void endCheckedBlock(void* status, std::uint32_t level) override;
  bool disconnect() override { return true; }
  bool connected() override { return true; }
  // The last firmware text the printer gave, "" before the first.
  std::string firmwareInformation() const override;
  // The last DIP replies (channel 1, channel 2), none before the first.
  std::optional<std::vector<Bytes>> dipSwitchInformation() const override;

  // Announces a new local port by UDP until the printer accepts it, then
  // connects from that port. False, with everything closed again, when that
  // fails.
  bool getSocket();
  // Closes the print connection: half-closes, drains what the printer still
  // sends (for at most about 2 s), closes. Nothing when it is closed.
  void gracefulClose();
  // Whether the first print end counter reply 1B 1D 03 00 00 00 n 00 among
  // the status blocks in the bytes carries the expected n. False when there
  // is none and for fewer than 8 bytes.
  static bool isPrintEndCounter(const std::uint8_t* bytes, std::int32_t length, std::uint8_t expected);
  // Asks for the DIP switches of a channel: the reply's channel digit and
  // switch byte, or nothing when none came (or the printer closed).
  std::optional<Bytes> retrieveDipSwitchInformation(std::int32_t channel);

  // The printer's dotted address.
  const std::string& ipAddress() const { return m_ipAddress; }
  // Whether the print connection is open.
  bool printConnectionOpen() const { return m_primarySocket >= 0; }

 protected:
  // A port that has not negotiated yet; init makes the ones that have.
  WiFiPort(const std::string& address, std::uint32_t ioTimeoutMillis, bool doNagle, bool doKeepAlive);
  // A port of this kind with no printer behind it, for a stand-in that
  // overrides what it answers: nothing it does not override can connect.
  explicit WiFiPort(std::uint32_t ioTimeoutMillis) : WiFiPort("", ioTimeoutMillis, false, true) {}

 private:
  // The whole seconds the I/O time-out allows a wait.
  std::uint32_t ioLimitSeconds() const { return timeoutMillis() / 1000; }
  // Reopens a closed print connection; false when that fails.
  bool ensureConnected();
  // What every write and read checks first: the bytes lie inside the buffer
  // (else it raises failure), and the print connection is open or reopens.
  void startTransfer(const void* buffer, std::size_t bufferLength, std::uint32_t offset, std::uint32_t size,
                     const char* failure, const char* operation);
  // One receive on the print connection; a failure closes it and raises.
  std::size_t receiveOrClose(std::uint8_t* into, std::size_t size, platform::TimePoint deadline);
  // A status by UDP into a level 2 record; raises with the operation's own
  // reasons (getParsedStatus's).
  void takeStatus(VuvaPrinterStatus_2* status);
  // Sends all bytes; false for a shortfall (and when the write raised).
  bool sendAll(const std::uint8_t* bytes, std::size_t size);
  template <std::size_t N>
  bool sendAll(const std::array<std::uint8_t, N>& bytes) {
    return sendAll(bytes.data(), N);
  }
  // One read of a wait into window; false when the read raised.
  bool readInto(WiFiReplyWindow& window);

  sockaddr_in m_address{};
  int m_primarySocket = -1;
  bool m_doNagel = false;
  bool m_doKeepAlive = true;
  std::string m_ipAddress;
  VuvaPrinterStatus_2 m_status{};
  // What the printer last answered to the information requests.
  std::string firmware_;
  std::optional<std::vector<Bytes>> dipSwitches_;
};

}  // namespace printer

// The Bluetooth LE port on the radio simulator (confirmations come at once).
//
// Send: 1 MiB through BLEPort::sendData (BM_SendData) against the same
// confirmed 100-byte writes issued straight on the layer, each waited for
// before the next (BM_LayerWrites).
//
// Receive: printer bytes in 20-byte notifications taken by a status read
// that polls until the status block after them has come
// (BM_ReceiveByStatusPolls/1 and /4, MiB). The printer sends them from a
// thread of its own in pieces of 16 KiB, each once the port's queue has
// taken the one before, as a radio's pace would: without it the simulator
// would queue every notification at once.
//
// The clock is a TestClock that moves by itself when a poll sleeps, so the
// figures are the port's own work, not its 200 ms pauses.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/bluetooth_le/backend.h"
#include "platform/semaphore.h"
#include "printer/ioport/ble/ble_port.h"
#include "tools/emulator/bluetooth_le_simulator.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

// Takes what it is given and answers nothing.
class Sink final : public tools::SerialDevice {
 public:
  void link(std::function<void(const tools::SimBytes&)>) override {}
  void unlink() override {}
  void receive(const tools::SimBytes&) override {}
};

std::vector<std::uint8_t> makeText(std::size_t size) {
  // Printable text: no byte of it starts a status block.
  std::vector<std::uint8_t> text(size);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>('A' + i % 26);
  return text;
}

tools::SimulatedPeripheral printer(const std::string& name, const std::uint8_t last,
                                   std::shared_ptr<tools::SerialDevice> device) {
  tools::SimulatedPeripheral p;
  p.name = name;
  p.manufacturerData = std::vector<std::uint8_t>{0xB0, 0x01, 0x8C, 0xDE, 0x52, 0x01, 0x02, last, 0x00, 'B'};
  p.services = {tools::BluetoothLESimulator::printerSerialService()};
  p.device = std::move(device);
  return p;
}

// Answers the status request with the bytes given, in paced pieces.
class PacedPrinter final : public tools::SerialDevice {
 public:
  ~PacedPrinter() override { join(); }
  void setReply(std::vector<std::uint8_t> reply) { reply_ = std::move(reply); }
  void setQueue(std::shared_ptr<platform::DispatchQueue> queue) { queue_ = std::move(queue); }
  void link(std::function<void(const tools::SimBytes&)> send) override { send_ = std::move(send); }
  void unlink() override {}
  void receive(const tools::SimBytes& bytes) override {
    static const std::vector<std::uint8_t> request = {0x1B, 0x06, 0x01};
    if (std::search(bytes.begin(), bytes.end(), request.begin(), request.end()) == bytes.end()) return;
    join();
    sender_ = std::thread([this] {
      constexpr std::size_t kPiece = 16 * 1024;
      for (std::size_t at = 0; at < reply_.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, reply_.size() - at);
        send_(tools::SimBytes(reply_.begin() + static_cast<long>(at), reply_.begin() + static_cast<long>(at + n)));
        if (queue_) queue_->sync([] {});
      }
    });
  }
  void join() {
    if (sender_.joinable()) sender_.join();
  }

 private:
  std::vector<std::uint8_t> reply_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  std::function<void(const tools::SimBytes&)> send_;
  std::thread sender_;
};

struct Radio {
  std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
  std::shared_ptr<tools::BluetoothLESimulator> sim = tools::BluetoothLESimulator::create();
  std::shared_ptr<PacedPrinter> replies = std::make_shared<PacedPrinter>();

  Radio() {
    clock->setAutoAdvance(true);
    platform::setClock(clock);
    platform::setBluetoothLEBackend(sim);
    sim->setRecording(false);
    sim->addPeripheral(printer("SendPrinter", 0x03, std::make_shared<Sink>()));
    sim->addPeripheral(printer("LayerPrinter", 0x04, std::make_shared<Sink>()));
    sim->addPeripheral(printer("ReplyPrinter", 0x05, replies));
  }
};

Radio& radio() {
  static Radio* r = new Radio();
  return *r;
}

printer::BLEPort& openPort(const char* name) {
  radio();
  auto* port = new printer::BLEPort();
  if (!port->openWithName(name, 10, nullptr)) {
    std::fprintf(stderr, "bench_ble: %s does not open\n", name);
    std::abort();
  }
  return *port;
}

void BM_SendData(benchmark::State& state) {
  static printer::BLEPort& port = openPort("SendPrinter");
  const std::vector<std::uint8_t> job = makeText(kMiB);
  for (auto _ : state) {
    if (port.sendData(job, nullptr) != static_cast<long>(job.size())) state.SkipWithError("send failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
}
BENCHMARK(BM_SendData)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same writes on the layer itself: one confirmed write of 100 bytes at a
// time, the next once the confirmation has come.
class Writer final : public platform::CBCentralManagerDelegate, public platform::CBPeripheralDelegate {
 public:
  using platform::CBCentralManagerDelegate::centralManager;
  using platform::CBPeripheralDelegate::peripheral;
  void centralManagerDidUpdateState(platform::CBCentralManager&) override {}
  void centralManager(platform::CBCentralManager&, platform::DidDiscoverPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& p, const platform::CBAdvertisementData&,
                      long) override {
    if (p->name() == "LayerPrinter" && !found) {
      found = p;
      step.signal();
    }
  }
  void centralManager(platform::CBCentralManager&, platform::DidConnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>&) override {
    step.signal();
  }
  void peripheral(platform::CBPeripheral&, platform::DidDiscoverServices, const platform::CBErrorRef&) override {
    step.signal();
  }
  void peripheral(platform::CBPeripheral&, platform::DidDiscoverCharacteristicsForService,
                  const std::shared_ptr<platform::CBService>&, const platform::CBErrorRef&) override {
    step.signal();
  }
  void peripheral(platform::CBPeripheral&, platform::DidWriteValueForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>&, const platform::CBErrorRef&) override {
    step.signal();
  }

  platform::Semaphore step;
  std::shared_ptr<platform::CBPeripheral> found;
};

void BM_LayerWrites(benchmark::State& state) {
  radio();
  static auto writer = std::make_shared<Writer>();
  static auto* central =
      new platform::CBCentralManager(writer, platform::DispatchQueue::createSerial("bench.layer"));
  static std::shared_ptr<platform::CBCharacteristic> output = [] {
    const auto forever = platform::TimePoint::max();
    central->scanForPeripheralsWithServices(std::nullopt, {});
    writer->step.waitUntil(forever);
    central->stopScan();
    writer->found->setDelegate(writer);
    central->connectPeripheral(writer->found, {});
    writer->step.waitUntil(forever);
    writer->found->discoverServices(std::nullopt);
    writer->step.waitUntil(forever);
    auto service = writer->found->services().front();
    writer->found->discoverCharacteristics(std::nullopt, service);
    writer->step.waitUntil(forever);
    for (const auto& c : service->characteristics()) {
      if (c->UUID() == platform::CBUUID::UUIDWithString(printer::kBLEWriteCharacteristicUUID)) return c;
    }
    std::abort();
  }();
  const std::vector<std::uint8_t> job = makeText(kMiB);
  for (auto _ : state) {
    for (std::size_t at = 0; at < job.size(); at += 100) {
      const std::size_t n = std::min<std::size_t>(100, job.size() - at);
      writer->found->writeValue(std::vector<std::uint8_t>(job.begin() + static_cast<long>(at),
                                                          job.begin() + static_cast<long>(at + n)),
                                output, platform::CBCharacteristicWriteType::WithResponse);
      writer->step.waitUntil(platform::TimePoint::max());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
}
BENCHMARK(BM_LayerWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReceiveByStatusPolls(benchmark::State& state) {
  static printer::BLEPort& port = openPort("ReplyPrinter");
  Radio& r = radio();
  std::vector<std::uint8_t> reply = makeText(static_cast<std::size_t>(state.range(0)) * kMiB);
  const std::vector<std::uint8_t> block = {0x23, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  reply.insert(reply.end(), block.begin(), block.end());
  r.replies->setReply(reply);
  r.replies->setQueue(port.dispatchQueue());
  for (auto _ : state) {
    printer::VuvaPrinterStatus_2 status{};
    if (!port.getParsedStatus(&status, 1000000, true) || status.offline != 1) state.SkipWithError("no status");
    r.replies->join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ReceiveByStatusPolls)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

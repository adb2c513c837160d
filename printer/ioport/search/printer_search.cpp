// The search over one interface or all of them, and the Bluetooth LE search
// through its factory.

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/dispatch.h"
#include "platform/dispatch_group.h"
#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"

namespace printer {

namespace {

using namespace std::chrono_literals;

// Lowers ASCII letters only, so that targets such as "TCP:" and "tcp:" select the same search
// whatever the locale.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A missing factory is logged and gives an empty list, which callers cannot tell from a search
// that found nothing.
std::vector<PortInfo> searchBluetoothLE() {
  const auto factories = DAZera::transportFactories();
  if (!factories.bleSearch) {
    platform::log("Bluetooth LE search is not available");
    return {};
  }
  return factories.bleSearch();
}

// What the searches of one searchPrinter() leave; a search that has not
// finished when the wait ends keeps writing into its own slot alone.
struct SearchSlots {
  // Guards the four slots below, because a late search may still store its result while the caller
  // collects them. An empty optional means that the search has stored nothing.
  std::mutex mutex;
  std::optional<std::vector<PortInfo>> lan, bluetooth, usb, bluetoothLE;
};

// The member pointer names the slot to fill. The search has already finished by then, so the lock
// covers just the move.
void fill(const std::shared_ptr<SearchSlots>& slots, std::optional<std::vector<PortInfo>> SearchSlots::*slot,
          std::vector<PortInfo> found) {
  std::lock_guard<std::mutex> g(slots->mutex);
  (*slots).*slot = std::move(found);
}

std::vector<PortInfo> accessorySearch(PortInterfaceType type) {
  std::vector<PortInfo> found;
  DAZera::searchExternalAccessoryPrinter(&found, type);
  return found;
}

}  // namespace

// The prefix picks a single search, ignoring case. No value means no target, an unknown prefix, a
// failed search or an exception; an empty list means the search ran and found nothing. Note that
// "usb" is matched without a colon, unlike the others.
std::optional<std::vector<PortInfo>> DAZera::searchPrinter(const std::optional<std::string>& target) {
  if (!target) return std::nullopt;
  const std::string t = lowered(*target);
  std::vector<PortInfo> result;
  try {
    if (t.starts_with("bt:")) {
      if (!searchExternalAccessoryPrinter(&result, PortInterfaceType::Bluetooth)) return std::nullopt;
    } else if (t.starts_with("usb")) {
      if (!searchExternalAccessoryPrinter(&result, PortInterfaceType::USB)) return std::nullopt;
    } else if (t.starts_with("tcp:")) {
      if (!searchEthernetPrinter(&result)) return std::nullopt;
    } else if (t.starts_with("ble:")) {
      result = searchBluetoothLE();
    } else {
      return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;
  }
  return result;
}

// Runs three jobs side by side and gathers what they stored within 10 s. Each job holds its own
// reference to the slots, so one that outlasts the wait still writes to live memory after this
// function has returned.
std::vector<PortInfo> DAZera::searchPrinter() {
  auto slots = std::make_shared<SearchSlots>();
  auto group = std::make_shared<platform::DispatchGroup>();
  const auto queue = platform::DispatchQueue::global();
  // A search that throws contributes nothing.
  queue->async(group, [slots] {
    try {
      std::vector<PortInfo> found;
      searchEthernetPrinter(&found);
      fill(slots, &SearchSlots::lan, std::move(found));
    } catch (...) {
    }
  });
  // Both accessory searches share one job and run in turn. Each slot is filled as soon as its
  // search ends, so Bluetooth results count even if USB is still busy when the wait ends.
  queue->async(group, [slots] {
    try {
      fill(slots, &SearchSlots::bluetooth, accessorySearch(PortInterfaceType::Bluetooth));
      fill(slots, &SearchSlots::usb, accessorySearch(PortInterfaceType::USB));
    } catch (...) {
    }
  });
  queue->async(group, [slots] {
    try {
      fill(slots, &SearchSlots::bluetoothLE, searchPrinter(std::string("BLE:")).value_or(std::vector<PortInfo>{}));
    } catch (...) {
    }
  });
  group->waitFor(10s);

  std::vector<PortInfo> all;
  // Still needed after the wait, which may have ended by time-out with a job about to call fill.
  std::lock_guard<std::mutex> g(slots->mutex);
  // The result order is fixed as LAN, Bluetooth, USB, Bluetooth LE, whichever finished first.
  // Unfilled slots are skipped, and a printer found by two searches appears twice.
  for (const auto* slot : {&slots->lan, &slots->bluetooth, &slots->usb, &slots->bluetoothLE}) {
    if (*slot) all.insert(all.end(), (*slot)->begin(), (*slot)->end());
  }
  return all;
}

void DAZera::setMACAddressSourceBlock(MACAddressSourceBlock block) { Util::setMACAddressSourceBlock(std::move(block)); }

}  // namespace printer

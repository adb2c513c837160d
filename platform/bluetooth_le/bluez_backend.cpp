/*
 * Talks to bluetoothd over the system D-Bus and turns its objects and signals into events for the
 * central links. A BlueZLink posts its requests to one GLib thread, where Impl keeps its maps of
 * devices, services, characteristics and connections without a lock. D-Bus object paths serve as
 * the handles. At start the signals are subscribed first, then the existing objects are read, and
 * the adapter's Powered property gives the state. From then on signals keep the maps current, and
 * discoveries are answered from them, a service discovery waiting until BlueZ reports the services
 * resolved.
 */
#include "platform/bluetooth_le/bluez_backend.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/bluetooth_le/glib_thread.h"
#include "platform/log.h"

namespace platform {

namespace {

constexpr const char* kBlueZ = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
// Milliseconds a call to bluetoothd may take (a connect is given BlueZ's own
// limit instead).
constexpr int kCallTimeout = 10000;

// Gives the D-Bus error name, such as org.bluez.Error.AlreadyConnected, when the error came from
// the other side, and the local message otherwise. Callers compare the result with such names, so
// the order matters. A null error gives an empty string.
std::string remoteName(const GError* error) {
  if (!error) return {};
  gchar* remote = g_dbus_error_get_remote_error(error);
  std::string name = remote ? remote : (error->message ? error->message : "");
  g_free(remote);
  return name;
}

// A timeout can come from GLib itself, when the call's own limit runs out, or as one of several
// D-Bus error names. They all become ConnectionTimeout; the rest, a null error included, become
// Failed.
CBError errorFrom(const GError* error) {
  const std::string name = remoteName(error);
  const bool timedOut = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                        name == "org.freedesktop.DBus.Error.NoReply" ||
                        name == "org.freedesktop.DBus.Error.Timeout" ||
                        name == "org.freedesktop.DBus.Error.TimedOut";
  if (timedOut) return CBError::make(CBErrorCode::ConnectionTimeout, name.empty() ? "timed out" : name);
  return CBError::make(CBErrorCode::Failed, name);
}

CBError linkLost() { return CBError::make(CBErrorCode::ConnectionTimeout, "The link was lost."); }
CBError notConnected() { return CBError::make(CBErrorCode::NotConnected, "The peripheral is not connected."); }

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Copies the bytes, so the result outlives the variant. GLib returns a null pointer for an empty
// array, which becomes an empty CBBytes here.
CBBytes bytesOf(GVariant* v) {
  gsize n = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(v, &n, 1));
  return data ? CBBytes(data, data + n) : CBBytes{};
}

// An absent filter and an empty one mean the same: everything is wanted. updateDiscovery treats a
// scan filter in the same way.
bool wanted(const std::optional<std::vector<CBUUID>>& filter, const CBUUID& uuid) {
  return !filter || filter->empty() || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

struct DeviceInfo {
  std::optional<std::string> name;
  std::optional<long> rssi;
  std::optional<CBBytes> manufacturer;
  std::vector<CBUUID> uuids;
  bool connected = false;
  bool resolved = false;
  // Set when an established connection goes while resolved is false. A discoverServices that
  // arrives after that is then answered with the lost link instead of a plain "not connected". The
  // next connect clears it.
  bool lostBeforeResolved = false;
};

struct ServiceInfo {
  std::string device;
  CBUUID uuid;
  bool primary = true;
};

struct CharacteristicInfo {
  std::string service;
  CBUUID uuid;
};

struct CentralState {
  std::weak_ptr<BluetoothLECentralEvents> events;
  bool open = true;
  bool scanning = false;
  bool duplicates = false;
  std::optional<std::vector<CBUUID>> filter;
  // Null once the central has closed or its events object is gone. Events are sent through this
  // check, so setting open to false is enough to silence a central, even for replies still on
  // their way.
  std::shared_ptr<BluetoothLECentralEvents> to() const { return open ? events.lock() : nullptr; }
};

// A connection a central asked for, by device path.
struct ConnectionState {
  std::shared_ptr<CentralState> central;
  bool connected = false;
  // A cancelled entry stays in the map until the Disconnect reply arrives. Meanwhile the mark
  // keeps a late Connect reply and a Connected change from reporting the same end a second time.
  bool cancelled = false;
  // The filters of service discoveries asked for before BlueZ had resolved the services, one entry
  // per request, since each request is owed its own answer.
  std::vector<std::optional<std::vector<CBUUID>>> pendingDiscoveries;
};

}  // namespace

class BlueZBackend::Impl {
 public:
  Impl();
  ~Impl();

  void post(std::function<void()> work) { glib_.post(std::move(work)); }
  CBManagerState state() const { return state_.load(std::memory_order_acquire); }
  // True means that the start has finished, not that there is a radio: a start that ended as
  // Unsupported also counts. False means that the bound ran out first.
  bool waitUntilStarted(std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> l(mutex_);
    return startedChanged_.wait_for(l, bound, [&] { return started_; });
  }

  std::shared_ptr<CentralState> addCentral(std::weak_ptr<BluetoothLECentralEvents> events);
  // Requests, on the backend's thread.
  void scan(const std::shared_ptr<CentralState>& c, std::optional<std::vector<CBUUID>> filter, bool duplicates);
  void stopScan(const std::shared_ptr<CentralState>& c);
  std::optional<PeripheralRecord> retrieve(const std::string& path);
  void connect(const std::shared_ptr<CentralState>& c, const std::string& path);
  void cancel(const std::shared_ptr<CentralState>& c, const std::string& path);
  void discoverServices(const std::shared_ptr<CentralState>& c, const std::string& path,
                        std::optional<std::vector<CBUUID>> uuids);
  void discoverCharacteristics(const std::shared_ptr<CentralState>& c, const std::string& path,
                               const std::string& service, std::optional<std::vector<CBUUID>> uuids);
  void setNotify(const std::shared_ptr<CentralState>& c, const std::string& path, const std::string& ch, bool on);
  void write(const std::shared_ptr<CentralState>& c, const std::string& path, const std::string& ch,
             const CBBytes& value, CBCharacteristicWriteType type);
  void closeCentral(const std::shared_ptr<CentralState>& c);

 private:
  // Carries a call's callback through GLib's untyped user data. It is allocated for each call that
  // goes out and freed by onReply.
  struct Reply {
    Impl* impl;
    std::function<void(GVariant*, GError*)> done;
  };

  void startOnThread();
  void shutDownOnThread();
  void finishStart(CBManagerState state);
  void unsupported(const std::string& reason);
  void call(const std::string& path, const char* interface, const char* method, GVariant* parameters,
            int timeout, std::function<void(GVariant*, GError*)> done);
  static void onReply(GObject* source, GAsyncResult* result, gpointer data);
  static void onSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                       const gchar* signal, GVariant* parameters, gpointer data);

  void addInterfaces(const std::string& path, GVariant* interfaces, bool announced);
  void removeInterfaces(const std::string& path, GVariant* names);
  void propertiesChanged(const std::string& path, const std::string& interface, GVariant* changed);
  void updateDevice(const std::string& path, GVariant* properties, bool& heard);
  void advertisement(const std::string& path);
  void connectionChanged(const std::string& path, bool connected);
  void servicesResolved(const std::string& path);
  void reportServices(const std::string& path, const ConnectionState& connection,
                      const std::optional<std::vector<CBUUID>>& uuids);
  void value(const std::string& characteristic, const CBBytes& bytes);
  void updateDiscovery();
  void setState(CBManagerState state);
  ConnectionState* connectionOf(const std::shared_ptr<CentralState>& c, const std::string& path);

  GCancellable* cancellable_ = nullptr;
  // Written on the backend's thread and read from any thread, hence atomic. It stays Unknown until
  // the start has seen an adapter or given up.
  std::atomic<CBManagerState> state_{CBManagerState::Unknown};
  mutable std::mutex mutex_;
  mutable std::condition_variable startedChanged_;
  bool started_ = false;

  // Only the backend's thread touches what follows.
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
  // Calls sent whose onReply has not run yet. Their Reply objects hold a plain pointer to this
  // Impl, so the shutdown must bring the count to zero before the Impl may go.
  int pendingCalls_ = 0;
  bool stopping_ = false;
  // The object path of the adapter in use, empty while there is none. updateDiscovery sends
  // nothing while it is empty.
  std::string adapter_;
  // Whether StartDiscovery has been sent and not undone since, so that a change of scans while
  // discovery runs sends a new filter but no second start.
  bool discovering_ = false;
  std::map<std::string, DeviceInfo> devices_;
  std::map<std::string, ServiceInfo> services_;
  std::map<std::string, CharacteristicInfo> characteristics_;
  std::vector<std::shared_ptr<CentralState>> centrals_;
  // Keyed by device path, so a device has at most one connection here and that connection belongs
  // to one central.
  std::map<std::string, ConnectionState> connections_;

  GLibThread glib_;  // last: it ends before the rest goes
};

BlueZBackend::Impl::Impl() : cancellable_(g_cancellable_new()) {
  glib_.start([this] { startOnThread(); }, [this] { shutDownOnThread(); });
}

// The cancellable may be released only after the join, because shutDownOnThread still uses it on
// the backend's thread.
BlueZBackend::Impl::~Impl() {
  glib_.stop();
  glib_.join();
  g_object_unref(cancellable_);
}

void BlueZBackend::Impl::shutDownOnThread() {
  // Pending calls end as cancelled, and their replies are handled before the
  // bus goes.
  stopping_ = true;
  // With stopping_ already set, onReply just counts the call down and frees it without running its
  // callback, and call() sends nothing new. The count can therefore only fall, and the loop below
  // ends once the cancelled replies have been dispatched.
  g_cancellable_cancel(cancellable_);
  while (pendingCalls_ > 0) g_main_context_iteration(glib_.context(), TRUE);
  if (bus_) {
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
  }
}

// The state is set before started_, so a caller that waitUntilStarted lets go already reads the
// final state. Changing the flag under the mutex keeps a waiter from missing the wake-up between
// its check and its sleep.
void BlueZBackend::Impl::finishStart(CBManagerState state) {
  setState(state);
  std::lock_guard<std::mutex> g(mutex_);
  started_ = true;
  startedChanged_.notify_all();
}

void BlueZBackend::Impl::unsupported(const std::string& reason) {
  log("Bluetooth LE: " + reason);
  finishStart(CBManagerState::Unsupported);
}

void BlueZBackend::Impl::startOnThread() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!address) {
    unsupported(std::string("no system bus (") + (error ? error->message : "") + ")");
    g_clear_error(&error);
    return;
  }
  // A connection of its own rather than the one g_bus_get shares across the process, so that
  // shutDownOnThread can close it without cutting off other users of the system bus.
  bus_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus_) {
    unsupported(std::string("no system bus (") + (error ? error->message : "") + ")");
    g_clear_error(&error);
    return;
  }
  // With this flag on, GLib ends the process when the bus connection closes; losing Bluetooth must
  // not do that.
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  const struct {
    const char* interface;
    const char* member;
  } signals[] = {{kObjectManager, "InterfacesAdded"}, {kObjectManager, "InterfacesRemoved"},
                 {kProperties, "PropertiesChanged"}};
  // Subscribed before the objects are listed below: an object that appears between the two steps
  // would otherwise be missed. One that shows up both ways does no harm, since addInterfaces
  // stores by path and overwrites.
  for (const auto& s : signals) {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_, kBlueZ, s.interface, s.member, nullptr,
                                                                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onSignal,
                                                                this, nullptr));
  }
  // NO_AUTO_START keeps the bus from launching bluetoothd for this call. If it is not running, the
  // call fails and the backend ends up Unsupported.
  GVariant* objects = g_dbus_connection_call_sync(
      bus_, kBlueZ, "/", kObjectManager, "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeout, nullptr, &error);
  if (!objects) {
    unsupported("org.bluez does not answer (" + remoteName(error) + ")");
    g_clear_error(&error);
    return;
  }
  GVariant* dict = g_variant_get_child_value(objects, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  // In the format, & lends the path without a copy, while @ hands over a reference to the
  // interfaces that must be released in each round.
  while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    addInterfaces(path, interfaces, false);
    g_variant_unref(interfaces);
  }
  g_variant_unref(dict);
  g_variant_unref(objects);
  if (adapter_.empty()) {
    unsupported("no adapter");
    return;
  }
  finishStart(state());
}

// On success done runs later, from onReply. When the bus is missing or the backend is stopping,
// done runs before call() returns, so callers must have their own state in order before they call.
void BlueZBackend::Impl::call(const std::string& path, const char* interface, const char* method,
                              GVariant* parameters, int timeout, std::function<void(GVariant*, GError*)> done) {
  if (!bus_ || stopping_) {
    // The parameters usually arrive as a floating reference that a sent call would take over. As
    // nothing is sent here, sinking and then releasing the reference frees them.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "org.bluez is not reachable");
    if (done) done(nullptr, error);
    g_error_free(error);
    return;
  }
  ++pendingCalls_;
  g_dbus_connection_call(bus_, kBlueZ, path.c_str(), interface, method, parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, cancellable_, &Impl::onReply,
                         new Reply{this, std::move(done)});
}

// The callback only borrows the result and the error, which are released right after it, so it
// must copy what it wants to keep. The count goes down even while stopping, because the shutdown
// loop waits for it.
void BlueZBackend::Impl::onReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  GError* error = nullptr;
  GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  Impl* self = reply->impl;
  --self->pendingCalls_;
  if (!self->stopping_ && reply->done) reply->done(v, error);
  if (v) g_variant_unref(v);
  if (error) g_error_free(error);
}

void BlueZBackend::Impl::onSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                                  const gchar* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  if (self->stopping_) return;
  const std::string member = signal;
  // The type is checked before unpacking because g_variant_get requires a format that matches the
  // value exactly, and the content comes from another process. A signal of another shape is
  // ignored.
  if (member == "InterfacesAdded" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa{sa{sv}})"))) {
    const gchar* object = nullptr;
    GVariant* interfaces = nullptr;
    g_variant_get(parameters, "(&o@a{sa{sv}})", &object, &interfaces);
    self->addInterfaces(object, interfaces, true);
    g_variant_unref(interfaces);
  } else if (member == "InterfacesRemoved" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oas)"))) {
    const gchar* object = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(&o@as)", &object, &names);
    self->removeInterfaces(object, names);
    g_variant_unref(names);
  } else if (member == "PropertiesChanged" && std::string(interface) == kProperties &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
    const gchar* which = nullptr;
    GVariant* changed = nullptr;
    // The null skips the third part, the names of properties announced as changed without a value.
    // The strings are borrowed from parameters, so the handlers must copy what they keep, which
    // the std::string arguments do.
    g_variant_get(parameters, "(&s@a{sv}as)", &which, &changed, nullptr);
    self->propertiesChanged(path, which, changed);
    g_variant_unref(changed);
  }
}

// --- Objects -------------------------------------------------------------------

void BlueZBackend::Impl::addInterfaces(const std::string& path, GVariant* interfaces, bool announced) {
  GVariantIter iter;
  g_variant_iter_init(&iter, interfaces);
  const gchar* name = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "{&s@a{sv}}", &name, &properties)) {
    const std::string interface = name;
    // The first adapter seen is the one used. While adapter_ is filled, a further adapter is
    // passed over.
    if (interface == kAdapter && adapter_.empty()) {
      adapter_ = path;
      // g_variant_lookup leaves its output alone when the key is absent or has another type, so
      // the initial value is the default: an adapter without Powered counts as off, and further
      // down a service without Primary counts as primary.
      gboolean powered = FALSE;
      g_variant_lookup(properties, "Powered", "b", &powered);
      state_.store(powered ? CBManagerState::PoweredOn : CBManagerState::PoweredOff, std::memory_order_release);
    } else if (interface == kDevice) {
      bool heard = false;
      updateDevice(path, properties, heard);
      // Devices from the listing at start are ones BlueZ already knew, not ones heard just now, so
      // they are stored without a report. A newly announced device is reported if it has a signal
      // strength.
      if (announced && devices_[path].rssi) advertisement(path);
    } else if (interface == kService) {
      ServiceInfo s;
      const gchar* text = nullptr;
      if (g_variant_lookup(properties, "UUID", "&s", &text)) s.uuid = CBUUID::UUIDWithString(text);
      if (g_variant_lookup(properties, "Device", "&o", &text)) s.device = text;
      gboolean primary = TRUE;
      g_variant_lookup(properties, "Primary", "b", &primary);
      s.primary = primary;
      services_[path] = s;
    } else if (interface == kCharacteristic) {
      CharacteristicInfo c;
      const gchar* text = nullptr;
      if (g_variant_lookup(properties, "UUID", "&s", &text)) c.uuid = CBUUID::UUIDWithString(text);
      if (g_variant_lookup(properties, "Service", "&o", &text)) c.service = text;
      characteristics_[path] = c;
    }
    g_variant_unref(properties);
  }
}

void BlueZBackend::Impl::removeInterfaces(const std::string& path, GVariant* names) {
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) {
    const std::string interface = name;
    if (interface == kDevice) devices_.erase(path);
    if (interface == kService) services_.erase(path);
    if (interface == kCharacteristic) characteristics_.erase(path);
    if (interface == kAdapter && path == adapter_) {
      adapter_.clear();
      setState(CBManagerState::Unsupported);
    }
  }
}

// Takes a full set of properties as well as a partial change: a key that is absent leaves the
// stored value as it was. heard is set only for RSSI or manufacturer data, the signs of a new
// advertisement, so that a change of Connected alone does not look like one. A device not known
// yet is created.
void BlueZBackend::Impl::updateDevice(const std::string& path, GVariant* properties, bool& heard) {
  DeviceInfo& d = devices_[path];
  const gchar* text = nullptr;
  if (g_variant_lookup(properties, "Name", "&s", &text)) d.name = text;
  gint16 rssi = 0;
  if (g_variant_lookup(properties, "RSSI", "n", &rssi)) {
    d.rssi = rssi;
    heard = true;
  }
  GVariant* data = g_variant_lookup_value(properties, "ManufacturerData", G_VARIANT_TYPE("a{qv}"));
  if (data) {
    // BlueZ keys the bytes by company identifier; the advertisement carried
    // the identifier in front, little-endian.
    GVariantIter iter;
    g_variant_iter_init(&iter, data);
    guint16 company = 0;
    GVariant* bytes = nullptr;
    // Just the first company's entry is taken, since DeviceInfo holds a single block of
    // manufacturer data.
    if (g_variant_iter_next(&iter, "{qv}", &company, &bytes)) {
      if (g_variant_is_of_type(bytes, G_VARIANT_TYPE_BYTESTRING)) {
        // Low byte first: company 0x1234 with the data 01 02 becomes 34 12 01 02.
        CBBytes m{static_cast<std::uint8_t>(company & 0xFF), static_cast<std::uint8_t>(company >> 8)};
        const CBBytes rest = bytesOf(bytes);
        m.insert(m.end(), rest.begin(), rest.end());
        d.manufacturer = std::move(m);
        heard = true;
      }
      g_variant_unref(bytes);
    }
    g_variant_unref(data);
  }
  GVariant* uuids = g_variant_lookup_value(properties, "UUIDs", G_VARIANT_TYPE_STRING_ARRAY);
  if (uuids) {
    // BlueZ sends the whole list each time, so it replaces the old one instead of adding to it.
    d.uuids.clear();
    GVariantIter iter;
    g_variant_iter_init(&iter, uuids);
    while (g_variant_iter_next(&iter, "&s", &text)) d.uuids.push_back(CBUUID::UUIDWithString(text));
    g_variant_unref(uuids);
  }
  gboolean flag = FALSE;
  if (g_variant_lookup(properties, "Connected", "b", &flag)) d.connected = flag;
  if (g_variant_lookup(properties, "ServicesResolved", "b", &flag)) d.resolved = flag;
}

void BlueZBackend::Impl::propertiesChanged(const std::string& path, const std::string& interface,
                                           GVariant* changed) {
  if (interface == kAdapter && path == adapter_) {
    gboolean powered = FALSE;
    if (g_variant_lookup(changed, "Powered", "b", &powered)) {
      setState(powered ? CBManagerState::PoweredOn : CBManagerState::PoweredOff);
    }
  } else if (interface == kDevice) {
    // The old flags must be read before updateDevice overwrites them. Events follow from the
    // change, not from the value, so a repeated Connected or ServicesResolved causes no second
    // report.
    const bool wasConnected = devices_[path].connected;
    const bool wasResolved = devices_[path].resolved;
    bool heard = false;
    updateDevice(path, changed, heard);
    const DeviceInfo& d = devices_[path];
    if (heard) advertisement(path);
    // Only the loss is handled here. A new connection is reported by the reply to Connect, which
    // knows which central asked for it.
    if (wasConnected && !d.connected) connectionChanged(path, false);
    if (!wasResolved && d.resolved) servicesResolved(path);
  } else if (interface == kCharacteristic) {
    // BlueZ delivers a characteristic's notification as a change of its Value property.
    GVariant* v = g_variant_lookup_value(changed, "Value", G_VARIANT_TYPE_BYTESTRING);
    if (v) {
      value(path, bytesOf(v));
      g_variant_unref(v);
    }
  }
}

void BlueZBackend::Impl::setState(CBManagerState state) {
  state_.store(state, std::memory_order_release);
  // Any state but PoweredOn drops the scans and forgets the discovery without a StopDiscovery
  // call. The scans do not come back by themselves: a central has to ask again once the radio is
  // on.
  if (state != CBManagerState::PoweredOn) {
    for (auto& c : centrals_) c->scanning = false;
    discovering_ = false;
  }
  for (auto& c : centrals_) {
    if (auto e = c->to()) e->stateChanged(state);
  }
}

// Built from all that is stored for the device, not just from what changed. An update with nothing
// but a new RSSI therefore still carries the name, manufacturer data and service UUIDs heard
// earlier.
void BlueZBackend::Impl::advertisement(const std::string& path) {
  const DeviceInfo& d = devices_[path];
  AdvertisementRecord ad;
  ad.peripheral = PeripheralRecord{path, d.name};
  if (d.manufacturer) ad.data[CBAdvertisementDataManufacturerDataKey] = *d.manufacturer;
  if (d.name) ad.data[CBAdvertisementDataLocalNameKey] = CBBytes(d.name->begin(), d.name->end());
  ad.serviceUUIDs = d.uuids;
  ad.rssi = d.rssi.value_or(kCBRSSIUnavailable);
  for (auto& c : centrals_) {
    if (!c->scanning) continue;
    if (auto e = c->to()) e->discovered(ad);
  }
}

// Null also when the device's connection belongs to another central, so one central cannot act on
// another's. The pointer holds until the entry is erased; a later callback must look it up again.
ConnectionState* BlueZBackend::Impl::connectionOf(const std::shared_ptr<CentralState>& c, const std::string& path) {
  auto it = connections_.find(path);
  return it != connections_.end() && it->second.central == c ? &it->second : nullptr;
}

void BlueZBackend::Impl::connectionChanged(const std::string& path, bool connected) {
  if (connected) return;
  auto it = connections_.find(path);
  // A cancelled connection is reported by the Disconnect reply, and one that is not up yet by the
  // Connect reply. Reporting either here would give the central two endings.
  if (it == connections_.end() || it->second.cancelled || !it->second.connected) return;
  // Moved out and erased first, so the map no longer holds the connection by the time the central
  // hears of the loss.
  ConnectionState connection = std::move(it->second);
  connections_.erase(it);
  DeviceInfo& d = devices_[path];
  auto e = connection.central->to();
  if (!d.resolved) {
    d.lostBeforeResolved = true;
    // Discoveries still waiting for the services would stay unanswered, so each gets its error
    // before the disconnect is reported.
    for (std::size_t i = 0; e && i < connection.pendingDiscoveries.size(); ++i) {
      e->discoveredServices(path, {}, linkLost());
    }
  }
  // Makes discoveries on the next connection wait for BlueZ to resolve the services again.
  d.resolved = false;
  if (e) e->disconnected(path, linkLost());
}

void BlueZBackend::Impl::servicesResolved(const std::string& path) {
  auto it = connections_.find(path);
  // The services can be resolved before the Connect reply arrives. Nothing is lost by returning:
  // the resolved flag is already stored, and discoverServices answers from it.
  if (it == connections_.end() || !it->second.connected) return;
  auto pending = std::move(it->second.pendingDiscoveries);
  it->second.pendingDiscoveries.clear();
  for (const auto& uuids : pending) reportServices(path, it->second, uuids);
}

// Answers from the stored objects, without a call to BlueZ. Secondary services are left out even
// when the filter names them, and no match gives an empty list, not an error.
void BlueZBackend::Impl::reportServices(const std::string& path, const ConnectionState& connection,
                                        const std::optional<std::vector<CBUUID>>& uuids) {
  std::vector<ServiceRecord> records;
  for (const auto& [handle, s] : services_) {
    if (s.device == path && s.primary && wanted(uuids, s.uuid)) records.push_back({handle, s.uuid, true});
  }
  if (auto e = connection.central->to()) e->discoveredServices(path, records, std::nullopt);
}

// Climbs from the characteristic to its service, the device and the connection to find the central
// that owns it. If a step is missing, or the connection is not up, the value has no receiver and
// is dropped.
void BlueZBackend::Impl::value(const std::string& characteristic, const CBBytes& bytes) {
  auto ch = characteristics_.find(characteristic);
  if (ch == characteristics_.end()) return;
  auto s = services_.find(ch->second.service);
  if (s == services_.end()) return;
  auto connection = connections_.find(s->second.device);
  if (connection == connections_.end() || !connection->second.connected) return;
  if (auto e = connection->second.central->to()) e->updatedValue(s->second.device, characteristic, bytes, std::nullopt);
}

// --- Requests ------------------------------------------------------------------

std::shared_ptr<CentralState> BlueZBackend::Impl::addCentral(std::weak_ptr<BluetoothLECentralEvents> events) {
  auto c = std::make_shared<CentralState>();
  c->events = std::move(events);
  // The central reads the state as it opens; a change it could not see yet
  // (the start finishing meanwhile) is reported to it.
  const CBManagerState seen = state();
  post([this, c, seen] {
    centrals_.push_back(c);
    if (state() != seen) {
      if (auto e = c->to()) e->stateChanged(state());
    }
  });
  return c;
}

// All centrals share one bus connection and so one discovery, which has to cover what each of them
// wants. If one asks for 180D and another for 180F, the filter lists both; if a third scans
// without a filter, the list is left out. Duplicates are on as soon as one central wants them.
void BlueZBackend::Impl::updateDiscovery() {
  if (adapter_.empty() || state() != CBManagerState::PoweredOn) return;
  bool any = false, everything = false, duplicates = false;
  std::set<std::string> uuids;
  for (const auto& c : centrals_) {
    if (!c->scanning) continue;
    any = true;
    duplicates = duplicates || c->duplicates;
    if (!c->filter || c->filter->empty()) {
      everything = true;
    } else {
      for (const auto& u : *c->filter) uuids.insert(lowerCase(u.UUIDString()));
    }
  }
  if (!any) {
    if (discovering_) call(adapter_, kAdapter, "StopDiscovery", nullptr, kCallTimeout, nullptr);
    discovering_ = false;
    return;
  }
  GVariantBuilder filter;
  g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
  g_variant_builder_add(&filter, "{sv}", "DuplicateData", g_variant_new_boolean(duplicates));
  if (!everything) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& u : uuids) g_variant_builder_add(&list, "s", u.c_str());
    g_variant_builder_add(&filter, "{sv}", "UUIDs", g_variant_builder_end(&list));
  }
  // Sent before StartDiscovery, and again whenever a scan starts or stops while others go on, so
  // the filter follows the remaining scans.
  call(adapter_, kAdapter, "SetDiscoveryFilter", g_variant_new("(@a{sv})", g_variant_builder_end(&filter)),
       kCallTimeout, nullptr);
  if (!discovering_) {
    // Set before the call because call() may run the reply at once, and a failed reply has to be
    // the one that has the last word.
    discovering_ = true;
    call(adapter_, kAdapter, "StartDiscovery", nullptr, kCallTimeout, [this](GVariant*, GError* error) {
      if (error) {
        log("Bluetooth LE: discovery did not start (" + remoteName(error) + ")");
        discovering_ = false;
      }
    });
  }
}

void BlueZBackend::Impl::scan(const std::shared_ptr<CentralState>& c, std::optional<std::vector<CBUUID>> filter,
                              bool duplicates) {
  // A scan asked for while the radio is not on is dropped, not kept for later.
  if (!c->open || state() != CBManagerState::PoweredOn) return;
  c->scanning = true;
  c->duplicates = duplicates;
  c->filter = std::move(filter);
  updateDiscovery();
}

void BlueZBackend::Impl::stopScan(const std::shared_ptr<CentralState>& c) {
  if (!c->scanning) return;
  c->scanning = false;
  updateDiscovery();
}

std::optional<PeripheralRecord> BlueZBackend::Impl::retrieve(const std::string& path) {
  auto it = devices_.find(path);
  if (it == devices_.end()) return std::nullopt;
  return PeripheralRecord{path, it->second.name};
}

void BlueZBackend::Impl::connect(const std::shared_ptr<CentralState>& c, const std::string& path) {
  auto e = c->to();
  if (!e) return;
  auto it = connections_.find(path);
  // The device is taken by another central, connected or still connecting. The request fails at
  // once instead of waiting for the device to become free.
  if (it != connections_.end() && it->second.central != c) {
    e->failedToConnect(path, CBError::make(CBErrorCode::Failed, "org.bluez.Error.InProgress"));
    return;
  }
  ConnectionState& connection = connections_[path];
  if (connection.connected) {
    e->connected(path);
    return;
  }
  connection.central = c;
  connection.cancelled = false;
  devices_[path].lostBeforeResolved = false;
  call(path, kDevice, "Connect", nullptr, -1, [this, c, path](GVariant*, GError* error) {
    // Looked up again because the entry may have been erased since the call went out. A cancelled
    // connect stays silent here, as the Disconnect reply reports its end.
    ConnectionState* now = connectionOf(c, path);
    if (!now || now->cancelled) return;
    auto events = c->to();
    // AlreadyConnected means that the link the central wants is there, so it counts as success.
    if (error && remoteName(error) != "org.bluez.Error.AlreadyConnected") {
      connections_.erase(path);
      if (events) events->failedToConnect(path, errorFrom(error));
      return;
    }
    now->connected = true;
    if (events) events->connected(path);
  });
}

// Ends an established connection as well as one still being made. The reply's error is ignored:
// the central is told of a disconnect without an error even if BlueZ refuses the call, so a cancel
// is not left unanswered.
void BlueZBackend::Impl::cancel(const std::shared_ptr<CentralState>& c, const std::string& path) {
  ConnectionState* connection = connectionOf(c, path);
  if (!connection || connection->cancelled) return;
  connection->cancelled = true;
  call(path, kDevice, "Disconnect", nullptr, kCallTimeout, [this, c, path](GVariant*, GError*) {
    if (connectionOf(c, path)) connections_.erase(path);
    devices_[path].resolved = false;
    if (auto e = c->to()) e->disconnected(path, std::nullopt);
  });
}

void BlueZBackend::Impl::discoverServices(const std::shared_ptr<CentralState>& c, const std::string& path,
                                          std::optional<std::vector<CBUUID>> uuids) {
  auto e = c->to();
  if (!e) return;
  ConnectionState* connection = connectionOf(c, path);
  if (!connection || !connection->connected) {
    // Tells a central whose link dropped before the services were resolved that the link was lost,
    // which explains more than the general answer.
    e->discoveredServices(path, {}, devices_[path].lostBeforeResolved ? linkLost() : notConnected());
    return;
  }
  if (devices_[path].resolved) {
    reportServices(path, *connection, uuids);
  } else {
    connection->pendingDiscoveries.push_back(std::move(uuids));
  }
}

void BlueZBackend::Impl::discoverCharacteristics(const std::shared_ptr<CentralState>& c, const std::string& path,
                                                 const std::string& service,
                                                 std::optional<std::vector<CBUUID>> uuids) {
  auto e = c->to();
  if (!e) return;
  ConnectionState* connection = connectionOf(c, path);
  if (!connection || !connection->connected) {
    e->discoveredCharacteristics(path, service, {}, notConnected());
    return;
  }
  std::vector<CharacteristicRecord> records;
  // The characteristics are already in the map from BlueZ's object tree, so the answer is given at
  // once without a call.
  for (const auto& [handle, ch] : characteristics_) {
    if (ch.service == service && wanted(uuids, ch.uuid)) records.push_back({handle, ch.uuid});
  }
  e->discoveredCharacteristics(path, service, records, std::nullopt);
}

void BlueZBackend::Impl::setNotify(const std::shared_ptr<CentralState>& c, const std::string& path,
                                   const std::string& ch, bool on) {
  if (!connectionOf(c, path)) {
    if (auto e = c->to()) e->updatedNotificationState(path, ch, false, notConnected());
    return;
  }
  call(ch, kCharacteristic, on ? "StartNotify" : "StopNotify", nullptr, kCallTimeout,
       [c, path, ch, on](GVariant*, GError* error) {
         auto e = c->to();
         if (!e) return;
         if (error) {
           // The request failed, so the state reported is the opposite of the one asked for: a
           // failed StartNotify reports off, a failed StopNotify reports on.
           e->updatedNotificationState(path, ch, !on, errorFrom(error));
         } else {
           e->updatedNotificationState(path, ch, on, std::nullopt);
         }
       });
}

void BlueZBackend::Impl::write(const std::shared_ptr<CentralState>& c, const std::string& path,
                               const std::string& ch, const CBBytes& value, CBCharacteristicWriteType type) {
  // Selects the kind of write BlueZ performs, "request" or "command", and whether the central
  // hears of the outcome. An unconfirmed write reports nothing, not even a failure.
  const bool confirmed = type == CBCharacteristicWriteType::WithResponse;
  if (!connectionOf(c, path)) {
    if (auto e = c->to(); e && confirmed) e->wroteValue(path, ch, notConnected());
    return;
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "type", g_variant_new_string(confirmed ? "request" : "command"));
  // GLib copies the bytes here, so value need not live until the reply.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
  call(ch, kCharacteristic, "WriteValue", g_variant_new("(@ay@a{sv})", bytes, g_variant_builder_end(&options)),
       kCallTimeout, [c, path, ch, confirmed](GVariant*, GError* error) {
         if (!confirmed) return;
         auto e = c->to();
         if (!e) return;
         if (error) {
           e->wroteValue(path, ch, errorFrom(error));
         } else {
           e->wroteValue(path, ch, std::nullopt);
         }
       });
}

void BlueZBackend::Impl::closeCentral(const std::shared_ptr<CentralState>& c) {
  // Closing first cuts off the events, so the steps below and replies still pending reach the
  // central no more. Those replies hold their own reference to the state, which keeps it valid
  // after it leaves centrals_.
  c->open = false;
  c->scanning = false;
  updateDiscovery();
  for (auto it = connections_.begin(); it != connections_.end();) {
    // Connections of other centrals stay. The Disconnect needs no callback, since nobody is left
    // to tell.
    if (it->second.central == c) {
      call(it->first, kDevice, "Disconnect", nullptr, kCallTimeout, nullptr);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
  centrals_.erase(std::remove(centrals_.begin(), centrals_.end(), c), centrals_.end());
}

// --- The link --------------------------------------------------------------------

namespace {

// Holds the backend weakly: the backend's inside is only ever destroyed by
// the BlueZBackend that owns it, never on its own thread by a link that a
// callback let go of. Requests after the backend is gone do nothing.
class BlueZLink final : public BluetoothLECentralLink {
 public:
  BlueZLink(std::weak_ptr<BlueZBackend::Impl> impl, std::shared_ptr<CentralState> central)
      : impl_(std::move(impl)), central_(std::move(central)) {}

  CBManagerState state() override {
    auto impl = impl_.lock();
    return impl ? impl->state() : CBManagerState::Unsupported;
  }
  void scan(const std::optional<std::vector<CBUUID>>& services, bool duplicates) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.scan(c, services, duplicates); });
  }
  void stopScan() override {
    on([](BlueZBackend::Impl& i, const auto& c) { i.stopScan(c); });
  }
  std::optional<PeripheralRecord> retrieve(const std::string& identifier) override {
    auto impl = impl_.lock();
    if (!impl) return std::nullopt;
    // Asked from the caller's thread; the answer comes from the backend's.
    struct Answer {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
      std::optional<PeripheralRecord> record;
    };
    // Shared between the caller and the posted work: if the caller gives up after five seconds,
    // the work can still write its answer without touching a stack frame that is gone. A timeout
    // gives the same empty result as an unknown device.
    auto answer = std::make_shared<Answer>();
    BlueZBackend::Impl* raw = impl.get();
    impl->post([raw, identifier, answer] {
      auto r = raw->retrieve(identifier);
      std::lock_guard<std::mutex> g(answer->m);
      answer->record = std::move(r);
      answer->done = true;
      answer->cv.notify_all();
    });
    std::unique_lock<std::mutex> l(answer->m);
    answer->cv.wait_for(l, std::chrono::seconds(5), [&] { return answer->done; });
    return answer->record;
  }
  void connect(const std::string& p) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.connect(c, p); });
  }
  void cancelConnection(const std::string& p) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.cancel(c, p); });
  }
  void discoverServices(const std::string& p, const std::optional<std::vector<CBUUID>>& uuids) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.discoverServices(c, p, uuids); });
  }
  void discoverCharacteristics(const std::string& p, const std::string& service,
                               const std::optional<std::vector<CBUUID>>& uuids) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.discoverCharacteristics(c, p, service, uuids); });
  }
  void setNotifyValue(const std::string& p, const std::string& ch, bool enabled) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.setNotify(c, p, ch, enabled); });
  }
  void writeValue(const std::string& p, const std::string& ch, const CBBytes& value,
                  CBCharacteristicWriteType type) override {
    on([=](BlueZBackend::Impl& i, const auto& c) { i.write(c, p, ch, value, type); });
  }
  void close() override {
    // Makes a second close do nothing. As closed_ is now set, the request below needs evenClosed
    // to get through on().
    if (closed_.exchange(true)) return;
    on([](BlueZBackend::Impl& i, const auto& c) { i.closeCentral(c); }, true);
  }

 private:
  template <typename F>
  void on(F work, bool evenClosed = false) {
    if (closed_ && !evenClosed) return;
    auto impl = impl_.lock();
    if (!impl) return;
    // The posted work carries a plain pointer on purpose. A shared one could become the last owner
    // and destroy the Impl on its own thread, which would then have to join itself. The pointer
    // stays good because ~Impl joins that thread before the members go.
    BlueZBackend::Impl* raw = impl.get();
    std::shared_ptr<CentralState> c = central_;
    impl->post([raw, c, work] { work(*raw, c); });
  }

  const std::weak_ptr<BlueZBackend::Impl> impl_;
  const std::shared_ptr<CentralState> central_;
  std::atomic<bool> closed_{false};
};

}  // namespace

BlueZBackend::BlueZBackend() : impl_(std::make_shared<Impl>()) {}

BlueZBackend::~BlueZBackend() = default;

// Each link gets a CentralState of its own, which Impl also holds, so requests and events of
// different centrals stay apart.
std::unique_ptr<BluetoothLECentralLink> BlueZBackend::openCentral(std::weak_ptr<BluetoothLECentralEvents> events) {
  return std::make_unique<BlueZLink>(impl_, impl_->addCentral(std::move(events)));
}

CBManagerState BlueZBackend::state() const { return impl_->state(); }

bool BlueZBackend::waitUntilStarted(std::chrono::milliseconds bound) const { return impl_->waitUntilStarted(bound); }

}  // namespace platform

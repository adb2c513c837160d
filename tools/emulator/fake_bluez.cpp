/*
 * Plays the org.bluez service on a message bus: one adapter, the devices a test adds, and a serial
 * GATT service on each device that connects. The public methods and the D-Bus calls both work on
 * Impl's state on one GLib thread, which is why the state has no lock. StartDiscovery makes
 * devices known, Connect announces the GATT objects and links the serial device, and WriteValue
 * passes bytes to it. Its replies are posted back to the GLib thread and leave as Value changes
 * while the client has notifications on.
 */
#include "tools/emulator/fake_bluez.h"

#include "platform/bluetooth_le/glib_thread.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <thread>

namespace tools {

namespace {

// registerObject looks its interfaces up here, and GDBus turns down a call to a method that is not
// listed before it gets to handle. No properties are declared: clients learn values from
// GetManagedObjects, InterfacesAdded and PropertiesChanged.
const char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg type="a{oa{sa{sv}}}" direction="out"/></method>
    <signal name="InterfacesAdded"><arg type="o"/><arg type="a{sa{sv}}"/></signal>
    <signal name="InterfacesRemoved"><arg type="o"/><arg type="as"/></signal>
  </interface>
  <interface name="org.bluez.Adapter1">
    <method name="SetDiscoveryFilter"><arg type="a{sv}" direction="in"/></method>
    <method name="StartDiscovery"/>
    <method name="StopDiscovery"/>
  </interface>
  <interface name="org.bluez.Device1">
    <method name="Connect"/>
    <method name="Disconnect"/>
  </interface>
  <interface name="org.bluez.GattService1"/>
  <interface name="org.bluez.GattCharacteristic1">
    <method name="StartNotify"/>
    <method name="StopNotify"/>
    <method name="WriteValue"><arg type="ay" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>)";

const char kAdapterPath[] = "/org/bluez/hci0";
const char kSerialService[] = "49535343-fe7d-4ae5-8fa9-9fafd205e455";
const char kWriteCharacteristic[] = "49535343-8841-43f4-a8d4-ecbe34729bb3";
const char kNotifyCharacteristic[] = "49535343-1e4d-4bd9-ba61-23c647249616";

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bytes are copied, so b may go away afterwards. The result is a floating reference which the
// container built around it takes over, so callers do not unref it; the same goes for the property
// functions below.
GVariant* bytesVariant(const SimBytes& b) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, b.data(), b.size(), 1);
}

}  // namespace

class FakeBlueZ::Impl {
 public:
  // What the fake knows about one device. The GATT paths begin with the device's path, and
  // deviceAt relies on that. announced and gattAnnounced stay true once set, also across a
  // disconnect; session changes at each connect and disconnect, so it tells replies of one
  // connection from those of another.
  struct DeviceState {
    Device setup;
    std::string path;
    Fault fault = Fault::None;
    bool announced = false;
    bool connected = false;
    bool gattAnnounced = false;
    bool notifying = false;
    SimBytes serial;
    std::uint64_t session = 0;
    std::string service() const { return path + "/service0010"; }
    std::string writeCharacteristic() const { return path + "/service0010/char0011"; }
    std::string notifyCharacteristic() const { return path + "/service0010/char0013"; }
  };

  Impl() { node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr); }

  ~Impl() {
    // A serial device that answers later has nowhere to send any more.
    glib_.sync([this] {
      for (auto& d : devices_) {
        if (d->setup.serial) d->setup.serial->unlink();
      }
    });
    // The thread ends before the bus is closed, because the second callback given to glib_.start
    // unregisters the objects and needs bus_.
    glib_.stop();
    glib_.join();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_dbus_node_info_unref(node_);
  }

  // Starts the GLib thread and blocks until connect has run on it, so the references to m, cv, ok
  // and error stay valid for as long as the callback uses them.
  bool start(const std::string& address, std::string* error) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    glib_.start(
        [&, address] {
          const bool connected = connect(address, error);
          std::lock_guard<std::mutex> g(m);
          ok = connected;
          done = true;
          // Notified with the lock still held: the waiting thread cannot return and destroy cv
          // before this call is over.
          cv.notify_all();
        },
        [this] {
          for (guint id : registrations_) g_dbus_connection_unregister_object(bus_, id);
          registrations_.clear();
        });
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
    return ok;
  }

  void sync(const std::function<void()>& work) { glib_.sync(work); }
  void post(std::function<void()> work) { glib_.post(std::move(work)); }

  // --- Called on the fake's thread --------------------------------------------

  void addDevice(const Device& d) {
    auto s = std::make_unique<DeviceState>();
    s->setup = d;
    std::string mac = d.address;
    // A colon is not allowed in a D-Bus object path, so AA:BB becomes AA_BB. Clients are not told
    // of the device yet; advertise does that.
    std::replace(mac.begin(), mac.end(), ':', '_');
    s->path = std::string(kAdapterPath) + "/dev_" + mac;
    registerObject(s->path, "org.bluez.Device1");
    devices_.push_back(std::move(s));
  }

  DeviceState* device(const std::string& name) {
    for (auto& d : devices_) {
      if (d->setup.name == name) return d.get();
    }
    return nullptr;
  }

  // Matches by prefix, so a call on a path that ends in /dev_X/service0010/char0011 finds the same
  // device as a call on /dev_X itself.
  DeviceState* deviceAt(const std::string& path) {
    for (auto& d : devices_) {
      if (path.rfind(d->path, 0) == 0) return d.get();
    }
    return nullptr;
  }

  void setPowered(bool on) {
    powered_ = on;
    // The links end before Powered goes out. Discovery stays off when power returns, until the
    // next StartDiscovery.
    if (!on) {
      discovering_ = false;
      for (auto& d : devices_) {
        if (d->connected) disconnect(*d);
      }
    }
    changed(kAdapterPath, "org.bluez.Adapter1", {{"Powered", g_variant_new_boolean(on)}});
  }

  // The first advertisement that gets through sends InterfacesAdded with the whole property set;
  // later ones send only the RSSI and manufacturer data as changes. Without discovery, or when the
  // filter excludes the device, nothing goes out.
  void advertise(DeviceState& d) {
    if (!discovering_ || !passesFilter(d)) return;
    if (!d.announced) {
      d.announced = true;
      GVariantBuilder interfaces;
      g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
      g_variant_builder_add(&interfaces, "{s@a{sv}}", "org.bluez.Device1", deviceProperties(d));
      emit("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
           g_variant_new("(o@a{sa{sv}})", d.path.c_str(), g_variant_builder_end(&interfaces)));
      return;
    }
    changed(d.path, "org.bluez.Device1",
            {{"RSSI", g_variant_new_int16(d.setup.rssi)}, {"ManufacturerData", manufacturerData(d)}});
  }

  std::vector<std::string> calls_;
  std::vector<std::unique_ptr<DeviceState>> devices_;

 private:
  bool connect(const std::string& address, std::string* error) {
    GError* e = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!bus_) {
      if (error) *error = e ? e->message : "no bus";
      g_clear_error(&e);
      return false;
    }
    // With exit-on-close set, GDBus would end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.bluez", 4U), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    // Only answer 1 means that this connection now owns the name. A failed call leaves answer at 0
    // and ends here too; bus_ stays set then, and the destructor closes it.
    if (answer != 1) {
      if (error) *error = std::string("org.bluez is taken: ") + (e ? e->message : "");
      g_clear_error(&e);
      return false;
    }
    registerObject("/", "org.freedesktop.DBus.ObjectManager");
    registerObject(kAdapterPath, "org.bluez.Adapter1");
    return true;
  }

  // GDBus delivers calls in the main context of the thread that registers the object, so this must
  // run on the GLib thread. The Impl goes along as user data for onMethod, and the id is kept for
  // unregistering; 0 means the registration failed.
  void registerObject(const std::string& path, const char* interface) {
    static const GDBusInterfaceVTable vtable = {&Impl::onMethod, nullptr, nullptr, {}};
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node_, interface);
    const guint id = g_dbus_connection_register_object(bus_, path.c_str(), info, &vtable, this, nullptr, nullptr);
    if (id) registrations_.push_back(id);
  }

  void emit(const std::string& path, const char* interface, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, path.c_str(), interface, signal, parameters, nullptr);
  }

  // Takes over the floating values in props. The empty list at the end is the one for invalidated
  // properties: each change carries its new value, so clients need not ask for it.
  void changed(const std::string& path, const char* interface, std::vector<std::pair<const char*, GVariant*>> props) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    for (auto& [k, v] : props) g_variant_builder_add(&b, "{sv}", k, v);
    emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(s@a{sv}@as)", interface, g_variant_builder_end(&b), g_variant_new_strv(nullptr, 0)));
  }

  GVariant* manufacturerData(const DeviceState& d) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{qv}"));
    g_variant_builder_add(&b, "{qv}", d.setup.company, bytesVariant(d.setup.manufacturerData));
    return g_variant_builder_end(&b);
  }

  GVariant* deviceProperties(const DeviceState& d) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "Address", g_variant_new_string(d.setup.address.c_str()));
    g_variant_builder_add(&b, "{sv}", "Adapter", g_variant_new_object_path(kAdapterPath));
    g_variant_builder_add(&b, "{sv}", "Name", g_variant_new_string(d.setup.name.c_str()));
    g_variant_builder_add(&b, "{sv}", "RSSI", g_variant_new_int16(d.setup.rssi));
    g_variant_builder_add(&b, "{sv}", "ManufacturerData", manufacturerData(d));
    GVariantBuilder uuids;
    g_variant_builder_init(&uuids, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& u : d.setup.uuids) g_variant_builder_add(&uuids, "s", lowerCase(u).c_str());
    g_variant_builder_add(&b, "{sv}", "UUIDs", g_variant_builder_end(&uuids));
    g_variant_builder_add(&b, "{sv}", "Connected", g_variant_new_boolean(d.connected));
    // gattAnnounced outlives a disconnect, so connected has to be true as well.
    g_variant_builder_add(&b, "{sv}", "ServicesResolved", g_variant_new_boolean(d.connected && d.gattAnnounced));
    return g_variant_builder_end(&b);
  }

  GVariant* serviceProperties(const DeviceState& d) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "UUID", g_variant_new_string(kSerialService));
    g_variant_builder_add(&b, "{sv}", "Device", g_variant_new_object_path(d.path.c_str()));
    g_variant_builder_add(&b, "{sv}", "Primary", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&b);
  }

  GVariant* characteristicProperties(const DeviceState& d, const char* uuid, bool notify) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "UUID", g_variant_new_string(uuid));
    g_variant_builder_add(&b, "{sv}", "Service", g_variant_new_object_path(d.service().c_str()));
    g_variant_builder_add(&b, "{sv}", "Notifying", g_variant_new_boolean(notify && d.notifying));
    return g_variant_builder_end(&b);
  }

  // An empty filter lets every device through; otherwise one shared UUID is enough. The filter was
  // stored in lower case, so the device's UUIDs are lowered for the comparison.
  bool passesFilter(const DeviceState& d) const {
    if (filterUUIDs_.empty()) return true;
    for (const auto& u : d.setup.uuids) {
      if (std::find(filterUUIDs_.begin(), filterUUIDs_.end(), lowerCase(u)) != filterUUIDs_.end()) return true;
    }
    return false;
  }

  void announceGatt(DeviceState& d) {
    // The objects stay registered after a disconnect, so a reconnect must not register the same
    // paths a second time, and it sends no new InterfacesAdded either.
    if (d.gattAnnounced) return;
    d.gattAnnounced = true;
    // Registered before they are announced, so that a client that calls one as soon as it hears of
    // it finds it there.
    registerObject(d.service(), "org.bluez.GattService1");
    registerObject(d.writeCharacteristic(), "org.bluez.GattCharacteristic1");
    registerObject(d.notifyCharacteristic(), "org.bluez.GattCharacteristic1");
    const struct {
      std::string path;
      const char* interface;
      GVariant* properties;
    } objects[] = {
        {d.service(), "org.bluez.GattService1", serviceProperties(d)},
        {d.writeCharacteristic(), "org.bluez.GattCharacteristic1",
         characteristicProperties(d, kWriteCharacteristic, false)},
        {d.notifyCharacteristic(), "org.bluez.GattCharacteristic1",
         characteristicProperties(d, kNotifyCharacteristic, true)},
    };
    for (const auto& o : objects) {
      GVariantBuilder interfaces;
      g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
      g_variant_builder_add(&interfaces, "{s@a{sv}}", o.interface, o.properties);
      emit("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
           g_variant_new("(o@a{sa{sv}})", o.path.c_str(), g_variant_builder_end(&interfaces)));
    }
  }

  // The new session number makes fromSerial drop replies that are already queued from the old
  // connection. notifying is cleared as well, so the client has to call StartNotify again after a
  // reconnect.
  void disconnect(DeviceState& d) {
    d.connected = false;
    d.notifying = false;
    ++d.session;
    if (d.setup.serial) d.setup.serial->unlink();
    changed(d.path, "org.bluez.Device1",
            {{"Connected", g_variant_new_boolean(FALSE)}, {"ServicesResolved", g_variant_new_boolean(FALSE)}});
  }

  void fromSerial(const std::string& name, std::uint64_t session, const SimBytes& bytes) {
    DeviceState* d = device(name);
    // The reply was posted, so the link may have changed since: one from session 1 is dropped
    // after a disconnect (2) and a reconnect (3). Bytes that come while notifications are off are
    // lost, not kept for later.
    if (!d || !d->connected || d->session != session || !d->notifying) return;
    // At least 1, since a size of 0 would keep the loop from advancing. With size 20, 45 bytes go
    // out as 20, 20 and 5.
    const std::size_t size = std::max<std::size_t>(1, d->setup.notificationSize);
    for (std::size_t at = 0; at < bytes.size(); at += size) {
      const SimBytes chunk(bytes.begin() + static_cast<long>(at),
                           bytes.begin() + static_cast<long>(std::min(bytes.size(), at + size)));
      changed(d->notifyCharacteristic(), "org.bluez.GattCharacteristic1", {{"Value", bytesVariant(chunk)}});
    }
  }

  GVariant* managedObjects() {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    auto add = [&](const std::string& path, const char* interface, GVariant* props) {
      GVariantBuilder interfaces;
      g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
      g_variant_builder_add(&interfaces, "{s@a{sv}}", interface, props);
      g_variant_builder_add(&all, "{o@a{sa{sv}}}", path.c_str(), g_variant_builder_end(&interfaces));
    };
    GVariantBuilder adapter;
    g_variant_builder_init(&adapter, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&adapter, "{sv}", "Powered", g_variant_new_boolean(powered_));
    g_variant_builder_add(&adapter, "{sv}", "Address", g_variant_new_string("00:1A:7D:DA:71:13"));
    add(kAdapterPath, "org.bluez.Adapter1", g_variant_builder_end(&adapter));
    for (const auto& d : devices_) {
      // A device not yet announced is left out, so that a client first hears of it through
      // InterfacesAdded.
      if (!d->announced) continue;
      add(d->path, "org.bluez.Device1", deviceProperties(*d));
    }
    return g_variant_new("(@a{oa{sa{sv}}})", g_variant_builder_end(&all));
  }

  static void onMethod(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
    static_cast<Impl*>(data)->handle(path, interface, method, parameters, invocation);
  }

  void handle(const std::string& path, const std::string& interface, const std::string& method,
              GVariant* parameters, GDBusMethodInvocation* invocation) {
    // A call refused after it was recorded leaves two lines in calls_: "Connect X" and then
    // "Connect -> org.bluez.Error.Failed". Each path through handle must answer the invocation
    // once, so callers return right after this.
    auto fail = [&](const char* name) {
      calls_.push_back(method + " -> " + name);
      g_dbus_method_invocation_return_dbus_error(invocation, name, "refused");
    };
    if (interface == "org.freedesktop.DBus.ObjectManager") {
      g_dbus_method_invocation_return_value(invocation, managedObjects());
      return;
    }
    if (interface == "org.bluez.Adapter1") {
      if (method == "SetDiscoveryFilter") {
        std::string line = "SetDiscoveryFilter";
        const gchar* transport = nullptr;
        gboolean duplicates = FALSE;
        GVariant* filter = g_variant_get_child_value(parameters, 0);
        // transport points into filter (the & in the format means no copy), so filter is released
        // only once the line has been built.
        if (g_variant_lookup(filter, "Transport", "&s", &transport)) line += std::string(" Transport=") + transport;
        if (g_variant_lookup(filter, "DuplicateData", "b", &duplicates)) {
          line += std::string(" DuplicateData=") + (duplicates ? "1" : "0");
        }
        // Each call replaces the filter: one without UUIDs lifts the earlier restriction.
        filterUUIDs_.clear();
        GVariant* uuids = g_variant_lookup_value(filter, "UUIDs", G_VARIANT_TYPE_STRING_ARRAY);
        if (uuids) {
          GVariantIter iter;
          g_variant_iter_init(&iter, uuids);
          const gchar* u = nullptr;
          while (g_variant_iter_next(&iter, "&s", &u)) filterUUIDs_.push_back(lowerCase(u));
          g_variant_unref(uuids);
          line += " UUIDs=";
          for (const auto& u2 : filterUUIDs_) line += u2 + ",";
        }
        g_variant_unref(filter);
        calls_.push_back(line);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      } else if (method == "StartDiscovery") {
        calls_.push_back(method);
        if (!powered_) return fail("org.bluez.Error.NotReady");
        discovering_ = true;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The reply goes first, then the devices, so the client knows that discovery runs before
        // results arrive. Devices known from an earlier discovery send a change instead of
        // InterfacesAdded.
        for (auto& d : devices_) advertise(*d);
      } else {
        calls_.push_back(method);
        discovering_ = false;
        g_dbus_method_invocation_return_value(invocation, nullptr);
      }
      return;
    }
    DeviceState* d = deviceAt(path);
    if (!d) return fail("org.freedesktop.DBus.Error.UnknownObject");
    if (interface == "org.bluez.Device1" && method == "Connect") {
      calls_.push_back("Connect " + d->setup.name);
      if (!powered_) return fail("org.bluez.Error.NotReady");
      if (d->fault == Fault::ConnectFails) return fail("org.bluez.Error.Failed");
      // A second Connect succeeds without a new session, so the serial link and the notifications
      // are left alone.
      if (d->connected) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
      }
      d->connected = true;
      ++d->session;
      // The GATT objects go out before Connected and ServicesResolved, so a client that reacts to
      // ServicesResolved already has them.
      if (d->fault != Fault::LinkLostBeforeServices) announceGatt(*d);
      changed(d->path, "org.bluez.Device1", {{"Connected", g_variant_new_boolean(TRUE)}});
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (d->fault == Fault::LinkLostBeforeServices) {
        disconnect(*d);
        return;
      }
      changed(d->path, "org.bluez.Device1", {{"ServicesResolved", g_variant_new_boolean(TRUE)}});
      if (d->setup.serial) {
        const std::string name = d->setup.name;
        const std::uint64_t session = d->session;
        // The serial device may call this from any thread, so it only posts. It holds the name and
        // session by value, and fromSerial looks the device up again on the GLib thread.
        d->setup.serial->link([this, name, session](const SimBytes& bytes) {
          post([this, name, session, bytes] { fromSerial(name, session, bytes); });
        });
      }
    } else if (interface == "org.bluez.Device1" && method == "Disconnect") {
      calls_.push_back("Disconnect " + d->setup.name);
      if (d->connected) disconnect(*d);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "StartNotify" || method == "StopNotify") {
      calls_.push_back(method + " " + d->setup.name);
      if (!d->connected) return fail("org.bluez.Error.NotConnected");
      d->notifying = method == "StartNotify";
      changed(d->notifyCharacteristic(), "org.bluez.GattCharacteristic1",
              {{"Notifying", g_variant_new_boolean(d->notifying)}});
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "WriteValue") {
      GVariant* value = g_variant_get_child_value(parameters, 0);
      gsize n = 0;
      const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(value, &n, 1));
      // value owns the array that bytes points to, so the copy must be made before the unref. A
      // write of no bytes gives an empty vector.
      const SimBytes written(bytes, bytes + n);
      g_variant_unref(value);
      GVariant* options = g_variant_get_child_value(parameters, 1);
      const gchar* type = "";
      g_variant_lookup(options, "type", "&s", &type);
      calls_.push_back("WriteValue " + d->setup.name + " " + std::to_string(n) + " type=" + type);
      g_variant_unref(options);
      if (!d->connected) return fail("org.bluez.Error.NotConnected");
      if (d->fault == Fault::WriteFails) return fail("org.bluez.Error.Failed");
      // A write to another path is confirmed, but its bytes are neither recorded nor passed on.
      // The reply leaves before receive is called, so the device's answer follows the confirmation
      // of the write that caused it.
      if (path == d->writeCharacteristic()) d->serial.insert(d->serial.end(), written.begin(), written.end());
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (path == d->writeCharacteristic() && d->setup.serial) d->setup.serial->receive(written);
    } else {
      fail("org.bluez.Error.NotSupported");
    }
  }

  GDBusNodeInfo* node_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> registrations_;
  bool powered_ = true;
  bool discovering_ = false;
  std::vector<std::string> filterUUIDs_;
  platform::GLibThread glib_;  // last: it ends before the rest goes
};

FakeBlueZ::FakeBlueZ(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FakeBlueZ::~FakeBlueZ() = default;

// When the start fails, impl goes out of scope and its destructor ends the thread and closes the
// bus if it was opened; the caller gets null, and the reason if error was given.
std::unique_ptr<FakeBlueZ> FakeBlueZ::start(const std::string& busAddress, std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (!impl->start(busAddress, error)) return nullptr;
  return std::unique_ptr<FakeBlueZ>(new FakeBlueZ(std::move(impl)));
}

void FakeBlueZ::addDevice(const Device& device) {
  impl_->sync([&] { impl_->addDevice(device); });
}

void FakeBlueZ::setPowered(bool on) {
  impl_->sync([&] { impl_->setPowered(on); });
}

void FakeBlueZ::advertise(const std::string& name) {
  impl_->sync([&] {
    if (auto* d = impl_->device(name)) impl_->advertise(*d);
  });
}

// The fault is looked at when Connect or WriteValue arrives, so it acts from the next such call on
// and stays until it is replaced. An unknown name changes nothing.
void FakeBlueZ::setFault(const std::string& name, Fault fault) {
  impl_->sync([&] {
    if (auto* d = impl_->device(name)) d->fault = fault;
  });
}

// Gives the bytes of all connections since the device was added, as nothing clears them; writes
// refused by a fault are not among them. An unknown name gives an empty result.
SimBytes FakeBlueZ::serialBytes(const std::string& name) {
  SimBytes bytes;
  impl_->sync([&] {
    if (auto* d = impl_->device(name)) bytes = d->serial;
  });
  return bytes;
}

std::vector<std::string> FakeBlueZ::calls() {
  std::vector<std::string> lines;
  impl_->sync([&] { lines = impl_->calls_; });
  return lines;
}

}  // namespace tools

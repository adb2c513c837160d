// What the sanitizers are told to pass over, for every program of the
// project in one place: a program can define each of these hooks only once.
// Only reports from inside the system libraries named here are suppressed;
// our own code is checked in full.
//
// Every sanitized program that links platform compiles this file in itself
// (platform/CMakeLists.txt), so its strong definitions win over the
// runtime's weak ones.

#if defined(__SANITIZE_ADDRESS__)
#define POS_LEAK_CHECKED 1
#elif defined(__SANITIZE_THREAD__)
#define POS_RACE_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POS_LEAK_CHECKED 1
#elif __has_feature(thread_sanitizer)
#define POS_RACE_CHECKED 1
#endif
#endif

#ifdef POS_LEAK_CHECKED
// The font and glyph caches that fontconfig, Cairo and Pango keep for the
// life of the process are held where the leak checker cannot follow them;
// they stay the same size however much is drawn, so they are no leak.
//
// GLib keeps one-time allocations for the life of the process (its type
// system, the D-Bus interface tables of the Bluetooth LE backend and of the
// tests' fake bluetoothd).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n";
}
#endif

#ifdef POS_RACE_CHECKED
// Pango reads the font configuration on a thread of its own and hands it
// over with GLib's futex locks, which the race checker cannot see, since
// these libraries are not built for it. Our own calls into them take turns
// on one mutex. GDBus runs a worker thread of its own that hands messages
// to the Bluetooth LE backend's main context the same way; what our code
// hands over itself goes through our own locks.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n"
         "race:libpangocairo-1.0.so\nrace:libcairo.so\nrace:libharfbuzz.so\nrace:libfreetype.so\n"
         "race:libgobject-2.0.so\nrace:libgio-2.0.so\n";
}
#endif

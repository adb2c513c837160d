// GLib keeps one-time allocations for the life of the process (its type
// system, D-Bus interface tables, thread pools) and runs threads of its own
// that the sanitizers do not see into. The suppressions name only GLib's
// libraries, so every leak and race of our own code is still reported.
// PrivateBus pulls this file into the test binaries that talk D-Bus.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libgobject-2.0.so\n"
         "called_from_lib:libgio-2.0.so\n";
}

namespace tests {
// Referenced by PrivateBus so that the linker keeps this file.
int glibSanitizerSuppressions = 1;
}  // namespace tests

# Every library the build links. All come from Debian packages that
# tools/install-deps.sh installs.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# Text drawn as an image, and images read over http(s).
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# libzint ships no pkg-config file.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(zint::zint UNKNOWN IMPORTED)
set_target_properties(zint::zint PROPERTIES
  IMPORTED_LOCATION "${ZINT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ZINT_INCLUDE_DIR}")

# ZXing-C++ is used by the tests only, as an independent decoder.
find_package(ZXing QUIET)
if(NOT ZXing_FOUND)
  pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
  add_library(ZXing::ZXing ALIAS PkgConfig::ZXING)
endif()

# libvips is a peer in the conversion benchmark only.
if(POS_BUILD_BENCH)
  pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips)
endif()

if(POS_BUILD_APP)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# The Bluetooth LE backend talks to BlueZ over D-Bus with GDBus.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

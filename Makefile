# make test   installs what is missing, builds the debug (sanitized) and
#             ThreadSanitizer builds and runs the whole test suite.
# make run    installs what is missing, builds the release app (and nothing
#             else) and starts it; it needs a desktop session, or
#             xvfb-run -a make run without one.
# make bench  builds the release benchmarks and runs them, and Pillow beside
#             the conversion benchmark.
.PHONY: deps test run bench clean

JOBS ?= $(shell nproc)

deps:
	bash tools/install-deps.sh

test: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target test_platform test_printer_monitor test_printer_ioport
	./build/tsan/tests/test_platform
	./build/tsan/tests/test_printer_monitor
	@# The Bluetooth LE port: its callbacks run on a queue of their own; the
	@# negotiated LAN port against the emulator's threads.
	./build/tsan/tests/test_printer_ioport --gtest_filter='BLE*:WiFi*'
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_all
	@# Each target starts from its committed corpus (read only here); what it
	@# finds goes to a scratch folder, a crash or hang input to build/fuzz/.
	@for f in build/fuzz/tests/fuzz_*; do [ -x "$$f" ] || continue; \
	  t=$$(basename "$$f"); seeds=tests/fuzz/corpus/$$t; \
	  [ -d "$$seeds" ] || { echo "no corpus for $$t: add $$seeds/"; exit 1; }; \
	  mkdir -p build/fuzz/corpus/$$t; \
	  echo "fuzzing $$t for 15 s from $$seeds"; \
	  "$$f" -max_total_time=15 -rss_limit_mb=4096 -print_final_stats=0 -artifact_prefix=build/fuzz/$$t- \
	    build/fuzz/corpus/$$t "$$seeds" > "$$f.log" 2>&1 \
	    || { tail -50 "$$f.log"; exit 1; }; done
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

run:
	@[ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || { \
	  echo "make run shows a window, so it needs a desktop session; without one: xvfb-run -a make run"; exit 1; }
	bash tools/install-deps.sh
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target pos_app
	./build/release/app/pos_app

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done
	@echo "== Pillow beside bench_conversion (bench/peers/pillow_convert.py)"
	/usr/bin/python3 bench/peers/pillow_convert.py build/release/bench/bench_conversion

clean:
	rm -rf build

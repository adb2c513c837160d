# make test   installs what is missing, builds the debug (sanitized) and
#             ThreadSanitizer builds and runs the whole test suite.
# make run    installs what is missing, builds the release app and starts it.
# make bench  builds the release benchmarks and runs them.
.PHONY: deps test run bench clean

JOBS ?= $(shell nproc)

deps:
	bash tools/install-deps.sh

test: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target test_platform test_printer_monitor
	./build/tsan/tests/test_platform
	./build/tsan/tests/test_printer_monitor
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

run: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./build/release/app/pos_app

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build

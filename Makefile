# make test   installs what is missing, builds the debug (sanitized) and
#             ThreadSanitizer builds and runs the whole test suite. Each fuzz
#             target starts from its seeds in tests/fuzz/corpus/<target>/, if
#             any; what it finds is kept under build/fuzz/corpus/.
# make run    installs what is missing, builds the release app and starts it.
# make bench  builds the release benchmarks and runs them.
.PHONY: deps test run bench clean

JOBS ?= $(shell nproc)

deps:
	bash tools/install-deps.sh

test: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target test_platform
	./build/tsan/tests/test_platform
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_all
	@for f in build/fuzz/tests/fuzz_*; do [ -x "$$f" ] || continue; \
	  name=$$(basename "$$f"); seeds=tests/fuzz/corpus/$$name; work=build/fuzz/corpus/$$name; \
	  mkdir -p "$$work"; [ -d "$$seeds" ] || seeds=; \
	  echo "fuzzing $$f for 15 s"; \
	  "$$f" -max_total_time=15 -rss_limit_mb=4096 -print_final_stats=0 -artifact_prefix=build/fuzz/ "$$work" $$seeds \
	    > "$$f.log" 2>&1 || { tail -50 "$$f.log"; exit 1; }; done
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

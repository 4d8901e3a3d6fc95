# The two commands of the README:
#   make run    builds and starts a local game in ./run (created on first use)
#   make check  installs missing Debian packages, builds, and runs every test,
#               once normally and once with the sanitizers; builds everything once
#               more with clang (for its warnings) and runs there the unit tests and
#               a few seconds of each fuzz target (the end-to-end, crash and soak
#               tests, which only repeat the other builds' runs, are left out of
#               it: see the clang test preset); and builds the
#               release program as a sysop would install it, checked to link no
#               test code (scripts/check-no-test-code) and with its Debian
#               package checked (scripts/check-package); the sources must
#               stand as the repository's .clang-format writes them
#   make package  builds the Debian package in build/release
# and, for the developer:
#   make fuzz   runs every fuzz target for FUZZ_SECONDS (60) each, FUZZ_JOBS at once,
#               keeping each target's corpus and any input that breaks it in
#               build/clang/fuzz/work/TARGET
#   make soak   the crash tests at full length (1000 nodes killed while they write),
#               the power cuts with every choice of what survives where there are
#               up to 65536 of them (2000 drawn otherwise), and 32 real nodes
#               playing 100 calls each on one data directory
.PHONY: run check check-format setup build bench clean package fuzz soak

FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 8

setup:
	@scripts/setup

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default

# Every C++ file as clang-format would write it (nothing is rewritten here).
check-format: setup
	clang-format --dry-run -Werror $$(find $$(ls -d src testing tests bench fuzz 2>/dev/null) \
		-name '*.cpp' -o -name '*.hpp')

check: setup check-format
	cmake --preset default
	cmake --build --preset default
	ctest --preset default
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang
	cmake --preset release
	cmake --build --preset release
	scripts/check-no-test-code build/release/zentar-slots
	scripts/check-package build/release

package: setup
	cmake --preset release >/dev/null
	cmake --build --preset release
	cd build/release && cpack -G DEB

# Only the game is built here, so that a first `make run` is playing in seconds;
# `make check` builds the tests.
run: setup
	cmake --preset default >/dev/null
	cmake --build --preset default --target zentar-slots
	@mkdir -p run
	@test -f run/zentar.cfg || cp examples/local.cfg run/zentar.cfg
	cd run && ../build/default/zentar-slots zentar.cfg LOCAL

bench: build
	@for b in build/default/bench/bench_*; do \
	  case $$b in *node_soak) continue ;; esac; echo "== $$b"; "$$b" || exit 1; done

fuzz: setup
	cmake --preset clang >/dev/null
	cmake --build --preset clang
	@ls build/clang/fuzz/*_fuzzer | xargs -P $(FUZZ_JOBS) -I{} sh -c \
	  'fuzz/run_fuzzer.sh "$(CURDIR)" {} $(FUZZ_SECONDS) build/clang/fuzz/work/$$(basename {} _fuzzer)'

soak: build
	ZENTAR_CRASH_RUNS=1000 build/default/tests/crash_tests
	ZENTAR_POWER_CUT_EVERY=65536 ZENTAR_POWER_CUT_SAMPLES=2000 build/default/tests/powercut_tests
	build/default/bench/bench_node_soak 32 100

clean:
	rm -rf build

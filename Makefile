# The two commands of the README:
#   make run    builds and starts a local game in ./run (created on first use)
#   make check  installs missing Debian packages, builds, and runs every test,
#               once normally and once with the sanitizers, and builds the
#               release program as a sysop would install it, with its Debian
#               package checked (scripts/check-package); the sources must
#               stand as the repository's .clang-format writes them
#   make package  builds the Debian package in build/release
.PHONY: run check check-format setup build bench clean package

setup:
	@scripts/setup

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default

# Every C++ file as clang-format would write it (nothing is rewritten here).
check-format: setup
	clang-format --dry-run -Werror $$(find $$(ls -d src tests bench fuzz 2>/dev/null) \
		-name '*.cpp' -o -name '*.hpp')

check: setup check-format
	cmake --preset default
	cmake --build --preset default
	ctest --preset default
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize
	cmake --preset release
	cmake --build --preset release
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
	@for b in build/default/bench/bench_*; do echo "== $$b"; "$$b" || exit 1; done

clean:
	rm -rf build

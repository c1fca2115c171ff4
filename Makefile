# Thin wrapper: CMake presets do the real work, and each target first installs
# the Debian packages it needs (scripts/install-deps.sh with its group).
.PHONY: all run build test test-asan fuzz memcheck soak bench package clean

all: build

# The game alone: no tests, no benchmark, none of their tools.
run:
	@scripts/install-deps.sh run
	cmake --preset game
	cmake --build --preset game
	./build/game/kriechderby

# The game, the tests and the benchmark.
build:
	@scripts/install-deps.sh test
	cmake --preset default
	cmake --build --preset default

test: build
	ctest --preset default

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@scripts/install-deps.sh test
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# A bounded libFuzzer run (FUZZ_SECONDS, 60 by default) comparing the stake
# parser with a second reading of its rules.
fuzz:
	@scripts/install-deps.sh fuzz
	scripts/fuzz.sh

# The scripted game (tst_scriptedgame) under valgrind's memcheck.
memcheck:
	@scripts/install-deps.sh memcheck
	scripts/memcheck.sh

# SOAK_RACES races (200 by default) with help after each, on Xvfb; fails when
# the resident memory keeps growing. Not part of `make test`.
# The soak program is built in the default tree, beside the tests.
soak:
	@scripts/install-deps.sh test
	scripts/soak.sh

# Release build of the benchmark, then every figure beside its target.
bench:
	@scripts/install-deps.sh bench
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/kriechderby_bench

# The Debian package of the game, checked by lintian.
package:
	@scripts/install-deps.sh package
	cmake --preset game
	cmake --build --preset game
	cpack --preset game
	lintian --allow-root --fail-on error,warning build/game/kriechderby_*.deb

clean:
	rm -rf build

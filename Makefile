# Thin wrapper: CMake presets do the real work.
.PHONY: all deps configure build run test test-asan fuzz memcheck soak bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default

run: build
	./build/default/kriechderby

test: build
	ctest --preset default

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# A bounded libFuzzer run (FUZZ_SECONDS, 60 by default) comparing the stake
# parser with a second reading of its rules.
fuzz: deps
	scripts/fuzz.sh

# The scripted game (tst_scriptedgame) under valgrind's memcheck.
memcheck: deps
	scripts/memcheck.sh

# SOAK_RACES races (200 by default) with help after each, on Xvfb; fails when
# the resident memory keeps growing. Not part of `make test`.
soak: deps
	scripts/soak.sh

# Release build of the benchmark, then every figure beside its target.
bench: deps
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/kriechderby_bench

clean:
	rm -rf build

# Thin wrapper: CMake presets do the real work.
.PHONY: all deps configure build run test bench clean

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

# Release build of the benchmark, then every figure beside its target.
bench: deps
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/kriechderby_bench

clean:
	rm -rf build

# Thin wrapper: CMake presets do the real work.
.PHONY: all deps configure build run test clean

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

clean:
	rm -rf build

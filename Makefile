# Thin wrapper: CMake presets do the real work, and each target first installs
# the Debian packages it needs (scripts/install-deps.sh with its group).
.PHONY: all game run test test-asan fuzz memcheck soak bench package package-check debian13 unstable cross-test windows windows-check web web-serve clean

# Package time stamps (and those Qt's resource compiler records) come from the
# last commit unless the caller sets them, so that two builds agree.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

all: game

# The game alone: no tests, no benchmark, none of their tools.
game:
	@scripts/install-deps.sh run
	cmake --preset game
	cmake --build --preset game

run: game
	./build/game/kriechderby

# The whole suite, with the tests that need a desktop, and the benchmark.
test:
	@scripts/install-deps.sh test
	cmake --preset default
	cmake --build --preset default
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

# The Debian package of the game, checked by lintian. CPack gives what it
# makes the mode the umask leaves; under 022 every builder gets the same.
package: game
	@scripts/install-deps.sh package
	umask 022 && cpack --preset game
	lintian --allow-root --fail-on error,warning build/game/kriechderby_*.deb

# The package built twice from fresh clones of the last commit, in two
# folders, at two times and with two umasks: the two must be the same to the
# byte. blhc checks the first build's log for the hardening flags.
package-check:
	@scripts/install-deps.sh package-check
	scripts/package-check.sh

# The whole suite on a fresh minimal Debian 13, built here and thrown away.
debian13:
	@scripts/install-deps.sh fresh-debian
	scripts/fresh-debian.sh trixie

# The same on a fresh minimal Debian unstable, where the next Debian's Qt,
# compilers and CMake arrive first.
unstable:
	@scripts/install-deps.sh fresh-debian
	scripts/fresh-debian.sh sid

# The game built for another of Debian's release architectures with Debian's
# cross toolchain, and its offscreen tests run there (through qemu-user where
# this machine cannot run them itself), on a throwaway Debian built here.
# ARCH is one word of the list, so that nothing else reaches a command.
CROSS_ARCHES := i386 arm64 s390x
cross-test:
ifneq ($(words $(ARCH)) $(filter $(CROSS_ARCHES),$(ARCH)),1 $(ARCH))
	$(error ARCH must be one of $(CROSS_ARCHES), as in: make cross-test ARCH=s390x)
endif
	@scripts/install-deps.sh cross-test
	scripts/cross-test.sh $(ARCH)

# The game built for Windows x86_64 with Debian's MinGW-w64 and a Qt built
# from Debian's qt6-base source, which is kept on this machine for the next
# run; its offscreen tests under Wine; on a throwaway Debian 13 built here.
# Leaves the game's folder in build/windows/kriechderby/, and beside it the
# zip and the installer made of it, with Qt's source in build/windows/qt-source/;
# the tests of both run under Wine as a player uses them.
windows:
	@scripts/install-deps.sh windows
	scripts/windows.sh

# The zip and the installer built twice from fresh clones of the last commit,
# at two times, in two folders, with two umasks: the two of each must be the
# same to the byte, and diffoscope shows where they differ.
windows-check:
	@scripts/install-deps.sh windows-check
	scripts/windows-check.sh

# The game as a web page, built with Debian's emscripten and a static Qt for
# the browser built from Debian's qt6-base source, which is kept on this
# machine for the next run; its tests in Chromium, Firefox and WebKit; on a
# throwaway Debian 13 built here. Leaves in build/web/ the folder to put on
# any static web server, the zip for game portals and Qt's source.
web:
	@scripts/install-deps.sh web
	scripts/web.sh

# build/web/ served on 127.0.0.1 (WEB_PORT, 8080 by default), as a static
# web server serves it; prints the address to open.
WEB_PORT ?= 8080
web-serve:
	@scripts/install-deps.sh web-serve
	scripts/webserver.py build/web $(WEB_PORT)

clean:
	rm -rf build

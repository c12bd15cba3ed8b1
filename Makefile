# ZOLT: build, run, test. Each target installs the Debian packages it needs first.
JOBS      ?= $(shell nproc)
BUILD     ?= build
DEMO      := $(CURDIR)/demo
PREFIX    ?= /usr/local
DESTDIR   ?=

# Debian packages, by what needs them: a new one goes in the one list that
# needs it. make run, make install and make package install PKGS_PROGRAMS
# alone, and configure the build without the tests; make test and make
# sanitize add PKGS_TESTS, make bench and make fuzz their own lists.
PKGS_PROGRAMS := cmake g++ make pkg-config dpkg-dev libncurses-dev libxlsxwriter-dev
PKGS_TESTS    := libgtest-dev libvterm-dev lintian man-db python3 strace acl tmux locales
PKGS_BENCH    := libbenchmark-dev libncurses-dev
PKGS_FUZZ     := clang libclang-rt-14-dev

# Installs the missing packages of the lists it is given.
INSTALL_DEPS ?= tools/install-deps.sh

# The build's own makes print no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all configure configure-programs build programs deps deps-programs run demo test \
	sanitize bench fuzz install package clean

all: build

deps-programs:
	@$(INSTALL_DEPS) $(PKGS_PROGRAMS)

deps:
	@$(INSTALL_DEPS) $(PKGS_PROGRAMS) $(PKGS_TESTS)

# The build folder is configured with or without the tests, as the target asks;
# switching only regenerates the build files, nothing is compiled again.
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null

configure-programs: deps-programs
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# What make run needs and nothing more: the programs and the data tool.
programs: configure-programs
	@cmake --build $(BUILD) -j $(JOBS)

# The demo data folder stands for the root of a drive: the programs find their
# files in demo/zolt/. The programs never create that folder; we do.
demo: programs
	@mkdir -p $(DEMO)/zolt
	@if [ -x $(BUILD)/tools/zoltdata ] && [ ! -e $(DEMO)/zolt/biblio.004 ]; then \
		$(BUILD)/tools/zoltdata demo $(DEMO); fi

run: demo
	@ZOLT_DRIVE=$(DEMO) $(BUILD)/bin/zolt04

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZOLT_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Measured in the build type that make build and the package use.
bench:
	@$(INSTALL_DEPS) $(PKGS_PROGRAMS) $(PKGS_TESTS) $(PKGS_BENCH)
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@if [ -x bench/run.sh ]; then bench/run.sh build-bench; else echo "no benchmarks yet"; fi

fuzz:
	@$(INSTALL_DEPS) $(PKGS_PROGRAMS) $(PKGS_FUZZ)
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# Refused in one line, before anything is installed or built, where the
# files could not be written (the check says why, or nothing).
install_refusal = $(shell tools/install-check.sh "$(DESTDIR)" "$(PREFIX)")

install:
	$(if $(install_refusal),$(error $(install_refusal)))
	@$(MAKE) programs
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) >/dev/null
	@echo "installed in $(DESTDIR)$(PREFIX)"

# One package in the build folder, so that apt install ./build/zolt_*.deb
# names the new one alone.
package: programs
	@rm -f $(BUILD)/zolt_*.deb
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf build build-sanitize build-bench build-fuzz

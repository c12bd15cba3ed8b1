# ZOLT: build, run, test. `make run` and `make test` install what they need first.
JOBS      ?= $(shell nproc)
BUILD     ?= build
DEMO      := $(CURDIR)/demo
PREFIX    ?= /usr/local

PKGS_BUILD := cmake g++ make pkg-config libgtest-dev libvterm-dev lintian
PKGS_BENCH := libbenchmark-dev libncurses-dev
PKGS_FUZZ  := clang libclang-rt-14-dev

# The build's own makes print no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all configure build programs deps run demo test sanitize bench fuzz install package clean

all: build

deps:
	@tools/install-deps.sh $(PKGS_BUILD)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# What make run needs and nothing more: the three programs and the data tool.
programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zolt04 tabulo04 trav0304 zoltdata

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
	@tools/install-deps.sh $(PKGS_BUILD) $(PKGS_BENCH)
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@if [ -x bench/run.sh ]; then bench/run.sh build-bench; else echo "no benchmarks yet"; fi

fuzz:
	@tools/install-deps.sh $(PKGS_BUILD) $(PKGS_FUZZ)
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf build build-sanitize build-bench build-fuzz

# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` and `make test`. Both install what is missing.
# `make package` builds the Debian package with dpkg-buildpackage, `make install` installs the
# same files (PREFIX).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: run test bench fuzz deps build clean sanitize package install installed

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests and benchmarks are not needed to start it.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target orvane
	./$(BUILD)/orvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# What is installed and packed: the program and its compressed documents, not the tests.
installed: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target orvane orvane_compressed_docs

# dpkg-buildpackage writes beside the source tree; what it made (the files its .changes names)
# is moved into $(BUILD)/package.
package: deps
	dpkg-buildpackage -us -uc -b -j$(JOBS)
	scripts/collect-debs.sh .. $(BUILD)/package

install: installed
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target benchmarks
	scripts/run-benchmarks.sh build-bench

fuzz: deps
	scripts/fuzz.sh $(or $(FUZZ_SECONDS),60)

sanitize: deps
	scripts/sanitize.sh

clean:
	rm -rf $(BUILD) build-bench build-asan build-tsan build-fuzz

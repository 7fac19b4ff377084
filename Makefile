# The entry points for people and CI. Each one installs what is missing,
# builds what changed, and then does its job.
BUILD_DIR := build
CMAKE_FLAGS ?=

.PHONY: all setup build sanitized run test bench bench-hostile package fuzz clean

all: build

setup:
	@scripts/setup-system.sh

$(BUILD_DIR)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: setup $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j$$(nproc)

# Writes the example documents (examples/make_examples.cpp) into
# build/examples/documents and converts them, folder tree and all, into
# build/examples/pdf.
EXAMPLES := $(BUILD_DIR)/examples
run: build
	@rm -rf $(EXAMPLES) && mkdir -p $(EXAMPLES)
	$(BUILD_DIR)/tools/make-examples $(EXAMPLES)/documents
	$(BUILD_DIR)/bin/xps2pdf -i $(EXAMPLES)/documents -d -# -o $(EXAMPLES)/pdf -t "Example" -g $(EXAMPLES)/run.log
	@cat $(EXAMPLES)/run.log
	@find $(EXAMPLES)/pdf -name '*.pdf' | sort

# The engine tests run a second time against an engine built with
# AddressSanitizer, so that a damaged document that makes the engine (or a
# library under it) read or write out of bounds fails the tests.
SANITIZED_DIR := $(BUILD_DIR)/sanitized
SANITIZE := -fsanitize=address -fno-omit-frame-pointer
# The engine's build tools run sanitized too; what they leave allocated at
# exit is of no concern. The tests look for leaks, apart from a known one in
# the JPEG XR library (tests/leak-suppressions.txt).
sanitized: setup
	cmake -S . -B $(SANITIZED_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DXPS2PDF_ENGINE_CFLAGS="$(SANITIZE)" -DCMAKE_C_FLAGS="$(SANITIZE)" \
	    -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address >/dev/null
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(SANITIZED_DIR) -j$$(nproc) --target engine_tests

# Taking permissions away has no effect for root, so when the tests run as
# root the file-system tests, and the whole program's (which may not replace
# files the user could not write), run once more as an unprivileged user.
UNPRIVILEGED := setpriv --reuid=65534 --regid=65534 --clear-groups
test: build sanitized
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)
	@if [ "$$(id -u)" = 0 ] && $(UNPRIVILEGED) test -x $(BUILD_DIR)/bin/front_tests; then \
	    echo "file-system tests as an unprivileged user:"; \
	    $(UNPRIVILEGED) $(BUILD_DIR)/bin/platform_tests --gtest_brief=1 && \
	    $(UNPRIVILEGED) $(BUILD_DIR)/bin/front_tests --gtest_brief=1 && \
	    $(UNPRIVILEGED) $(BUILD_DIR)/bin/e2e_tests --gtest_brief=1; \
	fi
	cd $(SANITIZED_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/leak-suppressions.txt \
	    ctest --output-on-failure -j$$(nproc) -L engine_tests

# Times build/bin/xps2pdf side by side with two other converters from Debian
# (installed when missing) over a generated folder of documents, and writes
# the table to build/bench/results.txt; bench/run-bench.sh says how to read
# it. BENCH_RUNS=N sets the repetitions of each tool. Then the recovery
# benchmark (bench/run-recovery.sh): how many pages of damaged copies of the
# same documents xps2pdf and mutool keep, into build/bench/recovery/results.txt;
# RECOVERY_COPIES=N sets the copies of each kind of damage per document.
# Last the service benchmark (bench/run-service.sh): the conversion service's
# throughput against the command line's with as many workers, its latency
# per document and its memory around a 1 GiB upload, into
# build/bench/service/results.txt. Then the hostile benchmark (make
# bench-hostile, bench/run-hostile.sh): documents made to take a converter's
# time or memory, each converted at the default settings and checked against
# 60 s and 1.5 GiB, into build/bench/hostile/results.txt.
BENCH_RUNS ?= 5
RECOVERY_COPIES ?= 2
bench: build
	BUILD_DIR=$(BUILD_DIR) BENCH_RUNS=$(BENCH_RUNS) bench/run-bench.sh
	BUILD_DIR=$(BUILD_DIR) RECOVERY_COPIES=$(RECOVERY_COPIES) bench/run-recovery.sh
	BUILD_DIR=$(BUILD_DIR) bench/run-service.sh
	BUILD_DIR=$(BUILD_DIR) bench/run-hostile.sh

bench-hostile: build
	BUILD_DIR=$(BUILD_DIR) bench/run-hostile.sh

# The Debian package, build/package/xps2pdf_VERSION_ARCH.deb: install it with
# apt-get install ./build/package/xps2pdf_*.deb
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Fuzzes the engine entry and the single readers (colour, gradient, font)
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, each
# target for FUZZ_SECONDS in turn, or all at once with FUZZ_PARALLEL=1;
# FUZZ_TARGETS picks some (scripts/fuzz.sh says where the findings go). A
# tool to run on demand, not a test.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= document colour gradient font
FUZZ_PARALLEL ?= 0
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" FUZZ_PARALLEL=$(FUZZ_PARALLEL) scripts/fuzz.sh

clean:
	rm -rf $(BUILD_DIR)/CMakeFiles $(BUILD_DIR)/CMakeCache.txt $(BUILD_DIR)/bin

# The entry points for people and CI. Each one installs what is missing,
# builds what changed, and then does its job.
BUILD_DIR := build
CMAKE_FLAGS ?=

.PHONY: all setup build run test bench clean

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

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD_DIR)/CMakeFiles $(BUILD_DIR)/CMakeCache.txt $(BUILD_DIR)/bin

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

# Converts the bundled example documents into build/examples/.
run: build
	@mkdir -p $(BUILD_DIR)/examples
	$(BUILD_DIR)/bin/xps2pdf -i examples -o $(BUILD_DIR)/examples -w -g $(BUILD_DIR)/examples/run.log
	@cat $(BUILD_DIR)/examples/run.log
	@ls -l $(BUILD_DIR)/examples/*.pdf

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD_DIR)/CMakeFiles $(BUILD_DIR)/CMakeCache.txt $(BUILD_DIR)/bin

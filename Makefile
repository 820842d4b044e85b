# Entry points. Each one installs what it needs first, so it works on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all deps build test demo bench clean

all: build

deps:
	@scripts/install-deps.sh native

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# The whole test suite.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The main job: the command-line host drives a device of the plug-in.
demo: build
	@$(BUILD)/korva-host demo

# Figures of the plug-in's cost per round, settings load and read-out (see docs/performance.md).
bench: build
	@$(BUILD)/korva-bench

clean:
	rm -rf $(BUILD)

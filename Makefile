# Entry points. Each one installs what it needs first, so it works on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
BUILD ?= build
# The unit's build: 32-bit ARM Linux (armhf), cross-compiled, tests run under qemu-arm.
ARM_BUILD ?= build-arm
ARM_TOOLCHAIN := $(CURDIR)/cmake/arm-linux-gnueabihf.cmake

.PHONY: all deps build test demo bench deps-arm arm-configure build-arm test-arm package clean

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

deps-arm:
	@scripts/install-deps.sh native arm

arm-configure: deps-arm
	@cmake -S . -B $(ARM_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(ARM_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build-arm: arm-configure
	@cmake --build $(ARM_BUILD) -j$(JOBS)

# The whole test suite on the target, under qemu-arm; then the armhf plug-in is checked
# against the native one (soname, needed libraries, exports).
test-arm: build-arm
	@cd $(ARM_BUILD) && ctest --output-on-failure -j$(JOBS)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target korva_f >/dev/null
	@scripts/check-library-face.sh $(BUILD)/korva_f.so $(ARM_BUILD)/korva_f.so

# The Debian package for the unit: build-arm/korva-f_<version>_armhf.deb with the plug-in and
# the example settings.
package: arm-configure
	@cmake --build $(ARM_BUILD) -j$(JOBS) --target korva_f
	@cd $(ARM_BUILD) && cpack >/dev/null
	@deb=$$(ls -t $(ARM_BUILD)/korva-f_*_armhf.deb | head -n1) && echo "package: $$deb" && \
	  dpkg-deb --contents "$$deb"

clean:
	rm -rf $(BUILD) $(ARM_BUILD)

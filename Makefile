# Entry points. Each one installs what it needs first, so it works on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
# CMake's build prints its progress; the directory lines of each nested make are only noise.
MAKEFLAGS += --no-print-directory
BUILD ?= build
# The unit's build: 32-bit ARM Linux (armhf), cross-compiled, tests run under qemu-arm.
ARM_BUILD ?= build-arm
# Each build tree is a preset of CMakePresets.json (cmake --preset NAME configures it by hand):
# native and arm, which the packages are made from, are built with the distribution's hardening
# flags (cmake/debian-build-flags.cmake).
CONFIGURE_NATIVE := cmake --preset native -B $(BUILD)
CONFIGURE_ARM := cmake --preset arm -B $(ARM_BUILD)
# Sanitizer and fuzzing trees: every target, the plug-in included, built with one sanitizer
# (cmake/sanitizers.cmake); the benchmark is left out.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# The ASan tree is not optimised: with ASan and UBSan gcc compiles a test file several times
# faster at -O0 than at -O2, and the suite runs in seconds either way.
ASAN_BUILD_TYPE ?= Debug
# The first report of any sanitizer ends the program, and with it the test.
ASAN_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Seconds each fuzz target runs: `make fuzz` 60, `make fuzz-ci` 15.
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 15

.PHONY: all deps configure build test test-browser demo bench bench-desk bench-desk-ci deps-arm arm-configure build-arm \
  test-arm deps-package package test-package test-asan test-tsan soak deps-fuzz build-fuzz fuzz \
  fuzz-ci deps-style style clean

all: build

deps:
	@scripts/install-deps.sh native

configure: deps
	@$(CONFIGURE_NATIVE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# The whole test suite.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The main job: the command-line host drives a device of the plug-in. Only the plug-in and
# korva-host are built for it.
demo: configure
	@cmake --build $(BUILD) -j$(JOBS) --target korva-host
	@$(BUILD)/korva-host demo

# Figures of the plug-in's cost per round, settings load and read-out, then the desk tools'
# (see docs/performance.md).
bench: build
	@$(BUILD)/korva-bench
	@bench/desk_figures.py $(BUILD)

# The desk tools' figures alone: replay, its drawing and the report on generated settings and
# recordings, each checked against its bound (a few minutes); bench-desk-ci: CI's smaller sizes.
bench-desk: configure
	@cmake --build $(BUILD) -j$(JOBS) --target korva-host korva_f korva-round-cost
	@bench/desk_figures.py $(BUILD)

bench-desk-ci: configure
	@cmake --build $(BUILD) -j$(JOBS) --target korva-host korva_f korva-round-cost
	@bench/desk_figures.py $(BUILD) --quick

deps-arm:
	@scripts/install-deps.sh native arm

arm-configure: deps-arm
	@$(CONFIGURE_ARM) >/dev/null

build-arm: arm-configure
	@cmake --build $(ARM_BUILD) -j$(JOBS)

# The whole test suite on the target, under qemu-arm; then the armhf plug-in is checked
# against the native one (soname, needed libraries, exports).
test-arm: build-arm
	@cd $(ARM_BUILD) && ctest --output-on-failure -j$(JOBS)
	@$(CONFIGURE_NATIVE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target korva_f >/dev/null
	@scripts/check-library-face.sh $(BUILD)/korva_f.so $(ARM_BUILD)/korva_f.so

deps-package:
	@scripts/install-deps.sh native arm package fresh-root

# The Debian packages, made with debhelper from the trees the tests ran in: korva-f (the plug-in)
# and korva-host for armhf from build-arm/ and for the native architecture from build/, each
# with its -dbgsym package, and the example site korva-f-examples (Architecture: all) from
# build/, beside the tree they come from.
package: deps-package
	@$(CONFIGURE_ARM) >/dev/null
	@$(CONFIGURE_NATIVE) >/dev/null
	@cmake --build $(ARM_BUILD) -j$(JOBS) --target korva-host
	@cmake --build $(BUILD) -j$(JOBS) --target korva-host
	@packaging/make-debs.sh $(ARM_BUILD) armhf
	@packaging/make-debs.sh $(BUILD) $$(dpkg --print-architecture)

# The packages checked as an integrator would: lintian (an error or a warning fails); the armhf
# ones unpacked into a root with only the libraries their Depends name, where the installed
# korva-host proves the installed examples with the installed plug-in under qemu-arm; the
# native ones installed with apt into a new Debian 12 root, where korva-host demo, check and
# test run on the installed example site.
test-package: package
	@packaging/check-debs.sh $(ARM_BUILD) $(BUILD)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake --preset asan -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=$(ASAN_BUILD_TYPE) >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j$(JOBS)

# The tests labelled "concurrency" (several threads on one device) under ThreadSanitizer.
test-tsan: deps
	@cmake --preset tsan -B $(TSAN_BUILD) >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS) --target korva_concurrency_tests
	@cd $(TSAN_BUILD) && $(TSAN_ENV) ctest -L concurrency --output-on-failure -j$(JOBS)

# korva-host report in Debian's headless chromium (the test labelled "browser"); installs the
# browser and a font with Chinese glyphs first. The test records a device through the fault
# relay, so that is built too.
test-browser:
	@scripts/install-deps.sh native browser
	@$(CONFIGURE_NATIVE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target korva-host korva_f korva-fault-relay
	@cd $(BUILD) && ctest -L browser --no-tests=error --output-on-failure

# A million rounds per working mode; fails if the resident memory grows after warm-up. Only the
# soak program and the plug-in are built for it.
soak: configure
	@cmake --build $(BUILD) -j$(JOBS) --target round_soak_test
	@$(BUILD)/round_soak_test

deps-fuzz:
	@scripts/install-deps.sh native fuzz

# The libFuzzer targets of fuzz/, built with clang 14, ASan and UBSan.
build-fuzz: deps-fuzz
	@cmake --preset fuzz -B $(FUZZ_BUILD) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target korva_fuzzers

# Each fuzz target for FUZZ_SECONDS, from its seed corpus in fuzz/corpus/.
fuzz: build-fuzz
	@fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# CI's short pass over every fuzz target.
fuzz-ci: build-fuzz
	@fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_CI_SECONDS)

deps-style:
	@scripts/install-deps.sh native style

# clang-format on every C++ file, then clang-tidy (.clang-tidy) on the product code of the
# native tree, which needs configuring only: compile_commands.json says how each file is built.
style: deps-style
	@scripts/check-style.sh format
	@$(CONFIGURE_NATIVE) >/dev/null
	@scripts/check-style.sh tidy $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(ARM_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

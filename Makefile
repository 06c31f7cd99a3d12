# Plain entry points: every target does its own set-up on a fresh machine.
#   make run    installs what is missing, builds, and scans the channels of the default card with tvcard
#   make test   installs what is missing, builds, and runs the whole test suite

PACKAGES := cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev \
            clang libclang-rt-14-dev lld clang-format sigrok-cli graphviz libedit-dev zsh python3 time
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD_DIR = $(if $(filter default,$(PRESET)),build,build-$(PRESET))
TVCARD = $(BUILD_DIR)/app/tvcard/tvcard

.PHONY: all deps configure build run test clean format format-check windows fuzz fuzz-long bench explore

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    if [ "$$(id -u)" = 0 ]; then \
	        echo "installing:$$missing"; \
	        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	    else \
	        echo "missing Debian packages; install them with:"; \
	        echo "  sudo apt-get install -y$$missing"; exit 1; \
	    fi; \
	fi

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(TVCARD) scan

# The ThreadSanitizer preset runs only the concurrency tests, so it builds only those.
TEST_BUILD_TARGET = $(if $(filter tsan,$(PRESET)),--target concurrency_tests,)

# Many of the default suite's tests spend their time waiting: on a tvcard
# they started, or on the wall clock (Ctrl-C, live output), so it runs two
# tests per job; on two cores that takes a quarter off the suite's time. The
# sanitizer suites keep one per job.
TEST_JOBS ?= $(if $(filter default,$(PRESET)),$(shell expr $(JOBS) \* 2),$(JOBS))

test: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) $(TEST_BUILD_TARGET)
	ctest --preset $(PRESET) -j $(TEST_JOBS)

# The drivers and the installer as real Windows images, cross-built from the same
# sources, with the layout, import and wine checks (installs the cross toolchain).
windows:
	JOBS=$(JOBS) windows/build.sh

# Every fuzz target, built with clang and the sanitizers, for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 20
fuzz: deps
	FUZZ_JOBS=$(JOBS) fuzz/run_all.sh build-fuzz $(FUZZ_SECONDS)

# Each target for ten minutes, what it finds merged into its kept corpus in
# fuzz/corpus (commit the new inputs).
fuzz-long: deps
	FUZZ_JOBS=$(JOBS) FUZZ_MERGE=1 fuzz/run_all.sh build-fuzz 600

# The benchmarks, with their figures (bench/run.sh --help for the options).
bench: deps
	JOBS=$(JOBS) bench/run.sh

# Every scenario of the schedule exploration under SEEDS schedule seeds each
# (tests/explore): a failure names the scenario, the seed and the replay.
SEEDS ?= 40
explore: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target explore_tests
	EXPLORE_SEEDS=$(SEEDS) $(BUILD_DIR)/tests/explore/explore_tests

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build build-asan build-tsan build-windows build-fuzz build-bench

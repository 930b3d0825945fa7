# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
TEST_DIR  ?= build-test
JOBS      ?= $(shell nproc)
CTEST_ARGS ?=

# Without a display, programs, GUI tests and the benchmarks of the document window run under a virtual X server.
ifeq ($(strip $(DISPLAY)$(WAYLAND_DISPLAY)),)
  WITH_DISPLAY = xvfb-run -a -s "-screen 0 1920x1080x24"
else
  WITH_DISPLAY =
endif

FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

.PHONY: all deps build run test bench fuzz format clean

all: build

deps:
	@bash scripts/install-deps.sh

# One compiler and one optimisation for what ships, what is tested and what is fuzzed: clang at -O2 -g.
COMPILERS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_TESTS=OFF $(COMPILERS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target velora velora-render

run: build
	$(WITH_DISPLAY) $(BUILD_DIR)/bin/velora

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_SANITIZE=ON $(COMPILERS)
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && $(WITH_DISPLAY) ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORA_TESTS=OFF -DVELORA_BENCH=ON $(COMPILERS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@for b in $(BUILD_DIR)/bin/bench/*; do [ -x "$$b" ] && $(WITH_DISPLAY) "$$b"; done

# Builds the fuzz targets with clang and runs each (or those named in FUZZ_TARGETS) for FUZZ_SECONDS over a
# copy of its corpus; what breaks a reader is written to $(FUZZ_DIR)/findings/<name>/.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_FUZZ=ON -DVELORA_TESTS=OFF \
	  $(COMPILERS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR)

# The two commands: `make run` and `make test`. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros
export CCACHE_NOHASHDIR := 1

.PHONY: run test build deps configure clean fuzz

# `make test SANITIZE=address,undefined` builds in a folder of its own with the sanitizers and runs the unit
# tests (the live ones start the whole program with WebKit's processes and are left out).
SANITIZE ?=
ifneq ($(SANITIZE),)
BUILD := build-sanitize
# No vptr check: libstdc++'s shared-pointer code is inlined into WebKit's uninstrumented libraries too, and
# a release there may run our instrumented copy, which cannot know WebKit's types.
CMAKE_EXTRA := -DTOLVA_SANITIZE=ON "-DCMAKE_C_FLAGS=-fsanitize=$(SANITIZE) -fno-omit-frame-pointer" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=$(SANITIZE) -fno-sanitize=vptr -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$(SANITIZE)"
# GTK and WebKit keep caches for the process's life: leak reports would be theirs, not ours. The fatal
# signals are left to the program's own crash log, which its tests check.
export ASAN_OPTIONS := detect_leaks=0:abort_on_error=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1
endif
FUZZ_BUILD ?= build-fuzz

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_EXTRA)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Tolva needs a graphical display and none is set (DISPLAY/WAYLAND_DISPLAY)."; \
	  echo "To run it headless: xvfb-run -a $(BUILD)/tolva"; \
	  exit 1; \
	fi
	$(BUILD)/tolva

test: build
	scripts/test-env.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD)

# The libFuzzer programs, with clang, in a folder of their own; `perf/fuzz.sh <seconds>` runs them.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVA_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
	cmake --build $(FUZZ_BUILD) --target fuzz-targets -j $(JOBS)

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= # fuzz targets that run at once; all of them when empty
CMAKE_OPTIONS ?=

NEED := scripts/install-packages
CTEST := ctest --output-on-failure --no-tests=error --parallel $(shell nproc)
SOURCES = $(shell find src tests bench examples -name '*.h' -o -name '*.hpp' -o -name '*.cpp')

# $(call build,PRESET,DIRECTORY,TARGET,OPTIONS)
build = cmake --preset $(1) --log-level=WARNING $(CMAKE_OPTIONS) $(4) >/dev/null && cmake --build $(2) --target $(3)

.PHONY: all demo test sanitize bench fuzz format check-format install clean
.NOTPARALLEL:

all:
	@$(NEED) build
	@$(call build,release,build,all)

demo:
	@$(NEED) build
	@$(call build,release,build,demo_programs)
	@examples/demo.sh build

test: all
	@$(NEED) test
	$(CTEST) --test-dir build

sanitize:
	@$(NEED) build test
	@$(call build,asan,build-asan,all)
	$(CTEST) --test-dir build-asan
	@$(call build,tsan,build-tsan,all)
	$(CTEST) --test-dir build-tsan --label-regex concurrent

bench:
	@$(NEED) build bench
	@$(call build,release,build,all,-DORBEL_BENCHMARKS=ON)
	@python3 -B bench/run.py $(AREAS)

fuzz:
	@$(NEED) build fuzz
	@$(call build,fuzz,build-fuzz,fuzzers)
	@FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz $(FUZZ_SECONDS)

format:
	@$(NEED) format
	@clang-format -i $(SOURCES)

check-format:
	@$(NEED) format
	@clang-format --dry-run --Werror $(SOURCES)

install: all
	cmake --install build --prefix $(abspath $(PREFIX))

clean:
	rm -rf build build-*

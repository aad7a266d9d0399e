# Entry points: `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all deps build run test bench fuzz asan clean samples install deb format

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# TRAXIM in a scratch copy of the samples, so that accepting its proposed names never
# overwrites the tracked files; the copy is made (whole or not at all) when it is missing.
# An 8.3 name, so the panel shows the folder as it is rather than as an alias.
RUN_SAMPLES = $(BUILD)/samples
run: build
	@test -d $(RUN_SAMPLES) || { rm -rf $(RUN_SAMPLES).new && cp -R samples $(RUN_SAMPLES).new && \
	  mv $(RUN_SAMPLES).new $(RUN_SAMPLES); }
	cd $(RUN_SAMPLES) && $(abspath $(BUILD))/bin/traxim

# Every test in the normal build, then the same tests under AddressSanitizer and UBSan
# in the clang build, which also runs each fuzz target for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
test: build
	ctest --preset default -j $(JOBS)
	cmake --preset fuzz -DTRAXIM_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build
	cmake --build --preset default -j $(JOBS) --target codec_bench viewer_bench symbols_fidelity_bench
	./$(BUILD)/bin/codec_bench
	./$(BUILD)/bin/viewer_bench
	./$(BUILD)/bin/symbols_fidelity_bench
	./$(BUILD)/bin/convert_dialogue_bench
	bash bench/dgxconv_vs_peers.sh
	bash bench/dgxconv_tree.sh
	bash bench/png_vs_peers.sh
	bash bench/sympak_lookups.sh

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run.sh $${FUZZ_LONG_SECONDS:-600}

# The four programs, their man pages and the samples under PREFIX, stripped; DESTDIR, when
# given, is put in front of every path, for staging. The umask keeps new folders readable by
# all, whatever the caller's.
install: build
	umask 022 && DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package of the same files under /usr, in $(BUILD)/.
deb: build
	cd $(BUILD) && cpack

# Every C++ file laid out as .clang-format says (CTest checks it).
format: deps
	bash scripts/format.sh

samples: build
	/usr/bin/python3 scripts/make_samples.py samples $(BUILD)/bin/dgxconv

clean:
	rm -rf build build-asan build-fuzz

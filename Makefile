# Thin wrapper over CMake. `make demo` renders and shows an example, `make test` runs the tests.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
TIDY_BUILD ?= build-tidy
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

DEMO_SCORE = examples/au_clair_de_la_lune.txt
DEMO_WAV = au_clair_de_la_lune.wav

.PHONY: all build demo test sanitize tsan fuzz tidy install uninstall package format format-check clean abi-baseline

all: build

# The programs, their compressed manual pages and the library: a C++ compiler, CMake, make
# and gzip are all they need; the Python module too where pybind11 and Python's headers are
# installed. Everything that install and package put in place is built here.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target generateur read_wav wavedit compressed_docs wavetools \
	  wavetools_static python_module

demo: build
	$(BUILD)/generateur/generateur $(DEMO_SCORE) $(DEMO_WAV) 120 1
	@echo "wrote $(DEMO_WAV); its header line and first samples:"
	@$(BUILD)/read_wav/read_wav $(DEMO_WAV) 0 | sed -n '1,12p'

# Installs what the tests need where it can (tests/install-deps), then builds and runs them all;
# a group whose tool is missing is reported as skipped.
test:
	tests/install-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVETOOLS_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last `make install` of this build put in place (CMake's list of the files it
# installed), and the folders of wavetools' own that it leaves empty.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	while IFS= read -r f || [ -n "$$f" ]; do rm -f "$$f"; done <$(BUILD)/install_manifest.txt
	sed -n 's|/[^/]*$$||p' $(BUILD)/install_manifest.txt | sort -ru | grep wavetools | \
	  while IFS= read -r d; do rmdir "$$d" 2>/dev/null || true; done
	rm -f $(BUILD)/install_manifest.txt

# The Debian packages, wavetools, libwavetools3 and libwavetools-dev_VERSION_ARCH.deb, and
# python3-wavetools where the Python module is built, in this folder.
package: build
	cd $(BUILD) && cpack -G DEB
	mv $(BUILD)/wavetools_*.deb $(BUILD)/libwavetools3_*.deb $(BUILD)/libwavetools-dev_*.deb .
	if ls $(BUILD)/python3-wavetools_*.deb >/dev/null 2>&1; then mv $(BUILD)/python3-wavetools_*.deb .; fi

# The same tests, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	tests/install-deps --sanitize
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWAVETOOLS_SANITIZE=address,undefined \
	  -DWAVETOOLS_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests, built with ThreadSanitizer: both programs work on several threads.
tsan:
	tests/install-deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVETOOLS_SANITIZE=thread \
	  -DWAVETOOLS_TESTS=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang), each run for FUZZ_SECONDS from the committed seeds.
fuzz:
	tests/install-deps --sanitize
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWAVETOOLS_SANITIZE=address,undefined -DWAVETOOLS_FUZZ=ON -DWAVETOOLS_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.hpp')

# Fails where a source file is not as `make format` leaves it.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h' '*.hpp')

# clang-tidy's checks (.clang-tidy: faults and slow code) over the library and the programs,
# from compile commands of clang's; any finding fails.
tidy:
	tests/install-deps --tidy
	cmake -S . -B $(TIDY_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWAVETOOLS_TESTS=OFF
	run-clang-tidy -p $(TIDY_BUILD) -quiet '$(CURDIR)/(wave|terminal|programs|read_wav|generateur|wavedit)/'

# The ABI baseline of libwavetools.so that the tests hold the library to, made again when the
# interface changes on purpose.
# The Debian symbols file is made again with it: every exported symbol at the current version.
abi-baseline: build
	abidw --headers-dir include/wavetools --drop-private-types --no-show-locs \
	  --out-file packaging/libwavetools.abi $(BUILD)/wave/libwavetools.so
	version=$$(sed -n 's/^project(wavetools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt); \
	major=$${version%%.*}; \
	{ echo "libwavetools.so.$$major libwavetools$$major #MINVER#"; \
	  nm -D --defined-only --with-symbol-versions $(BUILD)/wave/libwavetools.so | awk '{print $$3}' | \
	    sed "s/@@/@/; s/^WAVETOOLS_$$major\$$/WAVETOOLS_$$major@WAVETOOLS_$$major/" | LC_ALL=C sort | \
	    sed "s/^/ /; s/\$$/ $$version/"; } >packaging/symbols

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(TIDY_BUILD)

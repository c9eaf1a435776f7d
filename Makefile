# Thin wrapper over CMake: `make check` builds and runs every test; `make demo`
# builds icvconv and the module and converts the bundled sample to BIG5;
# `make deps` installs the Debian packages the build needs.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
DEMO_BUILD ?= build-demo
FUZZ_BUILD ?= build-fuzz
MAKE_BUILD ?= build-make
FUZZ_SECONDS ?= 45
JOBS ?= $(shell nproc)
# Warnings are errors here and in CI; a plain CMake build leaves them warnings.
WERROR ?= ON
SAMPLE := samples/taohuayuan_ji.ucs2be

.PHONY: all deps python-install check check-installed check-debs check-clang check-asan check-tsan check-fuzz check-default-generator demo clean

all:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DICV_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# Builds everything and installs it to the configured prefix (PREFIX= for
# another): libicv, the modules and the Python package icv.
python-install: all
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The packages of tools/debian_packages.txt that are missing (apt-get, as root or with sudo).
deps:
	bash tools/install_deps.sh

check: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Installs the build into a staging root ($(BUILD)/stage, with DESTDIR), checks
# that none of its files is installed on this machine, runs the suite (which
# passes with nothing of the project installed), and builds the pair of
# examples/latin1 against the staged kit. It writes nothing outside the build.
STAGE = $(CURDIR)/$(BUILD)/stage
check-installed: all
	rm -rf $(STAGE)
	DESTDIR=$(STAGE) cmake --install $(BUILD) >/dev/null
	bash tests/install/nothing_installed.sh $(STAGE)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -DPREFIX=$(STAGE)$$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' $(BUILD)/CMakeCache.txt) \
	  -DSOURCE_DIR=$(CURDIR) -DWORK_DIR=$(CURDIR)/$(BUILD)/installed-kit -DGENERATOR=Ninja \
	  -DC_COMPILER=cc -DCXX_COMPILER=c++ -P tests/install/latin1_example.cmake

# The Debian packages (debian/): built in a copy of the tree, checked by
# lintian, installed on this machine with apt-get (as root or with sudo), the
# installed system checked and the suite run again beside it, then purged,
# leaving the machine as it was (tools/check_debs.sh).
check-debs: all
	ICV_SUITE_BUILD=$(CURDIR)/$(BUILD) bash tools/check_debs.sh

# The same build and every test with clang, whose warnings and optimizations differ.
check-clang:
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DICV_WERROR=$(WERROR)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS)

check-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DICV_WERROR=$(WERROR) -DICV_SANITIZE=address,undefined -DICV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The many-threads tests of the framework and of the module under ThreadSanitizer
# (clang's: gcc's reports the dynamic loader's own locking as races).
check-tsan:
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DICV_WERROR=$(WERROR) -DICV_SANITIZE=thread -DICV_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target framework_threads_test framework_api_test framework_converter_test thread_test gconv_api_test
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '^(Variants/)?Framework|^Converter[.]|Threads[.]'

# Every fuzz harness for a bounded time under ASan and UBSan, from its seeds.
check-fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_WERROR=$(WERROR) bash fuzz/run_ci.sh

# A build as a new user starts one, with CMake's default generator on Linux
# (named, so that a CMAKE_GENERATOR in the environment does not replace it).
check-default-generator:
	cmake -S . -B $(MAKE_BUILD) -G "Unix Makefiles"
	cmake --build $(MAKE_BUILD) -j $(JOBS)

# The main job: convert the bundled UCS-2BE sample to BIG5 with icvconv.
demo:
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DICV_BUILD_TESTS=OFF -DICV_BUILD_BENCH=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target icvconv ucs2be_big5
	$(DEMO_BUILD)/framework/icvconv -v -f UCS-2BE \
	  -o $(DEMO_BUILD)/taohuayuan_ji.big5 $(SAMPLE)
	@echo "$(SAMPLE) ($$(wc -c < $(SAMPLE)) bytes UCS-2BE) -> $(DEMO_BUILD)/taohuayuan_ji.big5 ($$(wc -c < $(DEMO_BUILD)/taohuayuan_ji.big5) bytes BIG5); its first bytes:"
	@od -A d -t x1 -N 48 $(DEMO_BUILD)/taohuayuan_ji.big5
	@echo "The BIG5 text, decoded for this terminal by the host's iconv:"
	@iconv -f BIG5 -t UTF-8 $(DEMO_BUILD)/taohuayuan_ji.big5 2>/dev/null || echo "(no host iconv with BIG5 to display it)"

clean:
	rm -rf $(BUILD) $(CLANG_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(DEMO_BUILD) $(FUZZ_BUILD) $(MAKE_BUILD)

# The two commands of the README: `make run` and `make test`.
BUILD ?= build
GENERATOR := -G Ninja
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local

.PHONY: run test configure asan install deb clean

CONFIGURE := cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

configure:
	@test -f $(BUILD)/build.ninja || $(CONFIGURE)

# Installs the Debian packages the program needs where any is missing
# (tools/install-deps.sh), builds only the program and starts it on the
# user's data folder (~/.local/share/zorp90, made with the sample files on
# first use), so that station edits and printer output survive `make clean`.
# A first configuration here leaves out the tests and benchmarks, whose
# libraries `make run` does not install; `make test` turns them on.
run:
	tools/install-deps.sh run
	@test -f $(BUILD)/build.ninja || $(CONFIGURE) -DZORP_TESTS=OFF -DZORP_BENCH=OFF
	cmake --build $(BUILD) --target zorp90 -j $(JOBS)
	$(BUILD)/zorp90

# Installs what the tests add, builds everything (program, tests,
# benchmarks) and runs every test.
test:
	tools/install-deps.sh test
	@test -f $(BUILD)/build.ninja && grep -qx 'ZORP_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt && \
	  grep -qx 'ZORP_BENCH:BOOL=ON' $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DZORP_TESTS=ON -DZORP_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	tools/install-deps.sh test
	@test -f build-asan/build.ninja || cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DZORP_SANITIZE=ON -DZORP_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Installs the program, the sample files, the man page and the README under PREFIX.
install: configure
	cmake --build $(BUILD) --target zorp90 -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package under /usr (build-deb/zorp90_VERSION_ARCH.deb).
deb:
	@test -f build-deb/build.ninja || cmake -S . -B build-deb $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DZORP_TESTS=OFF -DZORP_BENCH=OFF -DZORP_COMPRESS_MAN=ON -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack -G DEB

clean:
	rm -rf $(BUILD) build-asan build-deb

# The two commands of the README: `make run` and `make test`.
BUILD ?= build
GENERATOR := -G Ninja
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local

.PHONY: run test configure asan install deb clean

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

# Builds only the program and starts it on the user's data folder
# (~/.local/share/zorp90, made with the sample files on first use), so that
# station edits and printer output survive `make clean`.
run: configure
	cmake --build $(BUILD) --target zorp90 -j $(JOBS)
	$(BUILD)/zorp90

# Builds everything (program, tests, benchmarks) and runs every test.
test: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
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

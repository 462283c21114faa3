# The two commands of the README: `make run` and `make test`.
BUILD ?= build
GENERATOR := -G Ninja
JOBS ?= $(shell nproc)

.PHONY: run test configure asan clean

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

# Builds only the program and starts it on a copy of the bundled sample data
# (kept in $(BUILD)/data, so that station edits and printer output stay there).
run: configure
	cmake --build $(BUILD) --target zorp90 -j $(JOBS)
	@mkdir -p $(BUILD)/data
	@for f in ZORP.TLE ZORPGRND.DAT ZORPCGA.MAP; do \
	  test -f $(BUILD)/data/$$f || cp sample/$$f $(BUILD)/data/$$f; done
	$(BUILD)/zorp90 -C $(BUILD)/data

# Builds everything (program, tests, benchmarks) and runs every test.
test: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@test -f build-asan/build.ninja || cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DZORP_SANITIZE=ON -DZORP_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan

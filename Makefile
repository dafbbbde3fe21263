# The project's public commands. `make run` and `make test` install what is
# missing, build and go; nothing else needs to be set up by hand.
.PHONY: deps build run test test-quick test-asan test-tsan bench format windows test-windows test-windows-checks

deps:
	@scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

run: build
	./build/kestrave

# The whole suite, then again under AddressSanitizer+UBSan, then the threaded
# tests under ThreadSanitizer.
test: test-quick test-asan test-tsan

test-quick: build
	scripts/run-tests build

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	scripts/run-tests build-asan

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	TSAN_OPTIONS=halt_on_error=1 scripts/run-tests build-tsan -L threaded

# The Windows program, cross-built with MinGW-w64: build-windows/kestrave.exe.
windows:
	@scripts/install-deps --windows
	scripts/windows-third-party build-windows/third-party
	cmake --preset windows >/dev/null
	cmake --build --preset windows

# The executable's checks and the unit tests under Wine, then the program itself
# under Wine in Xvfb.
test-windows: test-windows-checks
	windows/smoke-test build-windows

test-windows-checks: windows
	windows/check-exe build-windows/kestrave.exe
	windows/run-tests build-windows

bench: build
	scripts/run-bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

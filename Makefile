# The project's public commands. `make run` and `make test` install what is
# missing, build and go; nothing else needs to be set up by hand.
.PHONY: deps build run test test-quick test-asan test-tsan bench format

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

bench: build
	scripts/run-bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

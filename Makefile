# The project's public commands. `make run` and `make test` install what is
# missing, build and go; nothing else needs to be set up by hand.
.PHONY: deps build run test test-quick test-asan test-tsan bench format windows test-windows \
        test-windows-checks install uninstall package package-check package-install-test \
        windows-package

PREFIX ?= /usr/local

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

# Installs the program, its desktop entry, icons, manual page and documents under
# PREFIX (and DESTDIR when set). `make uninstall` removes what the last install wrote.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=build/install_manifest.txt -P packaging/uninstall.cmake

# build/kestrave_<version>_amd64.deb, then its checks without touching /usr.
package: build
	@scripts/install-deps --package
	cd build && cpack

package-check: package
	packaging/check-deb build

# The real thing, as root on this machine: apt-get install of the package, the
# program and its desktop entry from /usr, then purge and nothing left behind.
package-install-test: package
	packaging/apt-install-test build

# The Windows programs, cross-built with MinGW-w64: build-windows/kestrave.exe and
# build-windows/kestrave-monitor.exe.
windows:
	@scripts/install-deps --windows
	scripts/windows-third-party build-windows/third-party
	cmake --preset windows >/dev/null
	cmake --build --preset windows

# build-windows/kestrave-<version>-windows-x86_64.zip
windows-package: windows
	cd build-windows && cpack

# The executables' checks and the unit tests under Wine, then the programs
# themselves under Wine (the clock in Xvfb), built and then as unzipped from the
# package.
test-windows: test-windows-checks windows-package
	windows/smoke-test build-windows
	windows/check-zip build-windows

test-windows-checks: windows
	windows/check-exe build-windows/kestrave.exe
	windows/check-exe build-windows/kestrave-monitor.exe
	windows/run-tests build-windows

bench: build
	scripts/run-bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# make run:   install what running needs, build the program, run it here
#             (ARGS=--check: with that argument).
# make test:  install what testing needs, build everything, run the test suite,
#             then run it again on a build with the sanitizers.
# make test-fresh: run README's two commands on a minimal Debian made with
#             debootstrap from this machine's package source (needs root).
# make deb:   build the Debian package build/test-skin_VERSION_ARCH.deb.
# make bench: time a scripted run against the library's own start-up and
#             the physical minimum, at desktop depths of 24, 16 and 8 bits.
# make docs:  remake the README's picture from the program's own output.
# make console: build the library with its Linux console drivers from
#             Debian's source, and test_skin against it, in build-console/.
# make test-console: run that build on the framebuffer console of a virtual
#             machine (QEMU), or say why this machine cannot.
# make dos:   build the graphics library's DOS port and test_skin for DOS
#             with a DJGPP cross compiler (DJGPP=DIR, or on PATH), in
#             build-dos/; CWSDPMI=FILE puts the DPMI host beside it.
# make test-dos: build that and run it in DOSBox on a virtual X server and
#             on FreeDOS in QEMU (FREEDOS=FILE, the FreeDOS boot floppy).
# make bench-dos: time the DOS program on FreeDOS in QEMU at a 486's speed
#             against the library's start-up, mode set and the file's write.
# make windows: build the graphics library's Windows port and test_skin.exe
#             for 32-bit Windows with Debian's MinGW-w64, in build-windows/.
# make test-windows: build that and run it in Wine on a virtual X server.
# make install, make uninstall: put the built program and its manual page
#             under PREFIX (/usr/local unless given; DESTDIR honoured), or
#             remove exactly what that put there.
# make install-console: the same for the console build, in the X build's
#             place (it runs under X too); make uninstall removes it.
BUILD := build
PREFIX := /usr/local
SANITIZE_BUILD := build-sanitize
CONSOLE_BUILD := build-console
DOS_BUILD := build-dos
WINDOWS_BUILD := build-windows
FRESH_BUILD := build-fresh
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Under the sanitizers any report fails the test it comes from. The three
# pattern tiles stay allocated on purpose, and the program tells the leak
# checker so by name; full stacks are needed to find that name.
SANITIZER_ENV := ASAN_OPTIONS=fast_unwind_on_malloc=0 \
  LSAN_OPTIONS=print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
MAKEFLAGS += --no-print-directory
# The recipes read every path from the environment ("$$BUILD"), never as
# make pastes it into a command, so that any path the shell would split or
# expand stays whole. (A "$" in a value given on make's command line must be
# written "$$", as make reads it so.)
export ARGS BUILD PREFIX DESTDIR SANITIZE_BUILD CONSOLE_BUILD DOS_BUILD WINDOWS_BUILD FRESH_BUILD JOBS DJGPP CWSDPMI FREEDOS

# The build cannot work in a path that holds one of four characters: CMake
# cannot build in one with a ';', nor read one with a '"' or a '\', and its
# makefiles take a ':' for a rule's own. Such a path is refused at once.
refuse_path = $(if $(findstring $(1),$(CURDIR)),$(error the project's path "$(CURDIR)" holds a '$(1)', \
  in which the build cannot work; move the project to a path without one))
$(call refuse_path,;)
$(call refuse_path,")
$(call refuse_path,:)
$(call refuse_path,\)

.PHONY: all build build-tests run test test-fresh deb bench docs console test-console dos test-dos bench-dos windows \
  test-windows install \
  install-console uninstall clean

all: build

# The program alone, without the test suite.
build:
	@scripts/install-deps run
	@scripts/quietly cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DTEST_SKIN_WERROR=OFF
	@scripts/quietly cmake --build "$$BUILD" -j "$$JOBS" --target test_skin

build-tests:
	@scripts/install-deps test
	@scripts/quietly cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	  -DTEST_SKIN_WERROR=ON
	@scripts/quietly cmake --build "$$BUILD" -j "$$JOBS"
	@scripts/quietly cmake -S . -B "$$SANITIZE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=ON -DTEST_SKIN_SANITIZE=ON -DTEST_SKIN_WERROR=ON
	@scripts/quietly cmake --build "$$SANITIZE_BUILD" -j "$$JOBS"

# ARGS are the program's arguments, split at spaces. make takes --check
# given to itself for its own --check-symlink-times (-L), which would run
# the program unchecked.
run: build
	@set -f; scripts/run "$$BUILD/test_skin" $$ARGS
ifneq ($(filter run,$(MAKECMDGOALS)),)
ifneq ($(findstring L,$(filter-out -%,$(firstword $(MAKEFLAGS)))),)
$(error make run: --check (or -L) is an option of make's own here, which would run the program unchecked; give the program's arguments as make run ARGS=--check)
endif
endif

# The DOS program's tests (label dos) are make test-dos's, the Windows
# program's (label windows) make test-windows's.
test: build-tests
	@scripts/run-suite "$$BUILD" "the normal build" "$$JOBS" -LE 'dos|windows'
	@env $(SANITIZER_ENV) scripts/run-suite "$$SANITIZE_BUILD" \
	  "under AddressSanitizer and UndefinedBehaviorSanitizer" "$$JOBS" -LE 'dos|windows'

# Where this machine cannot make a Debian root (not root, no debootstrap or
# package source), it says so and passes; under CI that fails.
test-fresh: build-tests
	@if scripts/install-deps test-fresh; then \
	  scripts/test-fresh "$$FRESH_BUILD" "$$BUILD"; \
	else \
	  scripts/cannot-run "make test-fresh" "debootstrap cannot be installed here"; \
	fi

deb: build
	@scripts/install-deps deb
	@scripts/make-deb "$$BUILD"

bench: build
	@scripts/install-deps bench
	@scripts/quietly cmake --build "$$BUILD" --target bench_floor bench_minimum bench
	@"$$BUILD/bench" "$$BUILD"

docs: build
	@scripts/install-deps docs
	@scripts/make-picture "$$BUILD/test_skin" docs/test_skin.png

console:
	@scripts/install-deps console
	@scripts/console "$$CONSOLE_BUILD"

# Where the packages or the library's source cannot be had, it says so and
# passes: the rest of the tests still count. Under CI (CI=true) that fails.
test-console: build-tests
	@if ! scripts/install-deps test-console; then \
	  scripts/cannot-run "make test-console" "QEMU and busybox cannot be installed here"; \
	elif scripts/console "$$CONSOLE_BUILD"; then \
	  scripts/test-console "$$CONSOLE_BUILD" "$$BUILD"; \
	elif [ $$? -eq 77 ]; then \
	  scripts/cannot-run "make test-console" "the graphics library's source cannot be had here"; \
	else \
	  exit 1; \
	fi

# make dos needs nothing from the normal build. The compiler, the DPMI host
# and the FreeDOS floppy are the user's to give; make installs none of them,
# and both targets look at the compiler before anything else.
dos:
	@scripts/dos/build "$$DOS_BUILD"

# The test build is made by a make of its own once the compiler has been
# found, named so that make -n does not run that line (as it would a
# $(MAKE) line).
SUBMAKE := $(MAKE)
test-dos:
	@status=0; scripts/dos/test --ready || status=$$?; \
	if [ $$status -eq 0 ]; then \
	  $(SUBMAKE) build-tests && scripts/install-deps test-dos && \
	  scripts/dos/test "$$DOS_BUILD" "$$BUILD" "$$JOBS"; \
	elif [ $$status -ne 77 ]; then \
	  exit 1; \
	fi

bench-dos:
	@scripts/dos/compiler "make bench-dos" >/dev/null
	@scripts/install-deps bench-dos
	@scripts/dos/bench "$$DOS_BUILD"

windows:
	@scripts/install-deps windows
	@scripts/windows/build "$$WINDOWS_BUILD"

# Where Wine cannot be installed, it says so and passes; under CI that fails.
test-windows: build-tests
	@if scripts/install-deps test-windows; then \
	  scripts/windows/test "$$WINDOWS_BUILD" "$$BUILD" "$$JOBS"; \
	else \
	  scripts/cannot-run "make test-windows" "Wine and MinGW-w64 cannot be installed here"; \
	fi

# Neither builds: run as root, that would leave root's files in the build.
install:
	@scripts/install install "$$BUILD" "$$PREFIX"

install-console:
	@scripts/install install-console "$$CONSOLE_BUILD/program" "$$PREFIX"

uninstall:
	@scripts/install uninstall "$$BUILD" "$$PREFIX"

clean:
	@rm -rf --one-file-system "$$BUILD" "$$SANITIZE_BUILD" "$$CONSOLE_BUILD" "$$DOS_BUILD" "$$WINDOWS_BUILD" "$$FRESH_BUILD"

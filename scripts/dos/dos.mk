# The DOS program and the graphics library's DOS port, built with a DJGPP
# cross compiler. The library's CMake build does not support DJGPP, so this
# makefile builds its DOS port from the library's own file lists. Run by
# scripts/dos/build from the build directory, which holds:
#   library/   the library's source, with the project's fixes applied
#   generated/ the headers its build makes: the platform, the assembler's
#              capabilities, the structure offsets, and DJGPP's <float.h>
#   project    a link to this project
# and given TARGET, the compilers' prefix, VERSION, the program's version,
# and WERROR=1 to fail on a warning in the program's own code.

TARGET ?= i586-pc-msdosdjgpp-
CC := $(TARGET)gcc
CXX := $(TARGET)g++
AR := $(TARGET)ar

# The library's files: its common and C drawing files and its DOS port, as
# its CMake lists name them, and the DOS interrupt wrappers that list
# leaves out.
LIBRARY_LISTS := $(shell sed -n '/^set(ALLEGRO_SRC\(_C\|_DOS\)\?_FILES/,/)/p' library/cmake/FileList.cmake | \
                   grep -E '^[[:space:]]+src/.*\.[cs]$$')
LIBRARY_SOURCES := $(LIBRARY_LISTS) src/dos/djirq.c src/dos/djirqs.s
LIBRARY_OBJECTS := $(patsubst %,objects/library/%.o,$(LIBRARY_SOURCES))

# GCC 10 and later make tentative definitions errors unless -fcommon; the
# library has many. generated/x87 holds DJGPP's own <float.h>, found before
# GCC's, which hides the x87 constants the library uses (PC_24, RC_CHOP).
# Each function and datum in a section of its own, so that the link keeps
# only what the program uses (see testskin.exe).
SECTIONS := -ffunction-sections -fdata-sections
LIBRARY_FLAGS := -O2 $(SECTIONS) -fcommon -Igenerated/x87 -Ilibrary/include -Ilibrary/src -Igenerated

PROGRAM_SOURCES := project/src/main.cpp $(wildcard project/src/run/*.cpp) \
                   $(wildcard project/src/check/*.cpp) $(wildcard project/src/dos/*.cpp)
PROGRAM_OBJECTS := $(patsubst project/%,objects/program/%.o,$(PROGRAM_SOURCES))
# gnu++17: DJGPP's headers keep kbhit(), getch() and their like from strict
# ISO C++.
PROGRAM_FLAGS := -std=gnu++20 -O2 $(SECTIONS) -Wall -Wextra $(if $(WERROR),-Werror) -Iproject/src \
                 -Ilibrary/include -DTEST_SKIN_VERSION='"$(VERSION)"' -MMD -MP

.PHONY: all
all: testskin.exe

objects/library/%.c.o: library/%.c project/scripts/dos/dos.mk
	@mkdir -p $(dir $@)
	$(CC) $(LIBRARY_FLAGS) -w -c $< -o $@

objects/library/%.s.o: library/%.s project/scripts/dos/dos.mk
	@mkdir -p $(dir $@)
	$(CC) -x assembler-with-cpp $(LIBRARY_FLAGS) -c $< -o $@

liballeg.a: $(LIBRARY_OBJECTS)
	rm -f $@
	$(AR) rcs $@ $^

objects/program/%.cpp.o: project/%.cpp project/scripts/dos/dos.mk
	@mkdir -p $(dir $@)
	$(CXX) $(PROGRAM_FLAGS) -c $< -o $@

# Each object remade when this makefile changes, and each program object
# when a header it includes does.
-include $(PROGRAM_OBJECTS:.o=.d)

# The name is lower-case, as the compiler's last step writes NAME.exe so;
# stripped of the symbols only a debugger would read. Small enough for a
# 2 MB machine without a swap file: the link drops what nothing uses (a
# quarter of the program, most of it the library's), and the loader's stub
# asks for the stack the program sets (_stklen in src/dos/platform_dos.cpp),
# not its default of 512 KB.
STACK := 64k
testskin.exe: $(PROGRAM_OBJECTS) liballeg.a testskin.djl project/scripts/dos/dos.mk
	$(CXX) -s -Wl,--gc-sections -Wl,-T,testskin.djl -o $@ $(PROGRAM_OBJECTS) liballeg.a -lm
	$(TARGET)stubedit $@ minstack=$(STACK)

# The link's script: the linker's own, but that what nothing names and yet
# the program needs is kept from the dropping: the constructors and
# destructors the start-up and the exit run, and the tables that the
# unwinder reads to throw an exception.
testskin.djl: project/scripts/dos/dos.mk
	$(TARGET)ld --verbose | sed -n '/^=====/,/^=====/{/^=====/d;p}' | \
	  sed -E 's/^([[:space:]]*)(\*\((SORT\(\.[cd]tors\.\*\)|\.[cd]tors?|\.gcc_exc\*|\.eh_fram\*)\))/\1KEEP(\2)/' >$@.new
	grep -q 'KEEP(\*(\.eh_fram' $@.new
	mv $@.new $@

# The DOS tests' helpers, run in DOSBox beside the program (tests/dos/).
.PHONY: test-helpers
test-helpers: tests/textscrn.exe tests/doshelp.exe

tests/textscrn.exe: project/tests/dos/text_screen.c
	@mkdir -p tests
	$(CC) -O2 -Wall -Wextra $(if $(WERROR),-Werror) -s -o $@ $<

tests/doshelp.exe: project/tests/dos/dos_helper.c
	@mkdir -p tests
	$(CC) -O2 -Wall -Wextra $(if $(WERROR),-Werror) -s -o $@ $<

# make bench-dos's programs: the floor and the library's writer's floor,
# linked as the program is, and the timer that runs a program while typing
# keys (bench/dos/).
.PHONY: bench-helpers
bench-helpers: bench/dosfloor.exe bench/doswrite.exe bench/dostime.exe

objects/bench/floor.cpp.o: project/bench/dos/floor.cpp project/scripts/dos/dos.mk
	@mkdir -p $(dir $@)
	$(CXX) $(PROGRAM_FLAGS) -c $< -o $@

objects/bench/write.cpp.o: project/bench/dos/floor.cpp project/scripts/dos/dos.mk
	@mkdir -p $(dir $@)
	$(CXX) $(PROGRAM_FLAGS) -DLIBRARY_WRITER -c $< -o $@

bench/dosfloor.exe bench/doswrite.exe: bench/dos%.exe: objects/bench/%.cpp.o liballeg.a testskin.djl \
  project/scripts/dos/dos.mk
	@mkdir -p bench
	$(CXX) -s -Wl,--gc-sections -Wl,-T,testskin.djl -o $@ $< liballeg.a -lm
	$(TARGET)stubedit $@ minstack=$(STACK)

bench/dostime.exe: project/bench/dos/timer.c
	@mkdir -p bench
	$(CC) -O2 -Wall -Wextra $(if $(WERROR),-Werror) -s -o $@ $<

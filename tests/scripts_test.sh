#!/bin/sh
# Checks of what a user installs and runs: scripts_test.sh CASE BUILD_DIR SOURCE_DIR
#   install   make install puts the program, stripped, and its manual page where PATH
#             finds them, and make uninstall takes away exactly that, without the build;
#             with nothing built, make install and make install-console say what to make
#   manual    the manual page renders without warnings, carries the version and reads
#             well in whatis; the package's documentation holds no build steps
#   headless  scripts/run with DISPLAY unset, and xvfb-run, run on Xvfb and save the file;
#             make run ARGS=--check and xvfb-run with --check check it, make run --check
#             is refused
#   screenshot  a screenshot of a 24-bit screen differs from the file byte for byte,
#             agrees at README's fuzz, and a palette level off is still found there
#   quiet     make clean says nothing; a build step's output, and a passing suite's
#             progress, show only on failure, but a compiler's warnings always
#   spaced    make builds the program from a path with spaces and shell metacharacters,
#             and refuses at once a path with a ';', '"', ':' or a backslash
#   warnings  make build shows a new warning, and the test build fails on it
#   installs  README's and HACKING.md's tables of what each target installs are what it
#             installs
#   deb       make deb, from a source tarball (no git) in a path with a space, builds
#             the package, checks it and runs it, printing only its steps
#   unprivileged  a user who cannot install (not root, no sudo or sudo refused) is told
#             what to install, in one line
#   dos-compiler  make dos, make test-dos and make bench-dos with a DJGPP directory that
#             holds no compiler say so and fail before they install or build anything
set -eu
case_name=$1
build=$2
source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A case that cannot run here is skipped with its reason (status 77), but
# under CI, where it fails.
cannot_run() {
  [ "${CI:-}" = true ] && fail "cannot run, which under CI is a failure: $*"
  printf 'scripts_test: Skipped\n%s\n' "$*"
  exit 77
}
# A path as make's command line must give it: make reads "$" as its own.
for_make() { printf '%s' "$1" | sed 's/\$/$$/g'; }

# A copy of the project at $1: the working tree's files, new ones too,
# without what git ignores.
copy_project() {
  mkdir -p "$1"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -z --cached --others --exclude-standard |
      (cd "$source" && xargs -0 cp --parents -t "$1")
  else
    (cd "$source" && tar --exclude='./build*' -cf - .) | (cd "$1" && tar -xf -)
  fi
}

case $case_name in
install)
  # make install into a home of its own, beside what was there before, and
  # make uninstall without the build, as after make clean.
  prefix="$scratch/home with space/.local"
  mkdir -p "$prefix/bin" "$prefix/share/kept empty"
  echo "another tool" >"$prefix/bin/other-tool"
  before=$(find "$scratch" | sort)
  output=$(make -C "$source" install PREFIX="$(for_make "$prefix")" BUILD="$(for_make "$build")" 2>&1) || fail "make install: $output"
  [ -x "$prefix/bin/test_skin" ] || fail "no bin/test_skin"
  [ -f "$prefix/share/man/man1/test_skin.1" ] || fail "no man1/test_skin.1"
  readelf -S "$prefix/bin/test_skin" | grep -q '\.symtab' && fail "the installed program is not stripped"
  # With the prefix's bin on PATH both the program and its page are found.
  [ "$(PATH="$prefix/bin:$PATH" command -v test_skin)" = "$prefix/bin/test_skin" ] ||
    fail "test_skin not found on PATH"
  [ "$(PATH="$prefix/bin:$PATH" man -w test_skin)" = "$prefix/share/man/man1/test_skin.1" ] ||
    fail "man does not find the page"
  output=$(make -C "$source" uninstall PREFIX="$(for_make "$prefix")" BUILD="$(for_make "$scratch/no build")" 2>&1) ||
    fail "make uninstall: $output"
  [ "$(find "$scratch" | sort)" = "$before" ] ||
    fail "make uninstall did not leave the prefix as it was: $(find "$scratch" | sort)"
  # Staged under DESTDIR, as a package build does: the staging directories
  # the install made go with the rest.
  make -C "$source" install DESTDIR="$(for_make "$scratch/stage")" PREFIX=/usr/local BUILD="$(for_make "$build")" >/dev/null 2>&1 ||
    fail "make install DESTDIR: status $?"
  [ -x "$scratch/stage/usr/local/bin/test_skin" ] || fail "DESTDIR: no bin/test_skin"
  make -C "$source" uninstall DESTDIR="$(for_make "$scratch/stage")" PREFIX=/usr/local >/dev/null 2>&1 ||
    fail "make uninstall DESTDIR: status $?"
  [ ! -e "$scratch/stage" ] || fail "DESTDIR: left $(find "$scratch/stage")"
  [ "$(find "$scratch" | sort)" = "$before" ] || fail "DESTDIR: changed $(find "$scratch" | sort)"
  # Installed twice into a new prefix: the second install keeps the first's
  # directories, and the removal leaves nothing but the prefix itself, which
  # is never an install's to remove.
  fresh="$scratch/twice/prefix"
  for n in 1 2; do
    make -C "$source" install PREFIX="$(for_make "$fresh")" BUILD="$(for_make "$build")" >/dev/null 2>&1 || fail "install $n: status $?"
  done
  make -C "$source" uninstall PREFIX="$(for_make "$fresh")" >/dev/null 2>&1 || fail "uninstall after two: status $?"
  [ "$(find "$scratch/twice")" = "$scratch/twice
$fresh" ] || fail "after two installs, uninstall left $(find "$scratch/twice")"
  # A directory the install made, with a user's file put in it since: the
  # directory and the file stay.
  make -C "$source" install PREFIX="$(for_make "$fresh")" BUILD="$(for_make "$build")" >/dev/null 2>&1 || fail "install: status $?"
  echo "mine" >"$fresh/bin/users-own"
  make -C "$source" uninstall PREFIX="$(for_make "$fresh")" >/dev/null 2>&1 || fail "uninstall: status $?"
  [ "$(cat "$fresh/bin/users-own")" = mine ] || fail "uninstall took a user's file"
  [ ! -e "$fresh/bin/test_skin" ] && [ ! -e "$fresh/share" ] ||
    fail "uninstall left $(find "$fresh")"
  rm -rf "$scratch/twice"
  # An install that fails part-way (a file where its man directory goes, or
  # where its bin directory goes, at its first step; either stops everyone,
  # root too) takes back what it had put there, and nothing of the user's:
  # the user's own page where the install would put one stays.
  for in_the_way in share/man bin; do
    broken="$scratch/broken"
    mkdir -p "$broken/share/man/man1"
    [ "$in_the_way" = bin ] && echo "the user's own page" >"$broken/share/man/man1/test_skin.1"
    rm -rf "${broken:?}/$in_the_way"
    echo "not a directory" >"$broken/$in_the_way"
    before_broken=$(find "$broken" | sort)
    if make -C "$source" install PREFIX="$(for_make "$broken")" BUILD="$(for_make "$build")" >/dev/null 2>&1; then
      fail "an install where $in_the_way is a file passed"
    fi
    [ "$(find "$broken" | sort)" = "$before_broken" ] ||
      fail "the failed install ($in_the_way a file) left $(find "$broken" | sort)"
    [ "$in_the_way" = share/man ] || [ "$(cat "$broken/share/man/man1/test_skin.1")" = "the user's own page" ] ||
      fail "the failed install took the user's own page"
    rm -rf "$broken"
  done
  # Staged under DESTDIR, then copied into an existing prefix, which holds
  # a user's file and directories of its own, as a package is: make
  # uninstall at the prefix alone removes what the install put there, and
  # neither the prefix nor the directories that were there before.
  placed="$scratch/placed"
  mkdir -p "$placed/bin" "$placed/share/man/man1"
  echo "the user's own" >"$placed/bin/users-tool"
  before_placed=$(find "$placed" | sort)
  make -C "$source" install DESTDIR="$(for_make "$scratch/stage")" PREFIX="$(for_make "$placed")" BUILD="$(for_make "$build")" \
    >/dev/null 2>&1 || fail "staged install: status $?"
  cp -a "$scratch/stage$placed/." "$placed"
  rm -rf "$scratch/stage"
  [ -x "$placed/bin/test_skin" ] || fail "the staged install copied into place has no program"
  make -C "$source" uninstall PREFIX="$(for_make "$placed")" >/dev/null 2>&1 ||
    fail "uninstall in place: status $?"
  [ "$(find "$placed" | sort)" = "$before_placed" ] ||
    fail "uninstall in place did not leave the prefix as it was: $(find "$placed" | sort)"
  rm -rf "$placed"
  # With no install's list, make uninstall takes nothing, though the user's
  # own files bear the names the install would give.
  mkdir -p "$placed/bin" "$placed/share/man/man1"
  echo "the user's own" >"$placed/bin/test_skin"
  echo "the user's own page" >"$placed/share/man/man1/test_skin.1"
  before_placed=$(find "$placed" -type f -exec cat {} + | sort; find "$placed" | sort)
  output=$(make -C "$source" uninstall PREFIX="$(for_make "$placed")" 2>&1) || fail "uninstall of nothing: $output"
  [ "$(find "$placed" -type f -exec cat {} + | sort; find "$placed" | sort)" = "$before_placed" ] ||
    fail "uninstall without an install's list took the user's files"
  rm -rf "$placed"
  # PREFIX is /usr/local unless given.
  make -C "$source" install DESTDIR="$(for_make "$scratch/default")" BUILD="$(for_make "$build")" >/dev/null 2>&1 ||
    fail "install without PREFIX: status $?"
  [ -x "$scratch/default/usr/local/bin/test_skin" ] ||
    fail "without PREFIX the install went to $(find "$scratch/default" -name test_skin)"
  make -C "$source" uninstall DESTDIR="$(for_make "$scratch/default")" >/dev/null 2>&1 ||
    fail "uninstall without PREFIX: status $?"
  [ ! -e "$scratch/default" ] || fail "uninstall without PREFIX left $(find "$scratch/default")"
  [ "$(find "$scratch" | sort)" = "$before" ] || fail "in the end: changed $(find "$scratch" | sort)"
  # With nothing built, each install names the target that builds its
  # program, and installs nothing.
  for target in "install build" "install-console console"; do
    set -- $target
    if output=$(make --no-print-directory -C "$source" "$1" PREFIX="$(for_make "$scratch/nothing")" \
      BUILD="$(for_make "$scratch/none")" CONSOLE_BUILD="$(for_make "$scratch/none")" 2>&1); then
      fail "make $1 with nothing built passed: $output"
    fi
    [ "$(printf "%s\n" "$output" | head -n 1)" = "make $1: nothing built yet; run make $2 first" ] ||
      fail "make $1 with nothing built said: $output"
    [ ! -e "$scratch/nothing" ] || fail "make $1 with nothing built installed $(find "$scratch/nothing")"
  done
  # Installed for real into the system's /usr/local (here over empty ones,
  # in a mount namespace of the test's own, so that the machine's stay as
  # they were, with Debian's link /usr/local/man -> share/man, through
  # which man-db reads the page's index): whatis finds the page at once,
  # and not after the removal.
  [ "$(id -u)" -eq 0 ] || cannot_run "installing into /usr/local needs root"
  why=$(unshare --mount true 2>&1) || cannot_run "no mount namespace can be made here: $why"
  said=$(cd / && BUILD="$build" SOURCE="$source" unshare --mount sh -c '
    set -e
    mount -t tmpfs none /usr/local && mount -t tmpfs none /var/cache/man
    ln -s share/man /usr/local/man
    make -C "$SOURCE" install BUILD="$(printf %s "$BUILD" | sed "s/\\$/\$\$/g")" >/dev/null 2>&1
    whatis test_skin
    make -C "$SOURCE" uninstall >/dev/null 2>&1
    ! whatis test_skin 2>/dev/null && echo gone' 2>&1) ||
    fail "install into /usr/local: $said"
  [ "$said" = "test_skin (1)        - show and save a 640x480 256-colour test template
gone" ] || fail "whatis after install and uninstall said: $said"
  ;;
manual)
  page="$build/test_skin.1"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  # The usual sections alone, in the usual order (man-pages(7)); the page's
  # own topics are subsections of DESCRIPTION.
  usual="NAME SYNOPSIS CONFIGURATION DESCRIPTION OPTIONS EXIT_STATUS ENVIRONMENT FILES NOTES CAVEATS BUGS EXAMPLES AUTHORS REPORTING_BUGS COPYRIGHT SEE_ALSO"
  found=$(sed -n 's/^\.SH //p' "$page" | tr -d '"' | tr ' ' _ | tr '\n' ' ')
  expected=$(for section in $usual; do
    case " $found" in *" $section "*) printf '%s ' "$section" ;; esac
  done)
  [ "$found" = "$expected" ] || fail "the sections are $found, not in the usual order: $expected"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS EXIT_STATUS ENVIRONMENT FILES EXAMPLES AUTHORS REPORTING_BUGS \
    COPYRIGHT SEE_ALSO; do
    case " $found" in *" $section "*) ;; *) fail "no $section section" ;; esac
  done
  topics=$(sed -n '/^\.SH DESCRIPTION$/,/^\.SH /s/^\.SS //p' "$page" | tr -d '"' | tr '\n' '|')
  [ "$topics" = "Checking|The window|Keys|Signals|The Linux console|DOS|" ] ||
    fail "DESCRIPTION's subsections are $topics"
  # Its examples do as they say: each run in a directory of its own, with
  # the built program on PATH, standard input from /dev/null and a virtual
  # X server of the test's own for the one that needs a display, saves the
  # whole file and ends with status 0; the script's says the screen agrees.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || fail "Xvfb did not start"
  sed -n '/^\.SH EXAMPLES$/,/^\.SH /p' "$page" |
    awk '/^\.EE$/ { n++; inside = 0 } inside { print > (dir "/example" n) } /^\.EX$/ { inside = 1 }' \
      n=1 dir="$scratch" -
  [ -f "$scratch/example4" ] && [ ! -f "$scratch/example5" ] || fail "not the four examples"
  for n in 1 2 3 4; do
    mkdir "$scratch/run$n"
    sed 's/\\-/-/g; s/\\%//g' "$scratch/example$n" >"$scratch/run$n.sh"
    said=$(cd "$scratch/run$n" && DISPLAY=:$(cat "$scratch/display") PATH="$build:$PATH" sh -e "$scratch/run$n.sh" \
      </dev/null 2>&1) || fail "example $n: status $?: $said"
    [ "$(wc -c <"$scratch/run$n/test_skin.bmp")" -eq 308278 ] || fail "example $n saved no whole file"
  done
  [ "$said" = "the screen shows test_skin.bmp" ] || fail "the script's example said: $said"
  # SEE ALSO names every page the page cites.
  pages() { grep -o '^\.BR [A-Za-z\\-]* ([0-9])' | sed 's/^\.BR //; s/\\//g' | sort -u; }
  cited=$(sed '/^\.SH SEE ALSO$/,$d' "$page" | pages)
  listed=$(sed -n '/^\.SH SEE ALSO$/,$p' "$page" | pages)
  [ -n "$cited" ] || fail "no cited page found"
  missing=$(printf '%s\n' "$cited" | grep -vxF "$listed") &&
    fail "SEE ALSO does not list $(echo $missing)"
  version=$(cat "$source/VERSION")
  head -n 1 "$page" | grep -q "\"test_skin $version\"" || fail "the page does not carry version $version"
  # What whatis and apropos show.
  name=$(lexgrog "$page") || fail "lexgrog: status $?"
  [ "$name" = "$page: \"test_skin - show and save a 640x480 256-colour test template\"" ] ||
    fail "whatis would show: $name"
  # What the package ships for whoever installed it: the page, README.Debian
  # and any listed docs, none of them speaking of the build.
  # One a line, so that a path with spaces stays whole.
  shipped=$(printf '%s\n%s\n' "$page" "$source/debian/README.Debian"
    [ ! -f "$source/debian/docs" ] || while read -r doc; do printf '%s\n' "$source/$doc"; done <"$source/debian/docs")
  printf '%s\n' "$shipped" | while read -r doc; do
    [ -f "$doc" ] || fail "the package would ship $doc, which is not there"
    if grep -n -E 'make (run|test|build)|build/|docs/test_skin\.png' "$doc"; then
      fail "$doc speaks of the build"
    fi
  done
  ;;
headless)
  cd "$scratch"
  output=$(env -u DISPLAY "$source/scripts/run" "$build/test_skin" </dev/null) || fail "status $?"
  [ "$output" = "make run: DISPLAY is not set; running test_skin on a virtual X server (Xvfb)" ] ||
    fail "said: $output"
  [ "$(wc -c <test_skin.bmp)" -eq 308278 ] || fail "no whole test_skin.bmp"
  # The README's and the manual page's way to save the file without a display.
  rm test_skin.bmp
  output=$(xvfb-run -a "$build/test_skin" </dev/null 2>&1) || fail "xvfb-run: status $?"
  [ -z "$output" ] || fail "xvfb-run: said: $output"
  [ "$(wc -c <test_skin.bmp)" -eq 308278 ] || fail "xvfb-run: no whole test_skin.bmp"
  # README's ways to check from the tree: xvfb-run with the built program,
  # and make run ARGS=--check (the build taken as made: it is the suite's);
  # make run --check, which make takes for its own option, is refused.
  verdict="test_skin.bmp and the screen agree: all 307200 pixels, on a 24-bit TrueColor screen"
  output=$(xvfb-run -a -s "-screen 0 1024x768x24" "$build/test_skin" --check </dev/null 2>&1) ||
    fail "xvfb-run --check: status $?: $output"
  [ "$output" = "$verdict" ] || fail "xvfb-run --check: said: $output"
  tree="$scratch/tree"
  copy_project "$tree"
  output=$(env -u DISPLAY make -s -C "$tree" -o build run ARGS=--check BUILD="$(for_make "$build")" </dev/null 2>&1) ||
    fail "make run ARGS=--check: status $?: $output"
  [ "$output" = "make run: DISPLAY is not set; running test_skin on a virtual X server (Xvfb)
$verdict" ] || fail "make run ARGS=--check: said: $output"
  [ "$(wc -c <"$tree/test_skin.bmp")" -eq 308278 ] || fail "make run ARGS=--check: no whole test_skin.bmp"
  rm "$tree/test_skin.bmp"
  if output=$(env -u DISPLAY make -s -C "$tree" -o build run --check BUILD="$(for_make "$build")" </dev/null 2>&1); then
    fail "make run --check passed: $output"
  fi
  case $output in
  *"give the program's arguments as make run ARGS=--check."*) ;;
  *) fail "make run --check said: $output" ;;
  esac
  [ ! -e "$tree/test_skin.bmp" ] || fail "make run --check ran the program"
  ;;
screenshot)
  # README's comparison: a 1024x768 24-bit screen, the frame at its centre.
  cd "$scratch"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display 2>/dev/null &
  xvfb=$!
  mkfifo key
  trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
  for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
  [ -s display ] || fail "Xvfb did not start"
  # Once the check has found the screen showing the file, it waits.
  DISPLAY=:$(cat display) "$build/test_skin" --check <key >verdict &
  program=$!
  exec 4>key
  for _ in $(seq 300); do [ -s verdict ] && break; sleep 0.1; done
  grep -q "agree" verdict || fail "the check said: $(cat verdict)"
  DISPLAY=:$(cat display) import -window root -crop 640x480+192+144 +repage shot.png ||
    fail "import: status $?"
  exec 4>&-
  wait $program || fail "the program ended with status $?"
  differing() { compare -metric AE "$@" null: 2>&1 || :; }
  exact=$(differing test_skin.bmp shot.png)
  [ "$exact" -gt 0 ] && [ "$exact" -lt 5000 ] ||
    fail "byte for byte, $exact pixels differ (README: some 1,900 of the colour strip)"
  [ "$(differing -fuzz 1% test_skin.bmp shot.png)" = 0 ] || fail "at 1% fuzz the screenshot still differs"
  # One palette level (4 of 255) off in one channel is found at that fuzz.
  convert shot.png -channel B -fx 'u-4/255' +channel off.png
  [ "$(differing -fuzz 1% test_skin.bmp off.png)" -gt 0 ] || fail "at 1% a palette level off is not found"
  ;;
quiet)
  # make clean says nothing when all is well.
  for dir in build sanitize console dos windows fresh; do mkdir -p "$scratch/$dir/CMakeFiles"; done
  output=$(make --no-print-directory -C "$source" clean BUILD="$(for_make "$scratch/build")" SANITIZE_BUILD="$(for_make "$scratch/sanitize")" \
    CONSOLE_BUILD="$(for_make "$scratch/console")" DOS_BUILD="$(for_make "$scratch/dos")" \
    WINDOWS_BUILD="$(for_make "$scratch/windows")" FRESH_BUILD="$(for_make "$scratch/fresh")" 2>&1) ||
    fail "make clean: status $?: $output"
  [ -z "$output" ] || fail "make clean said: $output"
  [ -z "$(ls "$scratch")" ] || fail "make clean left $(ls "$scratch")"
  # What the build prints: nothing when a step succeeds, all of it when one fails.
  output=$("$source/scripts/quietly" sh -c 'echo progress; echo more >&2' 2>&1) || fail "status $?"
  [ -z "$output" ] || fail "a step that succeeded said: $output"
  if output=$("$source/scripts/quietly" sh -c 'echo progress; echo broken >&2; exit 3' 2>&1); then
    fail "a failed step passed"
  else
    status=$?
  fi
  [ "$status" -eq 3 ] || fail "a failed step gave status $status"
  [ "$output" = "$(printf 'progress\nbroken')" ] || fail "a failed step said: $output"
  # A step that succeeds with a compiler's warning shows it whole, without
  # the build's progress.
  output=$("$source/scripts/quietly" sh -c '
    echo "[ 50%] Building CXX object a.o"
    echo "a.cpp: In function f:" >&2
    echo "a.cpp:1:11: warning: unused parameter x [-Wunused-parameter]" >&2
    echo "    1 | int f(int x) { return 0; }" >&2
    echo "[100%] Built target a"' 2>&1) || fail "a step with a warning: status $?"
  [ "$output" = "$(printf 'a.cpp: In function f:\na.cpp:1:11: warning: unused parameter x [-Wunused-parameter]\n    1 | int f(int x) { return 0; }')" ] ||
    fail "a step with a warning said: $output"
  # A suite: its summary alone when it passes, a failing test's output in full.
  mkdir "$scratch/suite"
  cat >"$scratch/suite/CTestTestfile.cmake" <<'SUITE'
add_test(passes sh -c "echo progress of a passing test")
add_test(also_passes true)
SUITE
  output=$("$source/scripts/run-suite" "$scratch/suite" "a suite" 2 2>&1) || fail "run-suite: status $?"
  case $output in
  "make test: a suite: 100% tests passed, 0 tests failed out of 2, in "*" s") ;;
  *) fail "a passing suite said: $output" ;;
  esac
  echo 'add_test(fails sh -c "echo why it failed; exit 1")' >>"$scratch/suite/CTestTestfile.cmake"
  if output=$("$source/scripts/run-suite" "$scratch/suite" "a suite" 2 2>&1); then
    fail "a failing suite passed"
  fi
  case $output in
  *"why it failed"*) ;;
  *) fail "a failing suite hid its output: $output" ;;
  esac
  case $output in
  *"progress of a passing test"*|*"Passed"*) fail "a failing suite showed what passed: $output" ;;
  esac
  ;;
spaced)
  # A copy of the project in such a path, built as make build does.
  tree="$scratch/a dir & (its) 'copy' \$HOME"
  copy_project "$tree"
  (cd "$tree" && make build) >"$scratch/make.log" 2>&1 || fail "make build: $(cat "$scratch/make.log")"
  [ -z "$(cat "$scratch/make.log")" ] || fail "make build said: $(cat "$scratch/make.log")"
  [ "$("$tree/build/test_skin" --version | head -n 1)" = "test_skin $(cat "$source/VERSION")" ] ||
    fail "the program built there does not run"
  # In a path with a character the build cannot work in, make says so at
  # once, naming it, and builds nothing.
  rm -rf "$tree/build"
  for c in ';' '"' ':' '\'; do
    moved="$scratch/one${c}char"
    mv "$tree" "$moved"
    if output=$(cd "$moved" && make build 2>&1); then
      fail "make build passed in a path with a $c"
    fi
    case $output in
    *"holds a '$c', in which the build cannot work; move the project to a path without one."*) ;;
    *) fail "in a path with a $c make said: $output" ;;
    esac
    [ ! -e "$moved/build" ] || fail "make build built in a path with a $c"
    tree=$moved
  done
  ;;
installs)
  # Each row: its targets, then its packages, where "those of `make X`"
  # stands for the packages of X's own row above.
  # README's table has the user's targets, HACKING.md's the developer's.
  for doc in README.md HACKING.md; do
    sed -n '/^| target | installs |$/,/^$/p' "$source/$doc" | tail -n +3 | grep '^|' ||
      fail "$doc has no table of what the targets install"
  done >"$scratch/rows"
  while IFS='|' read -r _ targets packages _; do
    claimed=$(printf '%s' "$packages" | grep -o '`[^`]*`' | tr -d '`' | grep -v '^make ' || :)
    like=$(printf '%s' "$packages" | sed -n 's/.*those of `make \([a-z-]*\)`.*/\1/p')
    [ -z "$like" ] || claimed="$claimed $(cat "$scratch/claimed.$like")"
    for target in $(printf '%s' "$targets" | grep -o '`make [a-z-]*`' | sed 's/`make \(.*\)`/\1/'); do
      printf '%s\n' $claimed >"$scratch/claimed.$target"
      if [ "$(echo $packages)" = nothing ]; then
        if (cd "$source" && make -n "$target") | grep -q install-deps; then
          fail "make $target installs packages, yet README says it installs nothing"
        fi
        continue
      fi
      said=$(sort -u "$scratch/claimed.$target")
      done_=$("$source/scripts/install-deps" --list "$target" | sort -u)
      [ "$said" = "$done_" ] ||
        fail "make $target installs $(echo $done_), but README says $(echo $said)"
      (cd "$source" && make -n "$target") | grep -q "install-deps" ||
        fail "make $target installs nothing, yet README says it does"
    done
  done <"$scratch/rows"
  for target in run test test-fresh deb bench docs console test-console test-dos dos windows test-windows \
    install install-console uninstall; do
    [ -f "$scratch/claimed.$target" ] || fail "neither README nor HACKING.md says what make $target installs"
  done
  ;;
unprivileged)
  # A user who is not root and cannot use sudo (there is none, or it
  # refuses) is told in one line what is missing and what to do, with
  # status 1, and nothing is installed. The user is nobody, made so by
  # root; the package is one no archive holds, so nothing could install it.
  [ "$(id -u)" -eq 0 ] || cannot_run "becoming another user, who cannot use sudo, needs root"
  command -v sudo >/dev/null || cannot_run "sudo is not installed"
  chmod 755 "$scratch"
  cp "$source/scripts/install-deps" "$scratch/"
  mkdir "$scratch/no sudo"
  setpriv=$(command -v setpriv)
  for tool in dpkg-query grep id; do ln -s "$(command -v "$tool")" "$scratch/no sudo/$tool"; done
  for path in "$scratch/no sudo" "$PATH"; do
    status=0
    said=$(cd "$scratch" && env PATH="$path" "$setpriv" --reuid=nobody --regid=nogroup --clear-groups \
      /bin/sh ./install-deps other test-skin-no-such-package </dev/null 2>&1) || status=$?
    case $path in "$PATH") why="sudo refused" ;; *) why="there is no sudo" ;; esac
    [ "$status" -eq 1 ] || fail "not root, $why: status $status: $said"
    [ "$said" = "install-deps: cannot install test-skin-no-such-package: not root, and $why; install them as root (apt-get install test-skin-no-such-package), or run this as root" ] ||
      fail "not root, $why: said: $said"
  done
  ;;
dos-compiler)
  for target in dos test-dos bench-dos; do
    status=0
    output=$(cd "$source" && make "$target" DJGPP="$scratch/no compiler" BUILD="$(for_make "$scratch/build")" \
      DOS_BUILD="$(for_make "$scratch/dos")" 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "make $target without a compiler passed: $output"
    case $output in
    "make $target: DJGPP=$scratch/no compiler holds no bin/i586-pc-msdosdjgpp-g++"*) ;;
    *) fail "make $target without a compiler said: $output" ;;
    esac
    case $output in
    *install-deps*) fail "make $target installed packages before it looked at the compiler: $output" ;;
    esac
    [ ! -e "$scratch/build" ] && [ ! -e "$scratch/dos" ] ||
      fail "make $target built before it looked at the compiler"
  done
  ;;
deb)
  tree="$scratch/test-skin 1.0 from a tarball"
  copy_project "$tree"
  (cd "$tree" && make deb) >"$scratch/make.log" 2>&1 || fail "make deb: $(cat "$scratch/make.log")"
  version=$(cat "$source/VERSION")
  ls "$tree/build/test-skin_${version}_"*.deb >/dev/null || fail "no package"
  # Its steps, and nothing else.
  steps=$(grep -v -e '^make deb: ' -e '^wrote ' -e '^install-deps: installing:' "$scratch/make.log") &&
    fail "make deb said more than its steps: $steps"
  dpkg-deb -f "$tree/build/test-skin_${version}_"*.deb Version | grep -qx "$version" ||
    fail "the package is not version $version"
  # The program's advice without a display is xvfb-run, which needs xauth:
  # the package brings the packages that hold them, as apt installs a
  # package's recommendations.
  wanted=$(dpkg-deb -f "$tree/build/test-skin_${version}_"*.deb Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',' '\n' |
    sed 's/^ *//; s/[ (].*//')
  for tool in xvfb-run xauth; do
    holder=$(dpkg -S "$(command -v "$tool")" | sed 's/:.*//')
    printf '%s\n' "$wanted" | grep -qx "$holder" ||
      fail "the package neither depends on nor recommends $holder, which holds $tool: $(echo $wanted)"
  done
  ;;
warnings)
  # A copy of the project with a new warning in one of its files.
  tree="$scratch/project"
  copy_project "$tree"
  printf 'int newly_warned_about(int unused_argument) { return 0; }\n' >>"$tree/src/library_hooks/x_driver.cpp"
  output=$(cd "$tree" && make build 2>&1) || fail "make build failed on a warning: $output"
  case $output in
  *"warning: unused parameter"*"unused_argument"*) ;;
  *) fail "make build hid the warning: $output" ;;
  esac
  if output=$(cmake -S "$tree" -B "$tree/werror" -DBUILD_TESTING=OFF -DTEST_SKIN_WERROR=ON >/dev/null &&
    cmake --build "$tree/werror" --target test_skin_library_hooks 2>&1); then
    fail "the test build passed with a warning"
  fi
  case $output in
  *"error: unused parameter"*) ;;
  *) fail "the test build failed, but not on the warning: $output" ;;
  esac
  # The build this suite runs from is such a build.
  grep -q '^TEST_SKIN_WERROR:BOOL=ON$' "$build/CMakeCache.txt" || fail "this test build lets warnings pass"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"

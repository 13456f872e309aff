#!/bin/sh
# Checks of what a user installs and runs: scripts_test.sh CASE BUILD_DIR SOURCE_DIR
#   install   cmake --install puts the program, stripped, and its manual page where PATH
#             finds them, and README's line takes them away again
#   manual    the manual page renders without warnings, carries the version and reads
#             well in whatis
#   headless  scripts/run with DISPLAY unset, and xvfb-run, run on Xvfb and save the file
#   quiet     a build step's output, and a passing suite's progress, show only on failure
#   spaced    make builds the program from a path with spaces and shell metacharacters,
#             and says why it cannot in a path with a semicolon
set -eu
case_name=$1
build=$2
source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

case $case_name in
install)
  # README's commands, into a home of its own.
  prefix="$scratch/home with space/.local"
  cmake --install "$build" --prefix "$prefix" --strip >/dev/null
  [ -x "$prefix/bin/test_skin" ] || fail "no bin/test_skin"
  [ -f "$prefix/share/man/man1/test_skin.1" ] || fail "no man1/test_skin.1"
  readelf -S "$prefix/bin/test_skin" | grep -q '\.symtab' && fail "the installed program is not stripped"
  # With the prefix's bin on PATH both the program and its page are found.
  [ "$(PATH="$prefix/bin:$PATH" command -v test_skin)" = "$prefix/bin/test_skin" ] ||
    fail "test_skin not found on PATH"
  [ "$(PATH="$prefix/bin:$PATH" man -w test_skin)" = "$prefix/share/man/man1/test_skin.1" ] ||
    fail "man does not find the page"
  (cd "$build" && xargs -d '\n' rm < install_manifest.txt) || fail "uninstall: status $?"
  [ -z "$(find "$prefix" -type f)" ] || fail "uninstall left: $(find "$prefix" -type f)"
  ;;
manual)
  page="$build/test_skin.1"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS SIGNALS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^\.SH $section\$" "$page" || fail "no $section section"
  done
  version=$(cat "$source/VERSION")
  head -n 1 "$page" | grep -q "\"test_skin $version\"" || fail "the page does not carry version $version"
  # What whatis and apropos show.
  name=$(lexgrog "$page") || fail "lexgrog: status $?"
  [ "$name" = "$page: \"test_skin - show and save a 640x480 256-colour test template\"" ] ||
    fail "whatis would show: $name"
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
  ;;
quiet)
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
  mkdir -p "$tree"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    # The working tree's files, new ones too, without what git ignores.
    git -C "$source" ls-files -z --cached --others --exclude-standard |
      (cd "$source" && xargs -0 cp --parents -t "$tree")
  else
    (cd "$source" && tar --exclude='./build*' -cf - .) | (cd "$tree" && tar -xf -)
  fi
  (cd "$tree" && make build) >"$scratch/make.log" 2>&1 || fail "make build: $(cat "$scratch/make.log")"
  [ -z "$(cat "$scratch/make.log")" ] || fail "make build said: $(cat "$scratch/make.log")"
  [ "$("$tree/build/test_skin" --version)" = "test_skin $(cat "$source/VERSION")" ] ||
    fail "the program built there does not run"
  # In a path with a semicolon, where CMake cannot build, make says so.
  mv "$tree" "$scratch/semi;colon"
  rm -rf "$scratch/semi;colon/build"
  if output=$(cd "$scratch/semi;colon" && make build 2>&1); then
    fail "make build passed in a path with a semicolon"
  fi
  case $output in
  *"holds a ';', in which CMake cannot build; move the project to a path without one"*) ;;
  *) fail "in a path with a semicolon make said: $output" ;;
  esac
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"

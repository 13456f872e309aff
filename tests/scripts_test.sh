#!/bin/sh
# Checks of what a user installs and runs: scripts_test.sh CASE BUILD_DIR SOURCE_DIR
#   install   cmake --install puts the program and its manual page where PATH finds them
#   manual    the manual page renders without warnings and carries the version
#   headless  scripts/run with DISPLAY unset, and xvfb-run, run on Xvfb and save the file
#   quiet     a build step's output shows only when it fails
set -eu
case_name=$1
build=$2
source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

case $case_name in
install)
  cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
  [ -x "$scratch/prefix/bin/test_skin" ] || fail "no bin/test_skin"
  [ -f "$scratch/prefix/share/man/man1/test_skin.1" ] || fail "no man1/test_skin.1"
  # With the prefix's bin on PATH both the program and its page are found.
  [ "$(PATH="$scratch/prefix/bin:$PATH" command -v test_skin)" = "$scratch/prefix/bin/test_skin" ] ||
    fail "test_skin not found on PATH"
  [ "$(PATH="$scratch/prefix/bin:$PATH" man -w test_skin)" = "$scratch/prefix/share/man/man1/test_skin.1" ] ||
    fail "man does not find the page"
  ;;
manual)
  page="$build/test_skin.1"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION KEYS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^\.SH $section\$" "$page" || fail "no $section section"
  done
  version=$(cat "$source/VERSION")
  head -n 1 "$page" | grep -q "\"test_skin $version\"" || fail "the page does not carry version $version"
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
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"

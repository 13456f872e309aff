#!/bin/sh
# make for a machine that may not have it yet, as a fresh Debian has not:
# installs make as the targets install everything else they need, then runs
# it on the project with the same arguments.
#   sh make.sh run     installs what running needs, builds, runs test_skin
#   sh make.sh test    installs what testing needs, runs the test suite
set -eu
cd "$(dirname -- "$0")"
command -v make >/dev/null 2>&1 || scripts/install-deps other make
exec make "$@"

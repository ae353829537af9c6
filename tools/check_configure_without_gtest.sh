#!/usr/bin/env bash
# Configures the tree as if GoogleTest were not installed: the configuration
# must succeed, say that the tests are not built, offer the vorn target (and
# no test target), and the README's quick-start build of that one target
# must give a working binary.
#
#   tools/check_configure_without_gtest.sh SOURCE_DIR [CMAKE]
set -euo pipefail
src="$1"
cmake="${2:-cmake}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

log="$("$cmake" -S "$src" -B "$dir" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1)" || {
  echo "configuring without GoogleTest failed:"; echo "$log"; exit 1; }
grep -q "GoogleTest not found: building vorn without its tests" <<<"$log" || {
  echo "no message about the missing tests in:"; echo "$log"; exit 1; }
targets="$("$cmake" --build "$dir" --target help 2>&1)"
grep -qE '(^|[ .])vorn($|[ :])' <<<"$targets" || { echo "no vorn target:"; echo "$targets"; exit 1; }
if grep -q 'test_e2e_' <<<"$targets"; then echo "test targets present without GoogleTest"; exit 1; fi
build_log="$("$cmake" --build "$dir" --target vorn -j2 2>&1)" || { echo "building vorn failed:"; echo "$build_log"; exit 1; }
"$dir/vorn" -v 2>&1 | grep -q '^version ' || { echo "the vorn built without GoogleTest does not run"; exit 1; }
echo "configured and built without GoogleTest: vorn only"

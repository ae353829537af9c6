#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a temporary prefix and checks what a
# user gets there: bin/vorn runs and reports the project version, and the
# man page is in share/man/man1 (and renders without warnings when man is
# installed).
#
#   tools/check_install.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail
build="$1"
version="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x "$prefix/bin/vorn" ]] || { echo "no executable $prefix/bin/vorn after install"; exit 1; }
page="$prefix/share/man/man1/vorn.1"
[[ -s "$page" ]] || { echo "no man page $page after install"; exit 1; }

got="$("$prefix/bin/vorn" -v 2>&1)" || { echo "installed vorn -v failed: $got"; exit 1; }
[[ "$got" == "version $version" ]] || { echo "installed vorn -v prints '$got', expected 'version $version'"; exit 1; }

if command -v man >/dev/null; then
  warnings="$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] || { echo "man -l $page warns:"; echo "$warnings"; exit 1; }
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS" || { echo "man page renders no EXIT STATUS section"; exit 1; }
fi
echo "installed and ran $prefix/bin/vorn; man page $page"

#!/usr/bin/env bash
# Checks the layer order of src/: a file may include headers of its own
# folder and of the folders below it, never of a folder above it.
#
#   core <- sequence <- stats <- extend <- seed <- post <- output <- driver
#
# (the seed scan hands every finished chain to the extension, so extend sits
# below seed). Prints every include against the order and exits 1 if there
# is one; a folder of src/ missing from the order is an error too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="${1:-$root/src}"
layers=(core sequence stats extend seed post output driver)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for dir in "$src"/*/; do
  name="$(basename "$dir")"
  if [[ -z "${rank[$name]+x}" ]]; then
    echo "layers: src/$name/ is not in the layer order (tools/check_layers.sh)" >&2
    status=1
  fi
done

while IFS= read -r line; do
  file="${line%%:*}"
  rest="${line#*:}"
  lineno="${rest%%:*}"
  target="$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${rest#*:}")"
  [[ "$target" == */* ]] || continue
  from="${file#"$src"/}"
  from="${from%%/*}"
  to="${target%%/*}"
  [[ -n "${rank[$from]+x}" && -n "${rank[$to]+x}" ]] || continue
  if (( rank[$to] > rank[$from] )); then
    echo "layers: ${file#"$root"/}:$lineno includes \"$target\": $from/ may include only ${layers[*]:0:$((rank[$from] + 1))}" >&2
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src")

if (( status == 0 )); then echo "layers: every include of src/ follows ${layers[*]}"; fi
exit "$status"

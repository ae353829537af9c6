#!/usr/bin/env bash
# Runs every command that a README shows as a recipe, so that none of them
# goes stale: each ```sh block between the "## Recipes" heading and the next
# "## " heading runs with bash -euo pipefail in a fresh folder that holds a
# copy of the README's examples/ and workflow/ folders, with VORN_DIR first
# on the PATH. A block fails when it exits non-zero or when, after it ran,
# a file it names (a word ending in a sequence, result or index suffix, or
# starting with examples/ or workflow/) does not exist. A block that pipes
# into head fails too: head may exit before the writer is done, whose
# SIGPIPE then fails the block now and then (read the file with head
# instead). A block that calls a program other than vorn that is not
# installed is skipped, saying which.
#
#   tools/check_readme_recipes.sh README.md VORN_DIR
set -uo pipefail
readme="$1"
vorn_dir="$(cd "$2" && pwd)"
root="$(cd "$(dirname "$readme")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[[ -x "$vorn_dir/vorn" ]] || { echo "no vorn in $vorn_dir"; exit 1; }

# The blocks, one file each: block_1.sh, block_2.sh, ...
awk -v out="$work/block_" '
  /^## / { in_recipes = ($0 ~ /^## Recipes[[:space:]]*$/); next }
  in_recipes && /^```sh[[:space:]]*$/ { n++; file = out n ".sh"; printf "" > file; in_block = 1; next }
  in_block && /^```[[:space:]]*$/ { in_block = 0; close(file); next }
  in_block { print >> file }
  END { if (in_block) { print "unterminated block " n > "/dev/stderr"; exit 1 } }
' "$readme" || exit 1
blocks=("$work"/block_*.sh)
[[ -e "${blocks[0]}" ]] || { echo "no \`\`\`sh blocks under a '## Recipes' heading in $readme"; exit 1; }
mapfile -t blocks < <(printf '%s\n' "${blocks[@]}" | sort -t_ -k2 -n)

# The programs a block calls: the first word of every command, after
# assignments and the shell's own keywords.
commands_of() {
  sed -e ':a' -e '/\\$/N; s/\\\n//; ta' -e 's/#.*$//' "$1" |
    sed -e 's/\$(/\n/g; s/&&/\n/g; s/||/\n/g; s/[|;(]/\n/g' |
    awk '{
      i = 1
      while (i <= NF && ($i ~ /^[A-Za-z_][A-Za-z0-9_]*=/ || $i ~ /^(do|then|else|elif|while|until|if|!|\{|time)$/)) i++
      if (i > NF || $i ~ /^(for|done|fi|esac|case|in|\}|\))$/ || $i ~ /^[<>]/) next
      print $i
    }' | sort -u
}

# The file names a block mentions: words (quotes and redirections removed,
# "--opt=" and "key=" prefixes cut) with a known suffix, or below examples/
# or workflow/.
files_of() {
  tr -s ' \t\n' '\n\n\n' <"$1" | sed -e "s/^[0-9]*[<>]*//; s/[\"']//g; s/^--*[A-Za-z-]*=//; s/^[A-Za-z_][A-Za-z0-9_]*=//" |
    grep -E '^(examples/|workflow/)|\.(fa|fq|fasta|fastq|gz|paf|sam|bam|bai|bed|svg|png|tsv|txt|maf|psl|vp|fai|yaml)$' |
    grep -v -E '[$*{}]' | sort -u
}

ran=0
skipped=0
failed=0
for block in "${blocks[@]}"; do
  name="recipe block ${block##*block_}"
  name="${name%.sh}"
  if grep -qE '\|[[:space:]]*head([[:space:]]|$)' "$block"; then
    echo "$name pipes into head, which fails it at random under pipefail (run head on the file instead):"
    sed 's/^/    /' "$block"
    failed=$((failed + 1))
    continue
  fi
  missing=""
  while read -r program; do
    [[ -z "$program" || "$program" == vorn ]] && continue
    type "$program" >/dev/null 2>&1 || missing+=" $program"
  done < <(commands_of "$block")
  if [[ -n "$missing" ]]; then
    echo "$name: skipped (not installed:$missing)"
    skipped=$((skipped + 1))
    continue
  fi
  dir="$work/run${block##*block_}"
  dir="${dir%.sh}"
  mkdir -p "$dir"
  for sub in examples workflow; do
    [[ -d "$root/$sub" ]] && cp -R "$root/$sub" "$dir/"
  done
  if ! (cd "$dir" && PATH="$vorn_dir:$PATH" bash -euo pipefail "$block") >"$dir.log" 2>&1; then
    echo "$name failed:"
    sed 's/^/    /' "$block"
    echo "  its output (first lines):"
    head -n 15 "$dir.log" | sed 's/^/    /'
    failed=$((failed + 1))
    continue
  fi
  absent=""
  while read -r file; do
    [[ -n "$file" && ! -e "$dir/$file" ]] && absent+=" $file"
  done < <(files_of "$block")
  if [[ -n "$absent" ]]; then
    echo "$name names files that do not exist after it ran:$absent"
    sed 's/^/    /' "$block"
    failed=$((failed + 1))
    continue
  fi
  ran=$((ran + 1))
done
echo "recipes of $readme: $ran run, $skipped skipped, $failed failed"
[[ $failed -eq 0 ]]

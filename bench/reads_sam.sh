#!/usr/bin/env bash
# Short reads against a genome, vorn -f sam beside minimap2 -ax sr in the
# same run: simulated 150-base FASTQ reads (both strands, one SNP every
# ~1000 bases planted in the genome they come from) are aligned to the
# first megabase of the first bench genome; each SAM is sorted and read
# by samtools flagstat and bcftools mpileup | call.
#
#   bench/reads_sam.sh [--reads N] [-j THREADS] [--build DIR]
#
# Prints, per tool: wall time and peak memory (/usr/bin/time), the
# flagstat primary/secondary/supplementary counts, and the SNPs called
# (true ones of those planted, and false ones); then the time and memory
# ratios vorn / minimap2. The machine is shared: compare ratios of one run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
reads=20000
threads=6
while [[ $# -gt 0 ]]; do
  case "$1" in
    --reads) reads="$2"; shift 2 ;;
    -j) threads="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "reads_sam: unknown argument $1" >&2; exit 1 ;;
  esac
done
genome="$here/data/Klebs_HS11286.1000000.fa"
if [[ ! -s "$genome" ]]; then
  "$here/run.sh" --prefix 1000000 --build "$build" >/dev/null
fi
for tool in minimap2 samtools bcftools python3; do
  command -v "$tool" >/dev/null || { echo "reads_sam: $tool is not installed" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$genome" "$work" "$reads" <<'EOF'
import random, sys
genome, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(5)
g = ''.join(l.strip() for l in open(genome) if not l.startswith('>')).upper()
with open(work + '/ref.fa', 'w') as f:
    f.write('>ref\n' + '\n'.join(g[i:i + 60] for i in range(0, len(g), 60)) + '\n')
m = list(g)
snps = []
p = 500
while p < len(g) - 500:
    if m[p] in 'ACGT':
        m[p] = random.choice([b for b in 'ACGT' if b != g[p]])
        snps.append('%d %s %s' % (p + 1, g[p], m[p]))
    p += random.randint(800, 1200)
m = ''.join(m)
comp = {'A': 'T', 'C': 'G', 'G': 'C', 'T': 'A'}
with open(work + '/reads.fq', 'w') as f:
    for i in range(count):
        s = random.randrange(0, len(m) - 150)
        r = m[s:s + 150]
        if random.random() < 0.5:
            r = ''.join(comp.get(c, 'N') for c in reversed(r))
        f.write('@r%d\n%s\n+\n%s\n' % (i, r, ''.join(chr(33 + random.randint(25, 40)) for _ in r)))
open(work + '/snps.txt', 'w').write('\n'.join(sorted(snps)) + '\n')
EOF
samtools faidx "$work/ref.fa"

run() {  # name, command...: SAM on $work/$name.sam, "seconds kilobytes" on $work/$name.time
  local name="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.sam" 2>"$work/$name.err"
}
run vorn "$build/vorn" -q -j "$threads" "$work/reads.fq" "$work/ref.fa" -f sam
run minimap2 minimap2 -t "$threads" -ax sr "$work/ref.fa" "$work/reads.fq"

planted=$(wc -l <"$work/snps.txt")
echo "$reads reads of 150 bases, 1 Mb genome, $planted SNPs planted, -j $threads"
for name in vorn minimap2; do
  samtools sort -o "$work/$name.bam" "$work/$name.sam" 2>/dev/null
  samtools index "$work/$name.bam"
  bcftools mpileup -f "$work/ref.fa" "$work/$name.bam" 2>/dev/null | bcftools call -mv 2>/dev/null |
    awk '!/^#/ { print $2, $4, $5 }' | sort >"$work/$name.calls"
  true_calls=$(comm -12 "$work/$name.calls" "$work/snps.txt" | wc -l)
  false_calls=$(comm -23 "$work/$name.calls" "$work/snps.txt" | wc -l)
  read -r seconds kb <"$work/$name.time"
  counts=$(samtools flagstat "$work/$name.sam" | awk '/ primary$/ { p = $1 } / secondary$/ { s = $1 }
    / supplementary$/ { u = $1 } END { printf "primary %s secondary %s supplementary %s", p, s, u }')
  printf '%-9s %6.2f s %8d KB  %s  SNPs called: %d true, %d false\n' "$name" "$seconds" "$kb" "$counts" \
    "$true_calls" "$false_calls"
done
read -r vs vk <"$work/vorn.time"
read -r ms mk <"$work/minimap2.time"
awk -v vs="$vs" -v ms="$ms" -v vk="$vk" -v mk="$mk" \
  'BEGIN { printf "vorn / minimap2: time %.1f, memory %.1f\n", vs / (ms > 0 ? ms : 0.01), vk / mk }'

// Seed index of a batch of query chunks (see key_index.h).
#include "seed/key_index.h"

#include <algorithm>
#include <cmath>

#include "core/common.h"
#include "seed/frequent_codes.h"
#include "seed/keylist.h"
#include "seed/minimizers.h"
#include "seed/seed_scan.h"

namespace vorn {

namespace {

// A table of all 2^weight codes is used while it is at most this many times
// the windows it indexes (for one chunk also while it has at most
// kSmallTable entries: the key list of CreateKeyList itself); above that the
// codes present are sorted or hashed.
constexpr uint64_t kDirectFactor = 4;
constexpr uint64_t kSmallTable = uint64_t{1} << 20;
// The counting build needs several tables of 2^weight entries.
constexpr uint64_t kMaxCountingTable = uint64_t{1} << 28;
// Under minimizer sampling a table of all codes is used up to this many
// codes whatever the occurrences (its counts take 4 bytes a code while the
// index is built, then it is made compact).
constexpr uint64_t kSampledDirectTable = uint64_t{1} << 26;

uint64_t window_count(int32_t length, int32_t span) {
  return length >= span ? static_cast<uint64_t>(length - span) + 1 : 0;
}

bool counting_is_cheap(uint64_t codes, uint64_t windows) {
  return codes <= kMaxCountingTable && (codes <= kSmallTable || codes <= kDirectFactor * windows);
}

// Keys of a chunk sorted by a radix sort at most: above, in place (the
// radix sort holds a second copy of the keys).
constexpr size_t kMaxRadixKeys = size_t{1} << 22;

// Sorts (code << 32 | end) keys that come in ascending end order: a stable
// radix sort on the code's `weight` bits, in passes of at most 11 bits,
// gives the ascending order of the whole keys.
void sort_keys(std::vector<uint64_t>& keys, int32_t weight) {
  if (keys.size() > kMaxRadixKeys) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  const int32_t bits = std::clamp(weight, 1, 32);
  const int32_t passes = (bits + 10) / 11;
  const int32_t digit = (bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << digit;
  std::vector<uint64_t> sorted(keys.size());
  std::vector<uint32_t> start(buckets + 1);
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t shift = 32 + pass * digit;
    const uint64_t mask = buckets - 1;
    std::fill(start.begin(), start.end(), 0u);
    for (const uint64_t k : keys) ++start[((k >> shift) & mask) + 1];
    if (start[((keys.front() >> shift) & mask) + 1] == keys.size()) continue;  // one digit value: order kept
    for (size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
    for (const uint64_t k : keys) sorted[start[(k >> shift) & mask]++] = k;
    keys.swap(sorted);
  }
}

// Leaves out the keys whose code is frequent in the target (--repeat-limit),
// keeping the order of the others.
void drop_frequent_codes(const FrequentCodes& frequent, std::vector<uint64_t>& keys, int seed) {
  if (!frequent.active()) return;
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&frequent, seed](uint64_t k) {
                              return frequent.frequent(seed, static_cast<uint32_t>(k >> 32));
                            }),
             keys.end());
}

// Keeps only the keys of the windows that the minimizer rule keeps (see
// seed/minimizers.h), in their order.
void keep_minimizer_keys(const SeedPattern& pattern, const int32_t (&excluded)[32], const uint8_t* letters,
                         int32_t length, int32_t window, std::vector<uint64_t>& keys) {
  std::vector<uint8_t> kept(static_cast<size_t>(std::max(length, 0)) + 1, 0);
  for (const int32_t end : minimizer_window_ends(pattern, letters, length, window, excluded)) kept[static_cast<size_t>(end)] = 1;
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&kept](uint64_t k) { return kept[static_cast<uint32_t>(k)] == 0; }),
             keys.end());
}

}  // namespace

void collect_chunk_keys(const RunConfig& cfg, const FrequentCodes& frequent, const uint8_t* letters, int32_t length,
                        int seed, std::vector<uint64_t>& out, feature& f) {
  const SeedPattern pattern(cfg.tab.motif, seed);
  const int32_t span = pattern.span;
  const uint64_t windows = window_count(length, span);
  out.clear();
  const uint64_t codes = pattern.weight < 40 ? uint64_t{1} << pattern.weight : ~uint64_t{0};
  if (codes <= kMaxCountingTable && codes <= kDirectFactor * windows) {
    KeyList keys;
    CreateKeyList(cfg, letters, length, seed, keys, f);
    const size_t codes = keys.first.size() - 1;
    out.reserve(static_cast<size_t>(keys.first[codes]));
    for (size_t c = 0; c < codes; ++c) {
      for (int32_t i = keys.first[c]; i < keys.first[c + 1]; ++i) {
        out.push_back(uint64_t{c} << 32 | static_cast<uint32_t>(keys.listcompress[static_cast<size_t>(i)]));
      }
    }
    drop_frequent_codes(frequent, out, seed);
    return;
  }

  // Few windows beside the codes: the windows' (code, end) pairs sorted.
  try {
    out.reserve(static_cast<size_t>(windows));
  } catch (const std::bad_alloc&) {
    allocation_error("listcompress", "CreateKeyList()");
  }
  ExclusionTracker exclusion(letters, length, cfg.tab.seed_excluded);
  PackedWindow packed(letters, length);
  const bool by_fields = !pattern.fields.empty();
  const bool extract = fast_bit_extract();
  for (int32_t p = 0; p <= length - span; ++p) {
    if (exclusion.next(p) < p + span) continue;
    const int32_t code = pattern.window_code(letters + p, by_fields ? packed.at(p) : 0, extract);
    if (code < 0) continue;
    out.push_back(uint64_t{static_cast<uint32_t>(code)} << 32 | static_cast<uint32_t>(p + span));
  }
  if (!out.empty()) sort_keys(out, pattern.weight);

  // The runs of equal codes, their count classes (every code absent or
  // excluded counts as an empty class-0 code) and the trimming cut-off, as
  // CreateKeyList computes them over the table of all codes.
  const LowComplexity low(pattern);
  struct Run {
    size_t begin;
    int32_t count;  // -1: excluded
  };
  std::vector<Run> runs;
  int64_t histogram[32] = {};
  int64_t present = 0;
  for (size_t i = 0; i < out.size();) {
    size_t j = i + 1;
    while (j < out.size() && (out[j] >> 32) == (out[i] >> 32)) ++j;
    const bool excluded = low.excluded(static_cast<uint32_t>(out[i] >> 32));
    const int32_t count = static_cast<int32_t>(j - i);
    runs.push_back({i, excluded ? -1 : count});
    if (!excluded) {
      histogram[key_count_class(count)] += 1;
      present += 1;
    }
    i = j;
  }
  histogram[0] += (int64_t{1} << pattern.weight) - present;
  const int64_t limit = trim_limit(histogram, pattern.weight, cfg.opt.trim);
  size_t written = 0;
  for (const Run& r : runs) {
    if (r.count < 0) continue;
    if (r.count > limit) {
      ++f.keys_removed;
      continue;
    }
    // Runs are short (most codes occur once in a chunk): moved key by key,
    // and not at all until a run is dropped.
    if (written != r.begin) {
      for (size_t k = 0; k < static_cast<size_t>(r.count); ++k) out[written + k] = out[r.begin + k];
    }
    written += static_cast<size_t>(r.count);
  }
  out.resize(written);
  drop_frequent_codes(frequent, out, seed);
}

void KeyIndex::mark_present() {
  const size_t codes = first_.size() - 1;
  present_.assign((codes + 63) / 64, 0);
  size_t present = 0;
  for (size_t c = 0; c < codes; ++c) {
    if (first_[c] < first_[c + 1]) {
      present_[c >> 6] |= uint64_t{1} << (c & 63);
      ++present;
    }
  }
  keep_bitmap_if_sparse(present, codes);
}

void KeyIndex::keep_bitmap_if_sparse(size_t present, size_t codes) {
  sparse_ = present < codes / 2;
  if (sparse_) {
    make_compact(present, codes);
  } else {
    std::vector<uint64_t>().swap(present_);
  }
}

void KeyIndex::make_compact(size_t present, size_t codes) {
  const size_t groups = present_.size();
  auto group_end = [&](size_t w) { return static_cast<uint32_t>(first_[std::min(codes, 64 * (w + 1))]); };
  for (size_t w = 0; w < groups; ++w) {
    if (group_end(w) - static_cast<uint32_t>(first_[64 * w]) > 0xFFFFu) return;
  }
  // A directory of half a huge page or more takes a whole one: the lookups
  // of a scan hit it at random, and its huge page spares them the page walks.
  if (groups * sizeof(Group) >= kHugePage / 2) groups_.reserve(std::max(groups, kHugePage / sizeof(Group)));
  groups_.resize(groups);
  offsets_.clear();
  offsets_.reserve(present + groups);
  for (size_t w = 0; w < groups; ++w) {
    const uint32_t base = static_cast<uint32_t>(first_[64 * w]);
    groups_[w] = {present_[w], base, static_cast<uint32_t>(offsets_.size())};
    for (uint64_t bits = present_[w]; bits != 0; bits &= bits - 1) {
      const size_t c = 64 * w + static_cast<size_t>(__builtin_ctzll(bits));
      offsets_.push_back(static_cast<uint16_t>(static_cast<uint32_t>(first_[c]) - base));
    }
    offsets_.push_back(static_cast<uint16_t>(group_end(w) - base));
  }
  // The walk reads the entries 0 and 1 for a window without an occurrence.
  offsets_.push_back(0);
  HugeVector<int32_t>().swap(first_);
  std::vector<uint64_t>().swap(present_);
  compact_ = true;
}

void KeyIndex::build(const RunConfig& cfg, const FrequentCodes& frequent, const std::vector<Chunk>& chunks, int seed,
                     int32_t minimizer_window) {
  const SeedPattern pattern(cfg.tab.motif, seed);
  const uint64_t codes = pattern.weight < 40 ? uint64_t{1} << pattern.weight : ~uint64_t{0};
  first_.clear();
  present_.clear();
  groups_.clear();
  offsets_.clear();
  compact_ = false;
  sparse_ = false;
  packed_ = false;
  slots_.clear();
  pos_.clear();
  chunk_.clear();

  if (chunks.size() == 1 && !frequent.active() && minimizer_window == 0 && counting_is_cheap(codes, window_count(chunks[0].length, pattern.span))) {
    // One chunk with a small code table: the key list itself is the index.
    KeyList keys;
    CreateKeyList(cfg, chunks[0].letters, chunks[0].length, seed, keys, *chunks[0].f);
    first_.swap(keys.first);
    pos_.swap(keys.listcompress);
    direct_ = true;
    mark_present();
    return;
  }

  std::vector<std::vector<uint64_t>> keys(chunks.size());
  uint64_t total = 0;
  for (size_t j = 0; j < chunks.size(); ++j) {
    collect_chunk_keys(cfg, frequent, chunks[j].letters, chunks[j].length, seed, keys[j], *chunks[j].f);
    if (minimizer_window > 0) {
      keep_minimizer_keys(pattern, cfg.tab.seed_excluded, chunks[j].letters, chunks[j].length, minimizer_window,
                          keys[j]);
    }
    total += keys[j].size();
  }
  packed_ = chunks.size() > 1 && std::all_of(chunks.begin(), chunks.end(),
                                             [](const Chunk& c) { return c.length < kPackedLength; });
  // A batch of longer chunks names each occurrence's chunk in an array of its own.
  const bool chunk_array = chunks.size() > 1 && !packed_;
  guarded_assign(pos_, static_cast<size_t>(total) + 1, int32_t{0}, "listcompress", "CreateKeyList()");
  if (chunk_array) {
    guarded_assign(chunk_, static_cast<size_t>(total) + 1, uint16_t{0}, "listcompress", "CreateKeyList()");
  }
  // The stored word of chunk j's occurrence ending at `end`.
  const bool packed = packed_;
  auto word = [packed](size_t j, int32_t end) {
    return packed ? static_cast<int32_t>(static_cast<uint32_t>(j) << 16 | static_cast<uint32_t>(end)) : end;
  };

  // Minimizers leave few occurrences beside the codes, yet most windows of
  // the scan are then no lookup at all and the others hit a code at random:
  // the bitmap and compact directory of a sparse table stay in the cache
  // where a hash of the codes present would miss it at every lookup.
  direct_ = codes <= kMaxCountingTable &&
            (codes <= kDirectFactor * total || (minimizer_window > 0 && codes <= kSampledDirectTable));
  if (direct_) {
    // Counting into the table of all codes: entry c counts code c, then
    // holds the end of its occurrences; placing the batch's keys from the
    // last one back moves every entry down to the start of its code, and
    // within a code the occurrences come out by chunk, then by position.
    guarded_assign(first_, static_cast<size_t>(codes) + 1, int32_t{0}, "first", "CreateKeyList()");
    for (const auto& k : keys) {
      for (uint64_t key : k) ++first_[static_cast<size_t>(key >> 32)];
    }
    // The bitmap of the codes present, in the same pass as the ends.
    present_.assign((static_cast<size_t>(codes) + 63) / 64, 0);
    size_t present = 0;
    int32_t end = 0;
    for (size_t c = 0; c < codes; ++c) {
      const int32_t n = first_[c];
      present_[c >> 6] |= uint64_t{n != 0} << (c & 63);
      present += n != 0;
      end += n;
      first_[c] = end;
    }
    first_[static_cast<size_t>(codes)] = end;
    for (size_t j = keys.size(); j-- > 0;) {
      const std::vector<uint64_t>& k = keys[j];
      for (size_t i = k.size(); i-- > 0;) {
        const int32_t at = --first_[static_cast<size_t>(k[i] >> 32)];
        pos_[static_cast<size_t>(at)] = word(j, static_cast<int32_t>(static_cast<uint32_t>(k[i])));
        if (chunk_array) chunk_[static_cast<size_t>(at)] = static_cast<uint16_t>(j);
      }
      std::vector<uint64_t>().swap(keys[j]);
    }
    keep_bitmap_if_sparse(present, static_cast<size_t>(codes));
    return;
  }

  // Hash of the codes present; the occurrences grouped by code with a
  // stable sort of the batch-ordered concatenation.
  struct Entry {
    uint32_t code;
    uint32_t chunk;
    int32_t pos;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(total));
  for (size_t j = 0; j < keys.size(); ++j) {
    for (uint64_t key : keys[j]) {
      entries.push_back({static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(j),
                         static_cast<int32_t>(static_cast<uint32_t>(key))});
    }
    std::vector<uint64_t>().swap(keys[j]);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
  size_t distinct = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].code != entries[i - 1].code) ++distinct;
  }
  uint32_t bits = 1;
  while ((size_t{1} << bits) < 2 * distinct) ++bits;
  hash_shift_ = 32 - bits;
  slot_mask_ = (uint32_t{1} << bits) - 1;
  slots_.assign(size_t{1} << bits, Slot{});
  for (size_t i = 0; i < entries.size();) {
    size_t j = i;
    while (j < entries.size() && entries[j].code == entries[i].code) {
      pos_[j] = word(entries[j].chunk, entries[j].pos);
      if (chunk_array) chunk_[j] = static_cast<uint16_t>(entries[j].chunk);
      ++j;
    }
    uint32_t slot = hash(entries[i].code);
    while (slots_[slot].code != kEmpty) slot = (slot + 1) & slot_mask_;
    slots_[slot] = {entries[i].code, static_cast<uint32_t>(i), static_cast<uint32_t>(j)};
    i = j;
  }
}

}  // namespace vorn

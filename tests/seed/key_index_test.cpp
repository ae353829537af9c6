// The seed index of a batch against CreateKeyList: the sorted build of a
// chunk with few windows beside 2^weight gives the same occurrences, the
// same low-complexity exclusion and the same trimming (and trimmed-code
// count) as the counting build; a batch index, by table or by hash, lists
// every code's occurrences chunk by chunk, each chunk's in ascending order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "seed/frequent_codes.h"
#include "seed/key_index.h"
#include "seed/keylist.h"
#include "sequence/letters.h"
#include "seed_test_config.h"
#include "test_support.h"

namespace {

using vorn_test::encode;

// No --repeat-limit: every code is kept.
const vorn::FrequentCodes kNoCodes;

using Occurrences = std::map<uint32_t, std::vector<std::pair<int, int32_t>>>;  // code -> (chunk, end)

// Random letters with stretches the exclusion and the trimming act on: a
// one-letter run, a two-letter run, a repeated motif and lowercase letters.
std::string letters(size_t n, uint32_t seed) {
  std::string s = vorn_test::random_letters(n, seed);
  for (size_t i = n / 5; i < n / 5 + 40 && i < n; ++i) s[i] = 'A';
  for (size_t i = n / 3; i < n / 3 + 40 && i < n; ++i) s[i] = i % 3 ? 'C' : 'G';
  const std::string motif = s.substr(n / 2, 23);
  for (size_t at = n / 2; at + 23 < n && at < n / 2 + 23 * 30; at += 23) s.replace(at, 23, motif);
  for (size_t i = 2 * n / 3; i < 2 * n / 3 + 30 && i < n; ++i) s[i] = static_cast<char>(s[i] - 'A' + 'a');
  return s;
}

// The chunks of a batch over `texts` (their trimmed codes counted in
// `record`, not looked at here) and each chunk's own occurrences of seed 0.
Occurrences batch_of(const vorn::RunConfig& cfg, const std::vector<std::vector<uint8_t>>& texts,
                     vorn::feature& record, std::vector<vorn::KeyIndex::Chunk>& chunks) {
  auto alone = vorn::InitFeature();
  Occurrences want;
  for (size_t j = 0; j < texts.size(); ++j) {
    chunks.push_back({texts[j].data(), static_cast<int32_t>(texts[j].size()), &record});
    std::vector<uint64_t> keys;
    vorn::collect_chunk_keys(cfg, kNoCodes, texts[j].data(), static_cast<int32_t>(texts[j].size()), 0, keys, *alone);
    for (uint64_t k : keys) want[static_cast<uint32_t>(k >> 32)].push_back({static_cast<int>(j), static_cast<int32_t>(k)});
  }
  return want;
}

class KeyIndexTest : public testing::Test {};

TEST_F(KeyIndexTest, SortedBuildMatchesTheCountingBuild) {
  struct Case {
    std::string seed;
    size_t length;
    double trim;
  };
  // Weights 10 to 22: only the lightest is counted by collect_chunk_keys
  // itself, the others take the sorted path against CreateKeyList.
  const std::vector<Case> cases = {
      {"#####", 3000, 0.001},          {"######-##", 2000, 0.001},    {"###-#@-##@##", 3000, 0.001},
      {"###-#@-##@##", 3000, 3.0},     {"########@##", 3000, 0.5},    {"#@#-##-#@#-#@#-##", 5000, 0.001},
      {"###########", 600, 0.0},       {"##########@", 600, 8.0},    {"####-###-###", 400, 0.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed + " " + std::to_string(c.length) + " trim " + std::to_string(c.trim));
    vorn::RunConfig cfg = vorn_test::seed_config({c.seed});
    cfg.opt.trim = c.trim;
    const auto text = encode(letters(c.length, static_cast<uint32_t>(c.length)));
    auto counted = vorn::InitFeature();
    auto sorted = vorn::InitFeature();
    vorn::KeyList keys;
    ASSERT_EQ(vorn::CreateKeyList(cfg, text.data(), static_cast<int32_t>(text.size()), 0, keys, *counted), 0);
    std::vector<uint64_t> want;
    for (size_t code = 0; code + 1 < keys.first.size(); ++code) {
      for (int32_t i = keys.first[code]; i < keys.first[code + 1]; ++i) {
        want.push_back(uint64_t{code} << 32 | static_cast<uint32_t>(keys.listcompress[static_cast<size_t>(i)]));
      }
    }
    std::vector<uint64_t> got;
    vorn::collect_chunk_keys(cfg, kNoCodes, text.data(), static_cast<int32_t>(text.size()), 0, got, *sorted);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    EXPECT_EQ(sorted->keys_removed, counted->keys_removed);
  }
}

TEST_F(KeyIndexTest, BatchIndexListsOccurrencesChunkByChunk) {
  // A light seed (table of all 2^14 codes) and a heavy one (hash of the
  // codes present among 2^22), over batches of each occurrence layout:
  // chunks shorter than 2^16 letters share one word per occurrence (up to
  // a chunk of 65535 letters, and past chunk 32767, where the chunk fills
  // the word's sign bit); one chunk of 2^16 letters keeps two arrays.
  struct Batch {
    std::string name;
    std::vector<size_t> lengths;
    bool packed;
  };
  std::vector<size_t> many(32770, 24);
  many[0] = 900;
  many[32769] = 900;
  const std::vector<Batch> batches = {
      {"short", {900, 60, 900, 2500}, true},
      {"longest packed", {900, 65535, 60}, true},
      {"past chunk 32767", many, true},
      {"one too long", {900, 60, 65536, 2500}, false},
  };
  for (const std::string seed : {"####-###", "###########"}) {
    for (const Batch& batch : batches) {
      SCOPED_TRACE(seed + " " + batch.name);
      const vorn::RunConfig cfg = vorn_test::seed_config({seed});
      std::vector<std::vector<uint8_t>> texts;
      for (size_t j = 0; j < batch.lengths.size(); ++j) {
        // Chunks 0 and 2 hold the same letters where they have the same length.
        const uint32_t text_seed = j == 2 && batch.lengths[2] == batch.lengths[0] ? 0 : static_cast<uint32_t>(j);
        texts.push_back(encode(letters(batch.lengths[j], text_seed + 1)));
      }
      auto record = vorn::InitFeature();
      std::vector<vorn::KeyIndex::Chunk> chunks;
      const Occurrences want = batch_of(cfg, texts, *record, chunks);
      vorn::KeyIndex index;
      index.build(cfg, kNoCodes, chunks, 0);
      EXPECT_EQ(index.packed(), batch.packed);
      const vorn::KeyIndex::Occurrences occurrences = index.occurrences();
      EXPECT_EQ(occurrences.chunks == nullptr, batch.packed);
      Occurrences got;
      for (const auto& [code, list] : want) {
        EXPECT_TRUE(index.may_contain(code));
        const auto r = index.find(code);
        for (uint32_t i = r.begin; i < r.end; ++i) {
          got[code].push_back({static_cast<int>(occurrences.chunk(i)), occurrences.end(i)});
        }
      }
      EXPECT_EQ(got, want);
      // Codes absent from every chunk have no occurrence.
      uint32_t absent = 0;
      while (want.count(absent) != 0) ++absent;
      const auto none = index.find(absent);
      EXPECT_EQ(none.begin, none.end);
      if (batch.name == "short") {
        EXPECT_EQ(index.direct(), seed.size() == 8);
        // The light seed's table is mostly empty: its bitmap rules the code out.
        EXPECT_EQ(index.may_contain(absent), !index.direct());
      }
    }
  }
}

TEST_F(KeyIndexTest, SparseTableIsCompactUnlessAGroupOverflowsItsOffsets) {
  // A sparse table keeps two-byte offsets within each group of 64 codes;
  // a group of 2^16 occurrences or more cannot, and the table stays whole.
  // Letters over three of the four bases give a seed of weight 10 only 243
  // of its 1024 codes (a sparse table), 27 in each group: two chunks of
  // 600000 letters put about 75000 occurrences in each group (nothing is
  // trimmed with a trim of 0).
  struct Case {
    std::string name;
    std::vector<size_t> lengths;
    std::string alphabet;
    bool compact;
  };
  const std::vector<Case> cases = {
      {"short chunks", {900, 60, 900, 2500}, "ACGT", true},
      {"full groups", {600000, 600000}, "ACG", false},
      {"groups just below the limit", {2000, 2000}, "ACG", true},
  };
  vorn::RunConfig cfg = vorn_test::seed_config({"#####"});
  cfg.opt.trim = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> texts;
    for (size_t j = 0; j < c.lengths.size(); ++j) {
      std::string s = vorn_test::random_letters(c.lengths[j], static_cast<uint32_t>(j + 7));
      for (char& ch : s) ch = c.alphabet[static_cast<size_t>(ch) % c.alphabet.size()];
      texts.push_back(encode(s));
    }
    auto record = vorn::InitFeature();
    std::vector<vorn::KeyIndex::Chunk> chunks;
    const Occurrences want = batch_of(cfg, texts, *record, chunks);
    vorn::KeyIndex index;
    index.build(cfg, kNoCodes, chunks, 0);
    ASSERT_TRUE(index.direct());
    EXPECT_EQ(index.compact(), c.compact);
    const vorn::KeyIndex::Occurrences occurrences = index.occurrences();
    // Every code, present or not, by find() and as the walk looks it up.
    for (uint32_t code = 0; code < 1024; ++code) {
      SCOPED_TRACE(code);
      const auto it = want.find(code);
      const size_t n = it == want.end() ? 0 : it->second.size();
      const auto r = index.find(code);
      const auto walked = index.range(index.lookup(static_cast<int32_t>(code)));
      EXPECT_EQ(walked.end - walked.begin, r.end - r.begin);
      if (n != 0) {
        EXPECT_EQ(walked.begin, r.begin);
      }
      ASSERT_EQ(r.end - r.begin, n);
      for (uint32_t i = r.begin; i < r.end; ++i) {
        EXPECT_EQ(std::make_pair(static_cast<int>(occurrences.chunk(i)), occurrences.end(i)), it->second[i - r.begin]);
      }
    }
    const auto none = index.range(index.lookup(-1));
    EXPECT_EQ(none.begin, none.end);
  }
}

}  // namespace

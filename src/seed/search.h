// Hit search of one query chunk on one strand: the key lists of every seed,
// the scan of the second sequence, chaining of hits into tuple lists and the
// periodic hand-over of finished lists to the assembly.
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/run_state.h"
#include "core/feature.h"
#include "core/data.h"

namespace vorn {

class FrequentCodes;

// What a hit search reads of its run besides the chunks: the configuration
// (seeds, seed exclusion, chaining window, score matrix, -c, -X, -T, -t,
// -j), the query record the chunks come from (their names in messages) and
// the codes that --repeat-limit leaves out of the index (an inactive table:
// none). The search keeps these references only while it runs.
struct SearchContext {
  const RunConfig& cfg;
  const RunData& data;  // the query record (chunk names in messages) and the progress dots allowance
  const FrequentCodes& frequent;
};

// One query chunk of a batch: its letters on the searched strand and the
// record that receives its lists, results and counters.
struct SearchChunk {
  const uint8_t* query;
  int32_t size;
  feature* f;
};

// Two-sequence variant for a batch of query chunks in one walk over every
// chunk of `target`: each chunk's record ends as a search of that chunk
// alone would leave it. The extension kernels use the scratch of
// `scratch`; progress dots are printed only with print_dots. The records
// must be distinct; nothing else is shared between the chunks.
void AssembleBatch(const SearchContext& run, const std::vector<SearchChunk>& chunks, const Data& target,
                   feature& scratch, bool print_dots);

// The same walk over the chunks [first_target, end_target) of `target`
// only. The tables are cleared and every list is flushed at the end of
// each target chunk, so the records end as a walk over every chunk would
// leave them after its chunk end_target - 1, had they entered chunk
// first_target with the same output-limit counts, threshold and dots.
void AssembleBatchRange(const SearchContext& run, const std::vector<SearchChunk>& chunks, const Data& target,
                        int32_t first_target, int32_t end_target, feature& scratch, bool print_dots);

// The tuples that the chains of one query chunk may hold at once while a
// second sequence is scanned: kMinChainTuples, or kChainTuplesPerLetter
// per letter of the two when that is more. Chains of real similarities
// hold far fewer (two bacterial genomes of 1 Mb: 26,000 at most, 0.013 per
// letter); only random hits of seeds too light for the sequences, chaining
// with each other, come near it. A search past it ends with an error
// instead of growing with the hits (about 45 bytes a tuple: 3 GB).
constexpr int64_t kMinChainTuples = int64_t{1} << 26;
constexpr int64_t kChainTuplesPerLetter = 1;
int64_t chain_tuple_budget(int64_t query_size, int64_t second_size);

// Whether a query chunk and a second chunk of these lengths can be searched
// in 32-bit positions: every diagonal (second position - query position +
// query length), its neighbours (of the chaining `window`), the look-ahead
// of the scan and the diagonal tables stay at or below 2^31 - 1.
bool positions_fit(const ChainWindow& window, int64_t query_size, int64_t second_size);

// Entries of a query chunk's diagonal tables in a two-sequence search (a
// power of two); full_table_entries: in the self searches, and the bound
// of both.
uint64_t diagonal_table_entries(const RunConfig& cfg, int32_t query_size);
uint64_t full_table_entries(const ChainWindow& window, int32_t query_size);

// Two-sequence variant: query against every chunk of `target`.
int Assemble(const SearchContext& run, const uint8_t* query, int32_t query_size, const Data& target, feature& f);
// Reverse self variant: the reverse complement of a chunk against its forward letters.
int AssembleSelfReverse(const SearchContext& run, const uint8_t* query, int32_t size, const uint8_t* forward,
                        feature& f);
// Forward self variant: a chunk against itself, with the tandem distance -T.
int AssembleSelf(const SearchContext& run, const uint8_t* query, int32_t size, feature& f);

}  // namespace vorn

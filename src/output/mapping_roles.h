// The role each printed alignment plays for its query record in SAM and
// PAF, as read mappers set it: one primary alignment per query record,
// supplementary ones for other parts of the query (a chimeric or split
// record), secondary ones for other placements of a part already placed,
// and a mapping quality for each.
//
// Conventions: a placement's query interval is on the forward strand of the
// query record, 0-based, end excluded. Placements are given in the order
// of the printed list; the result is indexed the same way. Everything here
// is decided from the whole list at once, so it does not depend on how the
// list was printed (threads) or searched (parts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

enum class MappingRole : uint8_t { kPrimary, kSupplementary, kSecondary };

struct Placement {
  int32_t query_record = 0;
  int64_t query_start = 0;  // forward strand of the query record
  int64_t query_end = 0;
  int64_t score = 0;
  int32_t subject_record = 0;
  int64_t subject_start = 0;
  bool reverse = false;
};

struct MappingRoles {
  std::vector<MappingRole> role;  // per placement
  std::vector<int> mapq;          // per placement, 0..60
  // The primary and supplementary placements of each query record that has
  // any, primary first, then by the order below; placement i's are
  // representatives[group_start[i] .. group_end[i]).
  std::vector<size_t> representatives;
  std::vector<size_t> group_start;
  std::vector<size_t> group_end;
};

// Highest mapping quality given.
constexpr int kMaxMappingQuality = 60;

// True when the query intervals of a and b share at least half of the
// shorter one: then they are two placements of the same part of the query.
bool same_query_part(const Placement& a, const Placement& b);

// Mapping quality of an alignment of score `best` whose best competitor
// for the same query part scores `second` (0 when there is none):
// round(10 * lambda * (best - second) / ln 10), held to 0..60. It is the
// Phred scale of exp(-lambda * (best - second)), the odds of the competitor
// against the alignment under the scores' own statistics (lambda in nats
// per score unit): 0 for two equal copies, 60 for a unique one.
int mapping_quality(int64_t best, int64_t second, double lambda);

// The roles of every placement. Each query record's placements are taken
// by score (highest first; ties by subject record, subject start, forward
// before reverse, query start, query end, then list order). The first is
// primary. Each next one that is the same query part (same_query_part) as
// a primary or supplementary placement taken before is secondary to it;
// any other is supplementary. A primary or supplementary placement's
// mapping quality comes from its best secondary competitor (the best of
// the placements secondary to it); a secondary one's is 0.
MappingRoles assign_mapping_roles(const std::vector<Placement>& placements, double lambda);

}  // namespace vorn

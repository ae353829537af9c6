// Roles of the printed alignments for their query records and their
// mapping qualities, on hand-made placements: one primary per record,
// supplementary for another part of the query, secondary for another
// placement of a part already placed, and the quality from the best
// competitor of the same part.
#include "output/mapping_roles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorn::MappingRole;
using vorn::Placement;

constexpr double kLambda = 0.2;

// Placement on record `q`, query [s, e), score, subject start, strand.
Placement at(int32_t q, int64_t s, int64_t e, int64_t score, int64_t subject_start = 0, bool reverse = false,
             int32_t subject = 0) {
  Placement p;
  p.query_record = q;
  p.query_start = s;
  p.query_end = e;
  p.score = score;
  p.subject_record = subject;
  p.subject_start = subject_start;
  p.reverse = reverse;
  return p;
}

// 'P' primary, 'A' supplementary, 'S' secondary, one letter per placement.
std::string roles_text(const vorn::MappingRoles& r) {
  std::string s;
  for (MappingRole role : r.role) {
    s += role == MappingRole::kPrimary ? 'P' : role == MappingRole::kSupplementary ? 'A' : 'S';
  }
  return s;
}

TEST(MappingRoles, OnePrimaryPerRecordAndTheRestByQueryPart) {
  const int q60 = vorn::kMaxMappingQuality;
  struct Case {
    const char* what;
    std::vector<Placement> placements;
    std::string roles;
    std::vector<int> mapq;
  };
  const std::vector<Case> cases = {
      {"a single alignment is primary and unique", {at(0, 0, 150, 700)}, "P", {q60}},
      {"the best score is primary wherever it stands in the list",
       {at(0, 0, 150, 600, 10), at(0, 0, 150, 700, 500)},
       "SP",
       {0, vorn::mapping_quality(700, 600, kLambda)}},
      {"two equal copies: the first subject position is primary, both of quality 0",
       {at(0, 0, 150, 700, 900), at(0, 0, 150, 700, 100)},
       "SP",
       {0, 0}},
      {"equal copies at one position: forward before reverse",
       {at(0, 0, 150, 700, 100, true), at(0, 0, 150, 700, 100, false)},
       "SP",
       {0, 0}},
      {"equal copies on two subjects: the first subject record",
       {at(0, 0, 150, 700, 0, false, 1), at(0, 0, 150, 700, 50, false, 0)},
       "SP",
       {0, 0}},
      {"a chimeric read: two parts, primary and supplementary, each unique",
       {at(0, 100, 200, 500, 15000), at(0, 0, 100, 520, 5000)},
       "AP",
       {q60, q60}},
      {"a part that overlaps the primary by less than half of itself is another part",
       {at(0, 0, 100, 500), at(0, 60, 160, 400, 9000)},
       "PA",
       {q60, q60}},
      {"half of the shorter one shared makes the same part",
       {at(0, 0, 100, 500), at(0, 50, 150, 400, 9000)},
       "PS",
       {vorn::mapping_quality(500, 400, kLambda), 0}},
      {"a short hit inside the primary is another placement of its part",
       {at(0, 0, 150, 700), at(0, 40, 70, 100, 9000)},
       "PS",
       {vorn::mapping_quality(700, 100, kLambda), 0}},
      {"a competitor of the supplementary part sets the supplementary's quality only",
       {at(0, 0, 100, 500, 100), at(0, 100, 200, 490, 5000), at(0, 100, 200, 480, 8000)},
       "PAS",
       {q60, vorn::mapping_quality(490, 480, kLambda), 0}},
      {"a placement of the same part as two taken ones counts against both",
       {at(0, 0, 100, 500, 100), at(0, 100, 200, 500, 5000), at(0, 50, 150, 480, 8000)},
       "PAS",
       {vorn::mapping_quality(500, 480, kLambda), vorn::mapping_quality(500, 480, kLambda), 0}},
      {"records are decided apart, whatever their order in the list",
       {at(1, 0, 150, 700, 100), at(0, 0, 150, 600, 200), at(1, 0, 150, 690, 300), at(0, 0, 150, 650, 400)},
       "PSSP",
       {vorn::mapping_quality(700, 690, kLambda), 0, 0, vorn::mapping_quality(650, 600, kLambda)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const vorn::MappingRoles r = vorn::assign_mapping_roles(c.placements, kLambda);
    EXPECT_EQ(roles_text(r), c.roles);
    EXPECT_EQ(r.mapq, c.mapq);
  }
}

// The primary and supplementary placements of a record, primary first,
// are the group every placement of the record names (SA:Z lists them).
TEST(MappingRoles, GroupsListThePrimaryThenTheSupplementaryPlacements) {
  const std::vector<Placement> p = {at(0, 0, 100, 300, 1), at(1, 0, 90, 400), at(0, 200, 300, 500, 2),
                                    at(0, 100, 200, 400, 3), at(0, 200, 300, 200, 4)};
  const vorn::MappingRoles r = vorn::assign_mapping_roles(p, kLambda);
  EXPECT_EQ(roles_text(r), "APPAS");
  for (size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{4}}) {
    const std::vector<size_t> group(r.representatives.begin() + static_cast<long>(r.group_start[i]),
                                    r.representatives.begin() + static_cast<long>(r.group_end[i]));
    EXPECT_EQ(group, (std::vector<size_t>{2, 3, 0})) << i;
  }
  EXPECT_EQ(r.group_end[1] - r.group_start[1], 1u);
  EXPECT_EQ(r.representatives[r.group_start[1]], 1u);
}

// The quality is the Phred scale of exp(-lambda * (best - second)),
// rounded and held to 0..60.
TEST(MappingRoles, QualityIsThePhredScaleOfTheScoreDifference) {
  struct Case {
    int64_t best, second;
    double lambda;
    int want;
  };
  const Case cases[] = {
      {700, 700, 0.2, 0},  // equal copies
      {700, 750, 0.2, 0},  // a better competitor (not the best alignment)
      {100, 90, 0.2, 9},   // 10 * 0.2 * 10 / ln 10 = 8.7 -> 9
      {100, 97, 0.2, 3},   // 2.6 -> 3
      {100, 0, 0.2, 60},   // no competitor: 86.9, held to 60
      {100, 30, 0.2, 60},  // exactly 60.8 -> 60
      {100, 90, 0.0, 0},   // no statistics to weigh with
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vorn::mapping_quality(c.best, c.second, c.lambda), c.want) << c.best << " " << c.second;
  }
}

}  // namespace

// Roles and mapping qualities of the printed alignments. Each query
// record's placements are walked by score; the primary and supplementary
// ones taken so far are kept by query start. None of them holds half of
// another (that one would have been secondary), so their ends rise with
// their starts and the ones a new placement overlaps are found by walking
// back from the last one that starts before its end.
#include "output/mapping_roles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

namespace vorn {

bool same_query_part(const Placement& a, const Placement& b) {
  const int64_t overlap = std::min(a.query_end, b.query_end) - std::max(a.query_start, b.query_start);
  if (overlap <= 0) return false;
  const int64_t shorter = std::min(a.query_end - a.query_start, b.query_end - b.query_start);
  return 2 * overlap >= shorter;
}

int mapping_quality(int64_t best, int64_t second, double lambda) {
  if (second >= best || !(lambda > 0)) return 0;
  const double q = 10.0 * lambda * static_cast<double>(best - second) / std::log(10.0);
  if (!(q < kMaxMappingQuality)) return kMaxMappingQuality;
  return static_cast<int>(std::lround(q));
}

MappingRoles assign_mapping_roles(const std::vector<Placement>& placements, double lambda) {
  const size_t n = placements.size();
  MappingRoles out;
  out.role.assign(n, MappingRole::kSecondary);
  out.mapq.assign(n, 0);
  out.group_start.assign(n, 0);
  out.group_end.assign(n, 0);

  // Placements by query record, then in the order they are taken.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  const auto key = [&placements](size_t i) {
    const Placement& p = placements[i];
    return std::make_tuple(p.query_record, -p.score, p.subject_record, p.subject_start, p.reverse, p.query_start,
                           p.query_end, i);
  };
  std::sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });

  std::vector<int64_t> second(n, 0);  // best competitor of each representative
  std::map<int64_t, size_t> taken;    // query start -> representative
  for (size_t first = 0; first < n;) {
    const int32_t record = placements[order[first]].query_record;
    size_t end = first;
    while (end < n && placements[order[end]].query_record == record) ++end;
    taken.clear();
    const size_t group_begin = out.representatives.size();
    for (size_t k = first; k < end; ++k) {
      const size_t i = order[k];
      const Placement& p = placements[i];
      bool secondary = false;
      // Representatives that start before p ends, last first, while they
      // still reach past p's start.
      for (auto it = taken.lower_bound(p.query_end); it != taken.begin();) {
        --it;
        const Placement& r = placements[it->second];
        if (r.query_end <= p.query_start) break;
        if (same_query_part(p, r)) {
          secondary = true;
          second[it->second] = std::max(second[it->second], p.score);
        }
      }
      if (secondary) continue;
      out.role[i] = k == first ? MappingRole::kPrimary : MappingRole::kSupplementary;
      taken.emplace(p.query_start, i);
      out.representatives.push_back(i);
    }
    const size_t group_end = out.representatives.size();
    for (size_t k = first; k < end; ++k) {
      const size_t i = order[k];
      out.group_start[i] = group_begin;
      out.group_end[i] = group_end;
    }
    for (size_t g = group_begin; g < group_end; ++g) {
      const size_t i = out.representatives[g];
      out.mapq[i] = mapping_quality(placements[i].score, second[i], lambda);
    }
    first = end;
  }
  return out;
}

}  // namespace vorn

// Record names, statistics and the column walk of the standard forms.
#include "output/record.h"

#include <unordered_set>
#include <utility>

#include "core/names.h"
#include "post/border.h"
#include "sequence/letters.h"
#include "stats/karlin.h"

namespace vorn {

// Names from here can repeat between chunks; unique_output_names builds on this function to tell
// them apart.
std::string output_name(const Data& data, int32_t chunk) {
  std::string name = data.chunkword[static_cast<size_t>(chunk)];
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  name = without_controls(name, '_');
  // The test comes after the replacements, so a word made of blanks alone has become underscores
  // and is kept. An empty word in chunk 2 gives "unnamed_3".
  if (name.empty()) name = "unnamed_" + std::to_string(static_cast<long>(chunk) + 1);
  return name;
}

// The result is indexed by chunk number. The set holds every name handed out, suffixed ones too,
// so a made-up name cannot clash with a later real one: "a", "a", "a_2" become "a", "a_2",
// "a_2_2", with 2 names changed.
std::vector<std::string> unique_output_names(const Data& data, int32_t* renamed) {
  std::vector<std::string> names;
  std::unordered_set<std::string> taken;
  int32_t changed = 0;
  for (int32_t k = 0; k < data.nbchunks; ++k) {
    std::string name = output_name(data, k);
    if (!taken.insert(name).second) {
      ++changed;
      // The search restarts at 2 for each repeated name, so many chunks of one name cost a growing
      // number of tries. It ends because the set is finite.
      for (long suffix = 2;; ++suffix) {
        std::string candidate = name + "_" + std::to_string(suffix);
        if (taken.insert(candidate).second) {
          name = std::move(candidate);
          break;
        }
      }
    }
    names.push_back(std::move(name));
  }
  if (renamed != nullptr) *renamed = changed;
  return names;
}

double record_evalue(const RunConfig& cfg, const RunData& data, const MA* ma) {
  // The search space of the E-value is the one of the chunk's score
  // threshold: the selected chunk alone, or the whole first file.
  const double m = cfg.opt.selected_chunk != 0
                       ? static_cast<double>(data.query.chunksize[static_cast<size_t>(ma->query_chunk)])
                       : static_cast<double>(data.query.size);
  return evalue(cfg.tab.score.K, cfg.tab.score.lambda, m, static_cast<double>(data.target.size), ma->score);
}

double record_bit_score(const ScoreTables& score, const MA* ma) { return bit_score(score.K, score.lambda, ma->score); }

const uint8_t* record_query_letters(const RunData& data, const MA* ma) {
  const size_t start = static_cast<size_t>(data.query.chunkstart[static_cast<size_t>(ma->query_chunk)]);
  // The same chunk start is used for both strands, which relies on the reverse letters keeping
  // each chunk at its forward position.
  return data.strand_letters(ma->reverse) + start;
}

const uint8_t* record_subject_letters(const RunData& data, const MA* ma) {
  return data.target.data + data.target.chunkstart[static_cast<size_t>(ma->subject_chunk)];
}

double AlignmentColumns::identity() const {
  // Avoids dividing by zero. Gap columns count in the divisor below: 8 matches in 10 columns give
  // 80, even if the other two are gaps.
  if (ops.empty()) return 100.0;
  return 100.0 * static_cast<double>(matches) / static_cast<double>(ops.size());
}

// For ops "==X=II=" the result is "2=1X1=2I1=" with eqx and "4M2I1M" without. No columns give an
// empty string.
std::string AlignmentColumns::cigar(bool eqx) const {
  std::string out;
  size_t i = 0;
  while (i < ops.size()) {
    // The mapping is applied to both sides of the run comparison, so that '=' and 'X' neighbours
    // merge into one 'M' run instead of giving "1M1M".
    const auto op_of = [&](char c) { return (!eqx && (c == '=' || c == 'X')) ? 'M' : c; };
    const char op = op_of(ops[i]);
    size_t j = i + 1;
    while (j < ops.size() && op_of(ops[j]) == op) ++j;
    out += std::to_string(j - i);
    out += op;
    i = j;
  }
  return out;
}

namespace {

// Appends every column it is given to the AlignmentColumns.
struct ColumnsAction {
  const uint8_t* query;
  const uint8_t* subject;
  AlignmentColumns* out;

  void add(char op, char q, char s) {
    // This must look at the last operation before the new one is appended. Runs are found from ops
    // rather than from the open codes, so a gap continuing across two regions counts once, while
    // "IID" counts as two.
    if ((op == 'I' || op == 'D') && (out->ops.empty() || out->ops.back() != op)) ++out->gap_opens;
    out->ops += op;
    out->query_row += q;
    out->subject_row += s;
  }

  void column(int32_t code, int32_t p, int32_t q) {
    switch (code) {
      case kBorderPair:
      case kBorderPairAfterGap: {
        const bool same = same_base(query[p]) == same_base(subject[q]);
        if (same) {
          ++out->matches;
        } else {
          ++out->mismatches;
        }
        // The operation comes from same_base and the rows from kLetterTable, so identity should be
        // read from ops, not by comparing the characters of the rows.
        add(same ? '=' : 'X', kLetterTable[query[p]], kLetterTable[subject[q]]);
        break;
      }
      // Open and extend codes share a case because add() detects the start of a run itself. Only
      // the query letter is read, as the subject has none in this column.
      case kBorderGap1Open:
      case kBorderGap1Extend:
        ++out->insertions;
        add('I', kLetterTable[query[p]], '-');
        break;
      case kBorderGap2Open:
      case kBorderGap2Extend:
        ++out->deletions;
        add('D', '-', kLetterTable[subject[q]]);
        break;
      // Other codes add nothing, which keeps ops and the two rows at equal length.
      default:
        break;
    }
  }
};

constexpr BorderTexts kColumnsLeftTexts = {
    "* Warning : \"left_alignment_SG_columns_Border() 1\"",
    "* Warning : \"left_alignment_SG_columns_Border() 2\"",
    "",
    "",
};
constexpr BorderTexts kColumnsMiddleTexts = {
    "* Warning : \"alignment_SG_columns_Border_noflush() 1\"",
    "* Warning : \"alignment_SG_columns_Border_noflush() 2\"",
    "* Warning : \"alignment_SG_columns_Border_noflush() 3\"",
    "alignment_SG_columns_Border_noflush()",
};
constexpr BorderTexts kColumnsRightTexts = {
    "* Warning : \"right_alignment_SG_columns_Border() 1\"",
    "* Warning : \"right_alignment_SG_columns_Border() 2\"",
    "* Warning : \"right_alignment_SG_columns_Border() 3\"",
    "right_alignment_SG_columns_Border()",
};

// Turns the regions and tuple runs of one record into columns through a single action, so they are
// appended in the order of the walk.
struct ColumnsWalker {
  const BorderCosts& costs;
  ColumnsAction action;
  // The columns filtering kept (MA::border_path), read instead of aligning
  // the regions again; nullptr: every region is aligned here.
  const uint8_t* kept = nullptr;
  const uint8_t* kept_end = nullptr;
  void region(BorderKind kind, const BorderRegion& r) {
    // A region replayed from the kept columns must not be aligned as well, or its columns would be
    // added twice.
    if (replay_border_region(kept, kept_end, kind, r, action)) return;
    const BorderTexts& texts = kind == BorderKind::kLeft     ? kColumnsLeftTexts
                               : kind == BorderKind::kMiddle ? kColumnsMiddleTexts
                                                             : kColumnsRightTexts;
    walk_border_region(costs, kind, r, texts, action);
  }
  void ungapped(int32_t p, int32_t q, int32_t length) {
    // Each pair is passed singly because its letters decide between '=' and 'X'. The plain pair
    // code also serves after a gap, since column() treats both pair codes alike.
    for (int32_t k = 0; k < length; ++k) action.column(kBorderPair, p + k, q + k);
  }
};

}  // namespace

void collect_columns(const BorderCosts& costs, const uint8_t* query, const uint8_t* subject, const MA* ma,
                     AlignmentColumns& columns) {
  // Everything is reset first because add() appends, increments the counters and consults the last
  // operation; leftovers from an earlier record would distort the rows and gap_opens.
  columns.ops.clear();
  columns.query_row.clear();
  columns.subject_row.clear();
  columns.matches = columns.mismatches = columns.insertions = columns.deletions = columns.gap_opens = 0;
  ColumnsWalker walker{costs, ColumnsAction{query, subject, &columns}};
  // alignment_stats_MA sets this path only when asked to keep it and when the writer reports it
  // complete. The walker merely points into the record's bytes, so the path must not be replaced
  // during the walk.
  if (ma->border_path != nullptr) {
    walker.kept = ma->border_path->bytes.data();
    walker.kept_end = walker.kept + ma->border_path->bytes.size();
  }
  walk_MA_regions(query, subject, ma, walker);
}

// Picks the strand and chunk starts for the record, so that its offsets index the letters
// directly.
void collect_columns(const BorderCosts& costs, const RunData& data, const MA* ma, AlignmentColumns& columns) {
  collect_columns(costs, record_query_letters(data, ma), record_subject_letters(data, ma), ma, columns);
}

}  // namespace vorn

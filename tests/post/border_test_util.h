// Fixtures shared by the border alignment, filtering, PSL and aligned-text
// tests: a configuration with the default score matrix, hand-made MA
// records, a column collector and a stream whose text can be read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/ma.h"
#include "core/tuple.h"
#include "test_support.h"

namespace border_test {

// A configuration with the default costs: match 5, transition -3,
// transversion -4, other -4; lower case scored as upper case, U as T; the
// given delta and the gap costs -16 / -4.
inline vorn::RunConfig default_scores(int32_t delta = 3) {
  vorn::RunConfig cfg;
  auto scored = [](int32_t c) { return (c & 15) <= 5; };
  auto base = [](int32_t c) { return (c & 15) == 7 ? 3 : (c & 15); };
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      const int32_t br = base(r);
      const int32_t bc = base(c);
      int32_t v;
      if (!scored(br) || !scored(bc)) {
        v = -4;
      } else if (br == bc) {
        v = 5;
      } else if ((br & 1) == (bc & 1)) {
        v = -3;
      } else {
        v = -4;
      }
      cfg.tab.score.matrix[r][c] = v;
    }
  }
  cfg.tab.window.delta = delta;
  cfg.opt.gap_open = -16;
  cfg.opt.gap_extend = -4;
  return cfg;
}

struct Column {
  int32_t code;
  int32_t p;
  int32_t q;
  bool operator==(const Column& o) const { return code == o.code && p == o.p && q == o.q; }
};

inline std::ostream& operator<<(std::ostream& os, const Column& c) {
  return os << "{" << c.code << "," << c.p << "," << c.q << "}";
}

// An Action that records every column it receives.
struct CollectAction {
  std::vector<Column> columns;
  void column(int32_t code, int32_t p, int32_t q) { columns.push_back({code, p, q}); }
};

struct TupleDesc {
  int32_t query_start;
  int32_t subject_start;
  int32_t size;
};

// An MA with the given borders and tuples (true diagonals).
inline vorn::MA* make_MA(int32_t qs, int32_t ss, int32_t qe, int32_t se, const std::vector<TupleDesc>& tuples,
                         int32_t score = 100) {
  vorn::MA* ma = vorn::NewMA();
  ma->query_start = qs;
  ma->subject_start = ss;
  ma->query_end = qe;
  ma->subject_end = se;
  ma->score = score;
  vorn::tuple* last = nullptr;
  for (const TupleDesc& t : tuples) {
    vorn::tuple* u = vorn::CreateTuple(t.subject_start + t.size, t.subject_start - t.query_start, t.size);
    if (last == nullptr) {
      ma->tuples = u;
    } else {
      last->next = u;
    }
    last = u;
  }
  return ma;
}

// A temporary file to print into (file()) until text() is called.
class OutputCapture {
 public:
  OutputCapture() {
    path_ = vorn_test::make_temp_dir() + "/out";
    file_ = std::fopen(path_.c_str(), "w");
  }
  ~OutputCapture() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FILE* file() const { return file_; }
  std::string text() {
    if (file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
    }
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

}  // namespace border_test

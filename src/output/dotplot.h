// SVG dot plot of the printed records (--dotplot): the query sequences laid
// end to end along the x axis, the target sequences along the y axis
// (origin bottom left), each record a segment from its start to its end:
// forward records rising in one colour, reverse records falling in another.
// The picture is self-contained (no external fonts, styles or images).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/ma.h"
#include "core/run_state.h"

namespace vorn {

// One sequence along an axis.
struct DotplotSequence {
  std::string name;
  long size = 0;
};

// One segment, in letters from the start of its sequence on each axis:
// x runs along the query's forward strand, y along the target's.
struct DotplotSegment {
  size_t x_sequence = 0;
  size_t y_sequence = 0;
  long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool reverse = false;
};

struct DotplotInput {
  std::string x_file;  // the query file, as typed
  std::string y_file;  // the target file
  std::vector<DotplotSequence> x;
  std::vector<DotplotSequence> y;
  std::vector<DotplotSegment> segments;
};

// Writes the SVG document of `input` to `out`.
void write_dotplot_svg(FILE* out, const DotplotInput& input);

// Builds the input from the first -O records of the list and writes it to
// `out`, which it closes (the stream is the callee's from the call on); a
// write failure removes the file cut short (see abandon_unfinished_dotplot)
// and ends the run with an error, and so does an `out` that
// writes to the same file as `results`, the results stream.
void write_dotplot(const RunConfig& cfg, const RunData& data, const MA* head, FILE* out, FILE* results);

// For a run that fails before its picture is written (the file was created
// when the options were read): closes the dot-plot stream `plot`, if still
// open, and removes its file `name` when it is a regular file still under
// its name (not a link, a device or a pipe, nor the file of `results`).
void abandon_unfinished_dotplot(FILE*& plot, const std::string& name, FILE* results);

}  // namespace vorn

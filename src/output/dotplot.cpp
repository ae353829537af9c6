// The SVG dot plot. Sizes are in pixels: the longer axis gets kPlotSide
// pixels and the other one its share, but never fewer than kMinSide, so
// that a short sequence against a long one is still readable. The picture
// is at least as wide as its title and legend (text widths are estimated
// from the font size), and the file names of a title wider than kPlotSide
// are shortened from the left. A separator between two sequences is drawn
// when one of them is at least kMinSeparatorGap pixels wide, so that
// hundreds of short records leave the plot white instead of grey.
#include "output/dotplot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/common.h"
#include "output/record.h"

namespace vorn {

namespace {

constexpr double kPlotSide = 800.0;
constexpr double kMinSide = 240.0;
constexpr double kLeft = 110.0;  // y tick labels and sequence names
constexpr double kRight = 30.0;
constexpr double kTop = 70.0;       // title and legend
constexpr double kBottom = 60.0;    // x tick labels and sequence names
constexpr double kCharWidth = 6.6;  // estimated width of one 11 px character
constexpr double kTitleCharWidth = 7.8;  // the same for the 13 px title
constexpr double kLegendGap = 12.0;      // between a legend text and the next item
constexpr double kMinSeparatorGap = 8.0;
constexpr const char* kForwardColour = "#d62728";
constexpr const char* kReverseColour = "#1f77b4";

// Each input character is handled once, so an added "&" is not escaped again: a<b&c gives
// a&lt;b&amp;c.
std::string xml_escaped(const std::string& s) {
  std::string r;
  for (const char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      case '\'':
        r += "&apos;";
        break;
      // The cast to unsigned keeps UTF-8 bytes from 0x80 up, which would be negative in a signed
      // char and turn into "_".
      default:
        // Control bytes are not allowed in XML 1.0 text.
        r += (static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    }
  }
  return r;
}

// A name cut to at most `room` characters ("..." marks the cut), or "" when
// not even four characters fit.
std::string fitted(const std::string& name, double pixels) {
  // Converting a negative double to size_t is undefined, hence the test. 100 pixels give room for
  // 15 characters, so a 20-letter name becomes its first 12 and "...".
  const size_t room = pixels <= 0 ? 0 : static_cast<size_t>(pixels / kCharWidth);
  if (name.size() <= room) return name;
  if (room < 4) return "";
  return name.substr(0, room - 3) + "...";
}

// A file name cut from the left to at most `room` characters ("..."
// marks the cut), so that its last folders and its name stay.
std::string fitted_tail(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  if (room <= 3) return "...";
  return "..." + name.substr(name.size() - (room - 3));
}

double text_width(const std::string& text, double char_width) {
  return static_cast<double>(text.size()) * char_width;
}

// Tick step: 1, 2 or 5 times a power of ten, about six ticks per axis.
long tick_step(long total) {
  // The floor of 1 keeps the logarithm at 0 or more and the step at least 1, so the tick loops end
  // even on an empty axis. A total of 800 gives raw 133.3, magnitude 100 and step 200.
  const double raw = std::max(1.0, static_cast<double>(total) / 6.0);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  // The factor 10 takes a raw value above 5 times the magnitude: a total of 40000 gives raw 6666.7
  // and step 10000.
  for (const double f : {1.0, 2.0, 5.0, 10.0}) {
    if (f * magnitude >= raw) return static_cast<long>(f * magnitude);
  }
  return static_cast<long>(10.0 * magnitude);
}

// "0", "500", "2.5 kb", "1.2 Mb": the unit follows the axis length.
std::string tick_label(long value, long total) {
  if (value == 0) return "0";
  char buf[48];
  // Choosing by total, not by value, gives the nonzero labels of an axis one unit: on an axis of
  // 1200000, 500000 reads "0.5 Mb".
  if (total >= 1000000) {
    std::snprintf(buf, sizeof buf, "%g Mb", static_cast<double>(value) / 1e6);
  } else if (total >= 1000) {
    std::snprintf(buf, sizeof buf, "%g kb", static_cast<double>(value) / 1e3);
  } else {
    std::snprintf(buf, sizeof buf, "%ld", value);
  }
  return buf;
}

// make_axis fills offsets and total but leaves pixels at 0, so pixels must be set before scale()
// is of use. An empty axis has scale 0 instead of a division by zero.
struct Axis {
  std::vector<long> offsets;  // start of each sequence along the axis
  long total = 0;
  double pixels = 0;
  double scale() const { return total > 0 ? pixels / static_cast<double>(total) : 0.0; }
};

// Offsets are running sums in input order: sizes 100 and 50 give offsets 0 and 100 and total 150.
// A negative size counts as 0, so offsets never decrease.
Axis make_axis(const std::vector<DotplotSequence>& sequences) {
  Axis a;
  for (const DotplotSequence& s : sequences) {
    a.offsets.push_back(a.total);
    a.total += std::max(s.size, 0L);
  }
  return a;
}

// The sequences whose separator (the line before them) is drawn: those
// where the sequence before or the one after is kMinSeparatorGap pixels
// wide or more. Every sequence wide enough to be seen is framed; a run of
// sequences too narrow to tell apart gets no lines (instead of a grey
// band). `place` gives the pixel of an axis position.
template <class Place>
std::vector<size_t> separators(const Axis& a, const Place& place) {
  const auto wide = [&](size_t k) {
    const long end = k + 1 < a.offsets.size() ? a.offsets[k + 1] : a.total;
    return std::abs(place(end) - place(a.offsets[k])) >= kMinSeparatorGap;
  };
  std::vector<size_t> drawn;
  for (size_t k = 1; k < a.offsets.size(); ++k) {
    if (wide(k - 1) || wide(k)) drawn.push_back(k);
  }
  return drawn;
}

}  // namespace

void write_dotplot_svg(FILE* out, const DotplotInput& input) {
  Axis ax = make_axis(input.x);
  Axis ay = make_axis(input.y);
  const double longest = static_cast<double>(std::max({ax.total, ay.total, 1L}));
  ax.pixels = std::max(kMinSide, kPlotSide * static_cast<double>(ax.total) / longest);
  ay.pixels = std::max(kMinSide, kPlotSide * static_cast<double>(ay.total) / longest);
  long forward = 0;
  long reverse = 0;
  for (const DotplotSegment& s : input.segments) (s.reverse ? reverse : forward) += 1;

  // Legend: the count, then each colour's line and count, each item after
  // the one before it (fixed places while they fit).
  const std::string count_text =
      std::to_string(forward + reverse) + " alignment" + (forward + reverse == 1 ? "" : "s");
  const std::string forward_text = "forward (" + std::to_string(forward) + ")";
  const std::string reverse_text = "reverse (" + std::to_string(reverse) + ")";
  const double forward_line = std::max(kLeft + 110, kLeft + text_width(count_text, kCharWidth) + kLegendGap);
  const double forward_at = forward_line + 26;
  const double reverse_line = std::max(kLeft + 230, forward_at + text_width(forward_text, kCharWidth) + kLegendGap);
  const double reverse_at = reverse_line + 26;
  const double legend_width = reverse_at + text_width(reverse_text, kCharWidth) - kLeft;

  // Title: as wide as it is, up to the larger of the plot and kPlotSide.
  const auto title_of = [&](size_t room) {
    return "x: " + xml_escaped(fitted_tail(input.x_file, room)) + " (query), y: " +
           xml_escaped(fitted_tail(input.y_file, room)) + " (target)";
  };
  const double title_room = std::max(ax.pixels, kPlotSide);
  std::string title = title_of(std::max(input.x_file.size(), input.y_file.size()));
  for (size_t room = std::max(input.x_file.size(), input.y_file.size());
       room > 3 && text_width(title, kTitleCharWidth) > title_room;) {
    room = room > 8 ? room - room / 8 : room - 1;
    title = title_of(room);
  }
  const double text_room = std::max({ax.pixels, legend_width, text_width(title, kTitleCharWidth)});

  const double width = kLeft + text_room + kRight;
  const double height = kTop + ay.pixels + kBottom;
  const double bottom = kTop + ay.pixels;
  const auto X = [&](long pos) { return kLeft + static_cast<double>(pos) * ax.scale(); };
  const auto Y = [&](long pos) { return bottom - static_cast<double>(pos) * ay.scale(); };

  std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
               "font-family=\"sans-serif\" font-size=\"11\">\n",
               width, height, width, height);
  std::fprintf(out, "<title>vorn dot plot: %s against %s</title>\n", xml_escaped(input.x_file).c_str(),
               xml_escaped(input.y_file).c_str());
  std::fprintf(out, "<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);

  // Title and legend: files, counts, colours.
  std::fprintf(out, "<text x=\"%.0f\" y=\"20\" font-size=\"13\">%s</text>\n", kLeft, title.c_str());
  std::fprintf(out,
               "<text x=\"%.0f\" y=\"40\">%s</text>\n"
               "<line x1=\"%.0f\" y1=\"36\" x2=\"%.0f\" y2=\"36\" stroke=\"%s\" stroke-width=\"3\"/>"
               "<text x=\"%.0f\" y=\"40\">%s</text>\n"
               "<line x1=\"%.0f\" y1=\"36\" x2=\"%.0f\" y2=\"36\" stroke=\"%s\" stroke-width=\"3\"/>"
               "<text x=\"%.0f\" y=\"40\">%s</text>\n",
               kLeft, count_text.c_str(), forward_line, forward_line + 20, kForwardColour, forward_at,
               forward_text.c_str(), reverse_line, reverse_line + 20, kReverseColour, reverse_at, reverse_text.c_str());

  // Frame, separators between sequences, names where they fit.
  std::fprintf(out,
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#444\" "
               "stroke-width=\"1\"/>\n",
               kLeft, kTop, ax.pixels, ay.pixels);
  std::fprintf(out, "<g stroke=\"#bbb\" stroke-width=\"0.5\">\n");
  for (const size_t k : separators(ax, X)) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", X(ax.offsets[k]), kTop,
                 X(ax.offsets[k]), bottom);
  }
  for (const size_t k : separators(ay, Y)) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, Y(ay.offsets[k]),
                 kLeft + ax.pixels, Y(ay.offsets[k]));
  }
  std::fprintf(out, "</g>\n<g fill=\"#222\">\n");
  for (size_t k = 0; k < input.x.size(); ++k) {
    const double from = X(ax.offsets[k]);
    const double to = X(ax.offsets[k] + input.x[k].size);
    const std::string name = fitted(input.x[k].name, to - from - 4);
    if (name.empty()) continue;
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", (from + to) / 2, bottom + 40,
                 xml_escaped(name).c_str());
  }
  for (size_t k = 0; k < input.y.size(); ++k) {
    const double from = Y(ay.offsets[k]);
    const double to = Y(ay.offsets[k] + input.y[k].size);
    const std::string name = fitted(input.y[k].name, from - to - 4);
    if (name.empty()) continue;
    const double cy = (from + to) / 2;
    std::fprintf(out, "<text x=\"20\" y=\"%.1f\" text-anchor=\"middle\" transform=\"rotate(-90 20 %.1f)\">%s</text>\n",
                 cy, cy, xml_escaped(name).c_str());
  }
  std::fprintf(out, "</g>\n");

  // Ticks along the axes (letters from the start of the axis).
  std::fprintf(out, "<g stroke=\"#444\" stroke-width=\"1\">\n");
  const long xstep = tick_step(ax.total);
  const long ystep = tick_step(ay.total);
  for (long v = 0; v <= ax.total; v += xstep) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", X(v), bottom, X(v), bottom + 5);
  }
  for (long v = 0; v <= ay.total; v += ystep) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft - 5, Y(v), kLeft, Y(v));
  }
  std::fprintf(out, "</g>\n<g fill=\"#222\">\n");
  for (long v = 0; v <= ax.total; v += xstep) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", X(v), bottom + 18,
                 tick_label(v, ax.total).c_str());
  }
  for (long v = 0; v <= ay.total; v += ystep) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 8, Y(v) + 4,
                 tick_label(v, ay.total).c_str());
  }
  std::fprintf(out, "</g>\n");

  // The segments: one path per colour. A fixed width in pixels keeps them
  // visible at any count; round caps show a very short one as a dot.
  for (const bool rev : {false, true}) {
    std::fprintf(out, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" stroke-linecap=\"round\" d=\"",
                 rev ? kReverseColour : kForwardColour);
    for (const DotplotSegment& s : input.segments) {
      if (s.reverse != rev || s.x_sequence >= ax.offsets.size() || s.y_sequence >= ay.offsets.size()) continue;
      const long x0 = ax.offsets[s.x_sequence];
      const long y0 = ay.offsets[s.y_sequence];
      std::fprintf(out, "M%.1f %.1fL%.1f %.1f", X(x0 + s.x1), Y(y0 + s.y1), X(x0 + s.x2), Y(y0 + s.y2));
    }
    std::fprintf(out, "\"/>\n");
  }
  std::fprintf(out, "</svg>\n");
}

namespace {

// True when both streams write to one regular file (-o and --dotplot
// naming the same file would interleave the two outputs).
bool same_file(FILE* a, FILE* b) {
  struct stat sa {};
  struct stat sb {};
  // A stream whose status cannot be read counts as different, so the run goes on.
  if (fstat(fileno(a), &sa) != 0 || fstat(fileno(b), &sb) != 0) return false;
  // Device and inode identify a file whatever path or link names it. Only regular files count, so
  // both outputs may go to /dev/null or a terminal.
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when the picture's file may go with a failed run: a regular file
// still under its name (not a link, nor a file put there since) that is
// not the results file too.
bool removable_plot(FILE* plot, const std::string& name, FILE* results) {
  struct stat open_file {};
  struct stat named {};
  if (fstat(fileno(plot), &open_file) != 0 || lstat(name.c_str(), &named) != 0) return false;
  return S_ISREG(open_file.st_mode) && S_ISREG(named.st_mode) && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino && (results == nullptr || !same_file(plot, results));
}

}  // namespace

void write_dotplot(const RunConfig& cfg, const RunData& data, const MA* head, FILE* out, FILE* results) {
  const Settings& opt = cfg.opt;
  if (same_file(out, results)) {
    std::fprintf(stderr, "* Error : the dot plot \"%s\" and the results are the same file \n",
                 opt.dotplot_name.c_str());
    vorn_exit(kExitFailure);
  }
  const Data& query = data.query;
  const Data& target = data.target;
  DotplotInput input;
  input.x_file = opt.file_name[0];
  input.y_file = opt.nb_files == 2 ? opt.file_name[1] : opt.file_name[0];
  // The x axis holds the query chunks searched: the selected one, or all.
  const int32_t first = opt.selected_chunk > 0 ? opt.selected_chunk - 1 : 0;
  const int32_t end = opt.selected_chunk > 0 ? std::min(opt.selected_chunk, query.nbchunks) : query.nbchunks;
  const std::vector<std::string> query_names = unique_output_names(query);
  const std::vector<std::string> target_names = unique_output_names(target);
  for (int32_t k = first; k < end; ++k) {
    input.x.push_back(
        {query_names[static_cast<size_t>(k)], static_cast<long>(query.chunksize[static_cast<size_t>(k)])});
  }
  for (int32_t k = 0; k < target.nbchunks; ++k) {
    input.y.push_back(
        {target_names[static_cast<size_t>(k)], static_cast<long>(target.chunksize[static_cast<size_t>(k)])});
  }
  int64_t count = 0;
  for (const MA* ma = head; ma != nullptr && count < opt.max_alignments; ma = ma->next, ++count) {
    if (ma->query_chunk < first || ma->query_chunk >= end) continue;
    const long n = query.chunksize[static_cast<size_t>(ma->query_chunk)];
    DotplotSegment s;
    s.x_sequence = static_cast<size_t>(ma->query_chunk - first);
    s.y_sequence = static_cast<size_t>(ma->subject_chunk);
    s.reverse = ma->reverse != 0;
    // Forward query interval; a reverse record runs down the target.
    s.x1 = ma->reverse ? n - ma->query_end : ma->query_start;
    s.x2 = ma->reverse ? n - ma->query_start : ma->query_end;
    s.y1 = ma->reverse ? ma->subject_end : ma->subject_start;
    s.y2 = ma->reverse ? ma->subject_start : ma->subject_end;
    input.segments.push_back(s);
  }
  const bool removable = removable_plot(out, opt.dotplot_name, results);
  write_dotplot_svg(out, input);
  int failed = std::fflush(out) != 0 || std::ferror(out);
  int err = errno;
  if (std::fclose(out) != 0 && !failed) {
    failed = 1;
    err = errno;
  }
  if (failed) {
    // A picture cut short is no picture: it goes rather than be taken for whole.
    if (removable) std::remove(opt.dotplot_name.c_str());
    std::fprintf(stderr, "* Error : cannot write the dot plot to \"%s\" : %s \n", opt.dotplot_name.c_str(),
                 err != 0 ? std::strerror(err) : "write error");
    vorn_exit(kExitFailure);
  }
}

void abandon_unfinished_dotplot(FILE*& plot, const std::string& name, FILE* results) {
  if (plot == nullptr) return;
  const bool removable = removable_plot(plot, name, results);
  std::fclose(plot);
  plot = nullptr;
  if (removable) std::remove(name.c_str());
}

}  // namespace vorn

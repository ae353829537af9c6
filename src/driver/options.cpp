// Command-line options: every option is recognised by its exact short or long
// form, its value is always the next argument (even one that starts with '-'),
// and it is applied at once, so a later option overrides an earlier one.
// Errors print "** ERROR:\n  " + message + "\n", the usage text, and exit 1.
#include "driver/options.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common.h"
#include "core/paths.h"
#include "core/progress.h"
#include "output/formats.h"
#include "output/partial_file.h"
#include "driver/parts.h"
#include "driver/presets.h"
#include "seed/frequent_codes.h"
#include "seed/minimizers.h"
#include "seed/motif.h"
#include "stats/scoring.h"

namespace vorn {

namespace {

// Ties the rows of kOptions to the cases of parse_option. The values are used by name only, so
// their order carries no meaning. A new option needs an enumerator, a row, a case and its lines in
// the usage text.
enum class Opt {
  Help, Display, Reverse, Lowercase, Sort, Output, Tandems, NbO, Nbs, Matrix, Costs, Gaps, Xdrop,
  Expectation, Lambda, Windows, Window, Pattern, HitCriterion, Entropy, Trim, Version, Mutations, Alpha, Indels,
  Format, Eqx, Columns, Dotplot, SoftClip, Cs,
  Part, Partial,
  Names, Preset,
  Threads,
  Quiet, Progress,
  BatchLetters,
  RepeatLimit,
  BatchMemory,
  Minimizers
};

// One row of the option table. An option without a short form repeats its long form in both
// columns, so find_option can compare both without a null test.
struct OptionForm {
  const char* short_form;
  const char* long_form;
  Opt id;
  // Decides whether the next argument belongs to the option. parse_option and
  // refuse_outputs_naming_inputs both step over values by it, so the two walks agree on which
  // arguments are files.
  bool takes_value;
};

// Tried in this order; the first exact match wins.
constexpr OptionForm kOptions[] = {
    {"-h", "--help", Opt::Help, false},
    {"-d", "--display", Opt::Display, true},
    {"-r", "--reverse", Opt::Reverse, true},
    {"-l", "--lowercase", Opt::Lowercase, false},
    {"-s", "--sort", Opt::Sort, true},
    {"-o", "--output", Opt::Output, true},
    {"-T", "--Tandems", Opt::Tandems, true},
    {"-O", "--nbO", Opt::NbO, true},
    {"-S", "--nbs", Opt::Nbs, true},
    {"-M", "--Matrix", Opt::Matrix, true},
    {"-C", "--Costs", Opt::Costs, true},
    {"-G", "--Gaps", Opt::Gaps, true},
    {"-X", "--Xdrop", Opt::Xdrop, true},
    {"-E", "--Expectation", Opt::Expectation, true},
    {"-L", "--Lambda", Opt::Lambda, true},
    {"-W", "--Windows", Opt::Windows, true},
    {"-w", "--window", Opt::Window, true},
    {"-p", "--pattern", Opt::Pattern, true},
    {"-c", "--hitcriterion", Opt::HitCriterion, true},
    {"-e", "--entropy", Opt::Entropy, true},
    {"-t", "--trim", Opt::Trim, true},
    {"-v", "--version", Opt::Version, false},
    {"-m", "--mutations", Opt::Mutations, true},
    {"-a", "--alpha", Opt::Alpha, true},
    {"-i", "--indels", Opt::Indels, true},
    {"-f", "--format", Opt::Format, true},
    {"--eqx", "--eqx", Opt::Eqx, false},
    {"--columns", "--columns", Opt::Columns, true},
    {"--dotplot", "--dotplot", Opt::Dotplot, true},
    {"-Y", "--soft-clip", Opt::SoftClip, false},
    {"--cs", "--cs", Opt::Cs, false},
    {"--part", "--part", Opt::Part, true},
    {"--partial", "--partial", Opt::Partial, true},
    {"-n", "--names", Opt::Names, true},
    {"-P", "--preset", Opt::Preset, true},
    {"-j", "--threads", Opt::Threads, true},
    {"-q", "--quiet", Opt::Quiet, false},
    {"--progress", "--progress", Opt::Progress, false},
    {"-B", "--batch-letters", Opt::BatchLetters, true},
    {"-F", "--repeat-limit", Opt::RepeatLimit, true},
    {"--batch-memory", "--batch-memory", Opt::BatchMemory, true},
    {"--minimizers", "--minimizers", Opt::Minimizers, true},
};

// Compares whole words, so an abbreviation such as "--out" does not find "--output". The result
// points into the constant table and stays valid for the whole run; nullptr means that the name is
// unknown.
const OptionForm* find_option(std::string_view name) {
  for (const OptionForm& o : kOptions) {
    if (name == o.short_form || name == o.long_form) return &o;
  }
  return nullptr;
}

// One option argument: the form it names and, for "--name=value", the
// value attached after the first '=' (GNU style; a short form never takes
// an attached value, so "-X30" and "-X=30" stay invalid arguments).
struct OptionWord {
  std::string name;                // the argument, or its part before the '='
  // Points into the argument itself, so it lives as long as argv. An empty value, as in
  // "--names=", is a non-null pointer to an empty string and still counts as given.
  const char* attached = nullptr;  // the text after the '=', else nullptr
};

// Splits at the first '=' only: "--output=a=b" gives the name "--output" and the value "a=b". The
// whole argument becomes the name when there is no '=' or when it starts with a single dash.
OptionWord split_option(const char* arg) {
  if (arg[0] == '-' && arg[1] == '-') {
    if (const char* eq = std::strchr(arg + 2, '=')) return {std::string(arg, eq), eq + 1};
  }
  return {arg, nullptr};
}

// Walks the arguments from `first`: `option(i)` for an option (it leaves i
// at the last argument it consumed), `file(argument)` for any other one. A
// lone "-" is a file (standard input); "--" ends the options, so that every
// later argument is a file even when it starts with '-'.
template <class Option, class File>
void walk_arguments(int argc, char** argv, int first, Option option, File file) {
  bool options_ended = false;
  for (int i = first; i < argc; ++i) {
    const char* arg = argv[i];
    // An empty argument also lands here, because its first character is not '-'. With "-o out
    // a.fa", the option handler moves i onto "out" and the loop goes on with "a.fa".
    if (options_ended || arg[0] != '-' || arg[1] == '\0') {
      file(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      // The "--" itself is consumed and is passed to neither callback.
      options_ended = true;
    } else {
      option(i);
    }
  }
}

// The scoring presets of -M: match, transversion, transition, other, gap
// open, gap extend.
struct Preset {
  int32_t match, transversion, transition, other, gap_open, gap_extend;
};
// Indexed directly by the -M value, which parse_option holds to 0..4. The order of the columns
// matches the order of the -C costs, with transversion before transition.
constexpr Preset kPresets[5] = {
    {1, -3, -2, -3, -8, -2},
    {2, -3, -2, -3, -12, -4},
    {3, -3, -2, -3, -16, -4},
    {5, -4, -3, -4, -16, -4},
    {5, -4, -2, -4, -16, -4},
};

constexpr int32_t kInt32Max = 2147483647;

// A memory size: a whole number of bytes, or of KiB, MiB, GiB or TiB with
// the suffix K, M, G or T (either case; "2G", "512m"), from 1 MiB to 1 TiB.
int64_t read_size(const RunConfig& cfg, const char* opt, const char* value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a failure.
  errno = 0;
  const long long n = std::strtoll(value, &end, 10);
  int shift = 0;
  // A suffix is accepted only as a single last character: "2G" takes this branch, while "2GB"
  // falls to the next one and is refused. A plain number leaves shift at 0.
  if (end != value && *end != '\0' && end[1] == '\0') {
    switch (*end) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      case 't': case 'T': shift = 40; break;
      default: shift = -1;
    }
  } else if (end == value || *end != '\0') {
    shift = -1;
  }
  constexpr int64_t kMin = int64_t{1} << 20;
  constexpr int64_t kMax = int64_t{1} << 40;
  // The order of the tests matters: a negative shift is caught before it is used, and n is
  // compared with the shifted-down maximum before it is shifted up, so the last product cannot
  // overflow. For "2G", 2 is within 1024 and gives 2147483648 bytes; a bare "512" stays below the
  // 1 MiB minimum and is refused.
  if (shift < 0 || errno != 0 || n < 1 || n > (kMax >> shift) || (int64_t{n} << shift) < kMin) {
    command_line_error(cfg, {"\"", opt, "\" is followed by \"", value,
                        "\" instead of a memory size from 1M to 1T (bytes, or a number with K, M, G or T)"});
  }
  return int64_t{n} << shift;
}
// Bounds both gap costs of -G, on either side of zero.
constexpr int32_t kGapLimit = 100000;
// Substitution scores given with -C are held to +-1000000: wide enough for
// every matrix the statistics accept (and to reach their own limit), small
// enough that sign conversion is always defined and a realistic alignment
// score stays far from the 32-bit limits.
constexpr int32_t kCostLimit = 1000000;
// Seed codes must stay below 2^31 and the key list needs 3 x 2^weight cells.
constexpr int32_t kMaxSeedWeight = 30;

// Sign conversion of the costs (their range keeps -x defined).
int32_t negative_abs(int32_t x) { return x > 0 ? -x : x; }
int32_t positive_abs(int32_t x) { return x < 0 ? -x : x; }

bool in_range(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

// Base-10 integer with leading blanks and sign; stops at the first
// non-digit; no digits gives 0. `overflow` is set when the value does not
// fit a 32-bit integer.
long convert_integer(const char* text, bool& overflow) {
  // Cleared so that the ERANGE test below sees only this conversion.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Both tests are needed: where long has 64 bits, a value such as 3000000000 converts without an
  // error and only the comparison catches it; where long has 32 bits, only errno does.
  overflow = errno == ERANGE || v < INT32_MIN || v > INT32_MAX;
  return v;
}

// Reads an integer option held to lo..hi, both ends allowed. The value is converted first and
// compared second, so a number too large for 32 bits gets its own message, and the final cast
// cannot lose digits.
int32_t read_integer(const RunConfig& cfg, const char* opt, const char* value, long lo, long hi) {
  bool overflow = false;
  const long v = convert_integer(value, overflow);
  if (overflow)
    command_line_error(cfg, {"\"", opt, "\" is not followed by an integer or by an integer outside the range"});
  if (v < lo || v > hi) command_line_error(cfg, {"\"", opt, "\" is followed by an integer outside the range"});
  return static_cast<int32_t>(v);
}

double read_real(const RunConfig& cfg, const char* opt, const char* value, double lo, double hi) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(value, &end);
  // ERANGE covers both ends: a number too large for a double and one too close to zero to be
  // represented normally.
  if (errno == ERANGE) command_line_error(cfg, {"\"", opt, "\" is not followed by a double"});
  // strtod also accepts "nan" and "inf". The first fails every comparison and the second passes
  // any finite upper bound, so both are refused here.
  if (!in_range(v, lo, hi)) command_line_error(cfg, {"\"", opt, "\" is followed by a double outside the range"});
  return v;
}

// "<long>,<long>" read the way "%ld,%ld" reads it: blanks and a sign before
// each number, the comma right after the first one, anything after the
// second number ignored. Too large values saturate (and are then out of
// any range accepted here).
bool scan_integer_pair(const char* text, long& a, long& b) {
  char* end = nullptr;
  a = std::strtol(text, &end, 10);
  // When no number is found, strtol leaves end at the start of the text. A blank before the comma
  // is refused too: "5 ,3" stops at the blank.
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  b = std::strtol(second, &end, 10);
  // False when nothing numeric follows the comma, as in "5,"; b is then 0 and must not be used.
  return end != second;
}

// "<double>,<double>" read the way "%lf,%lf" reads it.
bool scan_real_pair(const char* text, double& a, double& b) {
  char* end = nullptr;
  a = std::strtod(text, &end);
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  b = std::strtod(second, &end);
  return end != second;
}

// Reads two integers that share one range. Both are checked before either output is written, so
// callers can pass fields of cfg directly, as -W does.
void read_integer_pair(const RunConfig& cfg, const char* opt, const char* value, long lo, long hi, int32_t& first,
                       int32_t& second) {
  long a = 0;
  long b = 0;
  if (!scan_integer_pair(value, a, b)) command_line_error(cfg, {"\"", opt, "\" is not followed by an <int>,<int>"});
  if (a < lo || a > hi || b < lo || b > hi) {
    command_line_error(cfg, {"\"", opt, "\" is followed by integers  outside the range"});
  }
  first = static_cast<int32_t>(a);
  second = static_cast<int32_t>(b);
}

// Replaces the whole scoring with row `preset` of kPresets, gap costs included, so a -G typed
// before -M is overridden while one typed after it holds. The caller must have checked the index.
void apply_preset(RunConfig& cfg, int32_t preset) {
  // Runs while cfg.opt still holds the scoring about to be replaced; read_costs keeps the same
  // order.
  fold_replaced_matrix(cfg.opt);
  const Preset& p = kPresets[preset];
  cfg.opt.matrix_preset = preset;
  cfg.opt.match = p.match;
  cfg.opt.transversion = p.transversion;
  cfg.opt.transition = p.transition;
  cfg.opt.other = p.other;
  cfg.opt.gap_open = p.gap_open;
  cfg.opt.gap_extend = p.gap_extend;
  // Switches off the 16-cell matrix that an earlier -C may have set.
  cfg.opt.full_matrix = 0;
}

// -C: one to four costs (match, mismatch, transition, other) or the 16 cells
// of the A C G T matrix in row-major order.
void read_costs(RunConfig& cfg, const char* opt, const char* value) {
  fold_replaced_matrix(cfg.opt);
  int32_t v[16] = {};
  // The order in which -C lists its costs: the second value is the transversion and the third the
  // transition.
  int32_t* const costs[4] = {&cfg.opt.match, &cfg.opt.transversion, &cfg.opt.transition, &cfg.opt.other};
  int n = 0;
  const std::string arg = value;
  size_t pos = 0;
  for (;;) {
    // Tested before the piece is stored, so a seventeenth value is refused instead of being
    // written past the end of v.
    if (n == 16) command_line_error(cfg, {" -\"", opt, "\" has too many arguments"});
    const size_t comma = arg.find(',', pos);
    // An empty piece converts to 0, so "5,,-3" reads as 5, 0 and -3.
    const std::string piece = arg.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    bool overflow = false;
    const long x = convert_integer(piece.c_str(), overflow);
    if (overflow) command_line_error(cfg, {"\"", opt, "\" is not followed by a list of integers"});
    if (x < -kCostLimit || x > kCostLimit)
      command_line_error(cfg, {"\"", opt, "\" is followed by integers  outside the range"});
    v[n] = static_cast<int32_t>(x);
    // The first four values go into the separate costs as they are read, even when the list turns
    // out to be a full matrix; cells 0 to 3 are then in both places.
    if (n < 4) *costs[n] = v[n];
    ++n;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // A full matrix is taken as typed: it returns before the sign conversions and the filling in of
  // missing costs.
  if (n == 16) {
    std::copy(v, v + 16, cfg.opt.matrix_values);
    cfg.opt.full_matrix = 1;
    return;
  }
  // What is left here is a list of 5 to 15 values, which is neither a short list nor a matrix.
  if (n > 4) command_line_error(cfg, {" -\"", opt, "\" has an incorrect number of arguments"});

  // The signs are settled before missing costs are derived from the match score. With "-C -5" the
  // match becomes 5 first, and the mismatches are then set to -5.
  if (cfg.opt.match < 0) {
    warning("* Warning : \"match costs are converted into positive value\"");
    cfg.opt.match = positive_abs(cfg.opt.match);
  }
  // One positive cost triggers the warning for the group, but negative_abs leaves those already
  // negative as they are: -4, 3, -4 becomes -4, -3, -4.
  if (cfg.opt.transversion > 0 || cfg.opt.transition > 0 || cfg.opt.other > 0) {
    warning("* Warning : \"mismatch costs (transition/transversion/other) are converted into negative values\"");
    cfg.opt.transversion = negative_abs(cfg.opt.transversion);
    cfg.opt.transition = negative_abs(cfg.opt.transition);
    cfg.opt.other = negative_abs(cfg.opt.other);
  }
  cfg.opt.full_matrix = 0;
  // Fills in the costs that were not given: "5" gives -5 for all three mismatches, "5,-4" gives -4
  // for all three, and "5,-4,-3" keeps -3 for transitions and sets other to -4. Four values need
  // nothing more.
  switch (n) {
    case 1:
      cfg.opt.transversion = cfg.opt.transition = cfg.opt.other = -cfg.opt.match;
      break;
    case 2:
      cfg.opt.transition = cfg.opt.other = cfg.opt.transversion;
      break;
    case 3:
      cfg.opt.other = cfg.opt.transversion;
      break;
    default:
      break;
  }
}

// -p: comma-separated seeds (empty pieces are seeds too), at most 32.
void read_patterns(RunConfig& cfg, const char* opt, const char* value) {
  const std::string arg = value;
  // The test is on the whole argument, so a list passes as soon as one of its seeds has a '#' or
  // an '@'.
  if (arg.find_first_of("#@") == std::string::npos) {
    command_line_error(cfg, {" pattern \"", value, "\"  doesn't have any \"#\" or \"@\" symbol"});
  }
  // A new seed table keeps how the windows are sampled (--minimizers).
  const int32_t minimizer_window = cfg.tab.motif.minimizer_window;
  // Starts from an empty table, so a later -p replaces the earlier seeds instead of adding to
  // them.
  cfg.tab.motif = MotifTable{};
  cfg.tab.motif.minimizer_window = minimizer_window;
  size_t pos = 0;
  for (;;) {
    // Tested before the piece is stored, which keeps count within the pattern array.
    if (cfg.tab.motif.count == kMaxMotifs) command_line_error(cfg, {" pattern \"", opt, "\" has too many seeds"});
    const size_t comma = arg.find(',', pos);
    cfg.tab.motif.pattern[cfg.tab.motif.count++] =
        arg.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // The weights checked below are read from the table returned here, so this call has to come
  // before the loop.
  cfg.tab.motif = normalised_motifs(cfg.tab.motif);
  for (int32_t s = 0; s < cfg.tab.motif.count; ++s) {
    if (cfg.tab.motif.weight[s] > kMaxSeedWeight) {
      command_line_error(cfg, {" pattern \"", value, "\" has a seed heavier than 30 bits"});
    }
  }
}

// Sets the stream that results are written to. A stream opened by an earlier -o is closed, but
// stdout and stderr never are, since the process still uses them.
void open_output(RunConfig& cfg, const char* value) {
  if (std::strcmp(value, "-") == 0) {
    // "-o -": the results go to standard output, as without -o.
    if (cfg.io.output != nullptr && cfg.io.output != stdout && cfg.io.output != stderr) {
      std::fclose(cfg.io.output);
    }
    cfg.io.output = stdout;
    cfg.opt.output_name.clear();
    return;
  }
  // Mode "w" empties an existing file at once, during parsing. Any check that the file is not also
  // an input has to be made before this point.
  FILE* f = std::fopen(value, "w");
  if (f == nullptr) command_line_error(cfg, {"Can't create file \"", value, "\""});
  // The old stream is closed only after the new file has been opened, so cfg.io.output never
  // refers to a closed file when the error above is raised.
  if (cfg.io.output != nullptr && cfg.io.output != stdout && cfg.io.output != stderr) {
    std::fclose(cfg.io.output);
  }
  cfg.io.output = f;
  cfg.opt.output_name = value;
}

// --dotplot: the picture's file is created at once, like -o's.
void open_dotplot(RunConfig& cfg, const char* value) {
  // There is no special case for "-" as in open_output: here it is an ordinary file name.
  FILE* f = std::fopen(value, "w");
  if (f == nullptr) command_line_error(cfg, {"Can't create file \"", value, "\""});
  if (cfg.io.dotplot != nullptr) std::fclose(cfg.io.dotplot);
  cfg.io.dotplot = f;
  cfg.opt.dotplot_name = value;
}

// The command line as one string (arguments joined by blanks).
std::string joined_command_line(int argc, char** argv) {
  // Arguments are joined without quoting, so one that contains blanks cannot be told from several
  // in the result.
  std::string s;
  for (int j = 0; j < argc; ++j) {
    if (j > 0) s += ' ';
    s += argv[j];
  }
  return s;
}

// --preset: the preset's options are parsed in order, as if they stood on the
// command line in place of "--preset NAME".
void apply_option_preset(RunConfig& cfg, const char* opt, const char* value) {
  const OptionPreset* preset = find_option_preset(value);
  if (preset == nullptr) {
    command_line_error(cfg, {"\"", opt, "\" is followed by an unknown preset \"", value, "\" (known presets: ",
                        option_preset_names(), ")"});
  }
  // The words are copied because parse_option takes char** and the preset's own strings are not to
  // be handed out as writable. args keeps pointers into these copies, so the vector must not grow
  // once args is filled.
  std::vector<std::string> words(preset->options.begin(), preset->options.end());
  // Slot 0 takes the place that the program name has in argv, so the options start at index 1.
  std::vector<char*> args = {nullptr};
  for (std::string& w : words) args.push_back(w.data());
  const int count = static_cast<int>(args.size());
  // parse_option moves j over each value it uses. No PartsRun is passed on, so a part option
  // inside a preset would not reach the caller's record.
  for (int j = 1; j < count; ++j) parse_option(cfg, count, args.data(), j);
}

// Largest -j value: far above any core count, low enough that a typo
// cannot ask for millions of threads.
constexpr int32_t kMaxThreads = 1024;

const char* kSeparator = "                                                                               \n";

}  // namespace

// Applies the options from argument `first` on and passes each remaining argument to `file`, in
// the order typed. Options take effect during the walk, so when `file` is called, cfg reflects
// only the options that stand before that argument.
void parse_command_line(RunConfig& cfg, PartsRun& parts, int argc, char** argv, int first,
                        const std::function<void(const char*)>& file) {
  walk_arguments(argc, argv, first, [&](int& i) { parse_option(cfg, argc, argv, i, &parts); }, file);
}

// Applies the option at argv[i] to cfg. When the value is a separate argument, i is left on that
// value, so the caller's loop goes on after it. `parts` may be null, as it is for the words of a
// preset; the options for parts then leave no trace.
void parse_option(RunConfig& cfg, int argc, char** argv, int& i, PartsRun* parts) {
  const OptionWord word = split_option(argv[i]);
  const OptionForm* o = find_option(word.name);
  if (o == nullptr) command_line_error(cfg, {"\"", argv[i], "\" is not a valid argument"});
  // Messages name the option as typed, without an attached value.
  const char* opt = word.name.c_str();

  const char* value = nullptr;
  if (word.attached != nullptr) {
    // Without this test a flag such as "--eqx=0" would silently switch the option on.
    if (!o->takes_value) command_line_error(cfg, {"\"", opt, "\" takes no value (\"", argv[i], "\")"});
    value = word.attached;
  } else if (o->takes_value) {
    // The value has to be inside argv. The -o and -p options have messages of their own; the rest
    // share the last one.
    if (i + 1 >= argc) {
      if (o->id == Opt::Output) command_line_error(cfg, {"\"", opt, "\" found without filename"});
      if (o->id == Opt::Pattern) command_line_error(cfg, {"\"", opt, "\" found without motif"});
      command_line_error(cfg, {"\"", opt, "\" found without argument"});
    }
    // From here on value is non-null for every option that takes one, which the cases below rely
    // on.
    value = argv[++i];
  }

  switch (o->id) {
    case Opt::Help:
      usage_and_exit(cfg, 0);
    case Opt::Version:
      std::fputs("version " VORN_VERSION "\n", stderr);
      vorn_exit(0);
    case Opt::Display:
      cfg.opt.display_mode = read_integer(cfg, opt, value, 0, 5);
      // Clears the format set by an earlier -f, which is how the last of -d and -f wins.
      cfg.opt.output_format = kFormatNone;
      break;
    case Opt::Reverse:
      cfg.opt.strand_mode = read_integer(cfg, opt, value, 0, 2);
      break;
    case Opt::Lowercase:
      cfg.opt.mask_lowercase = 1;
      break;
    case Opt::Sort: {
      const int32_t code = read_integer(cfg, opt, value, 0, 89);
      // The two digits are separate settings: 45 gives chunk mode 4 and criterion 5. The range
      // check allows up to 89, so codes ending in 9 have to be refused separately below.
      const int32_t tens = code / 10;
      const int32_t units = code - 10 * tens;
      if (units == 9) command_line_error(cfg, {"\"", opt, "\" is followed by integers outside the range"});
      cfg.opt.sort_code = code;
      cfg.opt.sort_criterion = units;
      cfg.opt.sort_chunk_mode = tens;
      break;
    }
    case Opt::Output:
      open_output(cfg, value);
      break;
    case Opt::Tandems:
      cfg.opt.tandem_distance = read_integer(cfg, opt, value, 0, kInt32Max);
      break;
    case Opt::NbO:
      cfg.opt.max_alignments = read_integer(cfg, opt, value, 1, kInt32Max);
      break;
    case Opt::Nbs:
      cfg.opt.selected_chunk = read_integer(cfg, opt, value, 0, kInt32Max);
      break;
    case Opt::Matrix:
      apply_preset(cfg, read_integer(cfg, opt, value, 0, 4));
      break;
    case Opt::Costs:
      read_costs(cfg, opt, value);
      break;
    case Opt::Gaps: {
      int32_t open = 0;
      int32_t extend = 0;
      read_integer_pair(cfg, opt, value, -kGapLimit, kGapLimit, open, extend);
      // One positive value is enough for the warning, and negative_abs then leaves a negative
      // partner alone: both "16,4" and "-16,4" end as -16 and -4.
      if (open > 0 || extend > 0) {
        warning("* Warning : \"gaps costs are converted into negative values\"");
        open = negative_abs(open);
        extend = negative_abs(extend);
      }
      cfg.opt.gap_open = open;
      cfg.opt.gap_extend = extend;
      break;
    }
    case Opt::Xdrop:
      cfg.opt.xdrop = read_integer(cfg, opt, value, 0, 100);
      break;
    case Opt::Expectation:
      cfg.opt.evalue = read_real(cfg, opt, value, 1e-100, 1e10);
      break;
    case Opt::Lambda: {
      double lambda = 0;
      double k = 0;
      if (!scan_real_pair(value, lambda, k))
        command_line_error(cfg, {"\"", opt, "\" is not followed by an <real>,<real>"});
      // The lower bound above zero refuses zero and negative parameters. Both values are checked
      // before either is stored, so the pair is replaced as a whole.
      if (!in_range(lambda, 1e-9, 1e9) || !in_range(k, 1e-9, 1e9)) {
        command_line_error(cfg, {"\"", opt, "\" is followed by integers outside the range"});
      }
      cfg.opt.lambda = lambda;
      cfg.opt.K = k;
      break;
    }
    case Opt::Windows:
      read_integer_pair(cfg, opt, value, 0, kInt32Max, cfg.opt.window_min, cfg.opt.window_max);
      break;
    case Opt::Window:
      cfg.opt.window_coef = read_real(cfg, opt, value, 0, 1e16);
      break;
    case Opt::Pattern:
      read_patterns(cfg, opt, value);
      break;
    case Opt::HitCriterion:
      cfg.opt.hit_criterion = read_integer(cfg, opt, value, 1, 2);
      break;
    case Opt::Entropy:
      cfg.opt.min_entropy = read_real(cfg, opt, value, 0, 6);
      break;
    case Opt::Trim:
      cfg.opt.trim = read_real(cfg, opt, value, 0, 1e100);
      break;
    case Opt::Mutations:
      cfg.opt.mutation_pct = read_integer(cfg, opt, value, 0, 99);
      break;
    case Opt::Alpha:
      cfg.opt.alpha_pct = read_integer(cfg, opt, value, 1, 99);
      break;
    case Opt::Indels:
      cfg.opt.indel_pct = read_integer(cfg, opt, value, 0, 100);
      break;
    case Opt::Format: {
      const OutputFormat f = format_of_name(value);
      if (f == kFormatNone) {
        command_line_error(cfg, {"\"", opt, "\" is followed by an unknown format \"", value,
                            "\" (paf, maf, sam, bed, blast6 or blast7)"});
      }
      cfg.opt.output_format = f;
      // Recorded only when -f is given, from the arguments this call received, including those
      // after the option.
      cfg.opt.command_line = joined_command_line(argc, argv);
      break;
    }
    case Opt::Eqx:
      cfg.opt.eqx = 1;
      break;
    case Opt::Columns: {
      // An empty result means that every column is known; otherwise it is the name to report.
      const std::string bad = check_blast_columns(value);
      if (!bad.empty()) command_line_error(cfg, {"\"", opt, "\" names an unknown column \"", bad, "\""});
      cfg.opt.blast_columns = value;
      break;
    }
    case Opt::Dotplot:
      open_dotplot(cfg, value);
      break;
    case Opt::SoftClip:
      cfg.opt.soft_clip = 1;
      break;
    case Opt::Cs:
      cfg.opt.cs = 1;
      break;
    case Opt::Part: {
      // Without a record from the caller, the value still goes through read_part_option, but into
      // a local that is dropped at the end of the case.
      PartsRun dropped;
      read_part_option(cfg, parts != nullptr ? *parts : dropped, opt, value);
      break;
    }
    case Opt::Partial:
      // With no record to fill, the value has been consumed and is ignored.
      if (parts != nullptr) read_partial_option(*parts, value);
      break;
    case Opt::Names:
      if (std::strcmp(value, "word") == 0) {
        cfg.opt.names_word = 1;
      } else if (std::strcmp(value, "full") == 0) {
        cfg.opt.names_word = 0;
      } else {
        command_line_error(cfg, {"\"", opt, "\" is followed by \"", value, "\" instead of word or full"});
      }
      break;
    case Opt::Preset:
      apply_option_preset(cfg, opt, value);
      break;
    case Opt::Threads:
      cfg.opt.threads = read_integer(cfg, opt, value, 0, kMaxThreads);
      break;
    case Opt::Quiet:
      // The progress mode is set by a call instead of a field of cfg, so it applies from this
      // point of the parsing on, also to a copy of cfg made earlier.
      set_progress_mode(ProgressMode::kQuiet);
      break;
    case Opt::Progress:
      set_progress_mode(ProgressMode::kLine);
      break;
    case Opt::BatchLetters:
      cfg.opt.batch_letters = read_integer(cfg, opt, value, 1, kInt32Max);
      // Tells a typed -B from the default value. batch_end needs the difference: under
      // --batch-memory the letter limit holds only when it was typed.
      cfg.opt.batch_letters_given = 1;
      break;
    case Opt::BatchMemory:
      cfg.opt.batch_memory = read_size(cfg, opt, value);
      break;
    case Opt::RepeatLimit:
      cfg.opt.repeat_limit = read_real(cfg, opt, value, 0, 1e6);
      break;
    case Opt::Minimizers:
      // A new option reads its number strictly: "five" is no 0.
      if (value[0] == '\0' || std::strspn(value, "0123456789") != std::strlen(value)) {
        // The digit test also refuses an empty value, a sign, a leading blank and trailing text:
        // "+5", " 5" and "5x" all end here.
        command_line_error(cfg, {"\"", opt, "\" is not followed by an integer from 0 to 256"});
      }
      // Stored in the seed table, from which read_patterns carries it over, so -p and --minimizers
      // can come in either order.
      cfg.tab.motif.minimizer_window = read_integer(cfg, opt, value, 0, kMaxMinimizerWindow);
      break;
  }
}

// Prints the help to stderr and ends the run with `status`: 0 for -h, kExitFailure after a
// command-line error. The values shown as defaults are read from cfg as it stands, so options
// applied before the call show through: after "-X 50 -h" the Xdrop line says 50.
void usage_and_exit(const RunConfig& cfg, int status) {
  FILE* e = stderr;
  // Widens to long so that the argument matches %ld, whatever type int32_t stands for on the
  // platform.
  const auto L = [](int32_t x) { return static_cast<long>(x); };
  // Prints one matrix without its `other` score, which the heading above does not list either.
  const auto preset = [&](int k) {
    const Preset& p = kPresets[k];
    std::fprintf(e, "%2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)", static_cast<long>(k), L(p.match), L(p.transversion),
                 L(p.transition), L(p.gap_open), L(p.gap_extend));
  };

  std::fprintf(e, "*  usage:\n");
  std::fprintf(e, "  vorn [options] { file.mfas | file1.mfas file2.mfas }\n");
  std::fprintf(e, "      -h       display this Help screen\n");
  std::fprintf(e,
               "      -d <int>    0 : Display alignment positions (kept for compatibility)\n"
               "                  1 : Display alignment positions + alignments + stats (default)\n"
               "                  2 : Display blast-like tabular output\n"
               "                  3 : Display light tabular output (better for post-processing)\n"
               "                  4 : Display BED file output\n"
               "                  5 : Display PSL file output\n");
  std::fprintf(e,
               "      -r <int>    0 : process forward (query) strand\n"
               "                  1 : process Reverse complement strand\n"
               "                  2 : process both forward and Reverse complement strands (default)\n");
  std::fprintf(e, "      -o <str> Output file\n");
  std::fprintf(e, "      -l       mask Lowercase regions (seed algorithm only)\n");
  std::fprintf(e,
               "      -s <int> Sort according to\n"
               "                  0 : alignment scores\n"
               "                  1 : entropy\n"
               "                  2 : mutual information (experimental)\n"
               "                  3 : both entropy and score\n"
               "                  4 : positions on the 1st file\n"
               "                  5 : positions on the 2nd file\n"
               "                  6 : alignment %% id\n"
               "                  7 : 1st file sequence %% id\n"
               "                  8 : 2nd file sequence %% id\n");
  std::fprintf(e,
               "                  10-18 : (0-8) + sort by first fasta chunks first\n"
               "                  20-28 : (0-8) + sort by second fasta chunks first\n"
               "                  30-38 : (0-8) + sort by both first/second chunks first\n");
  std::fprintf(e,
               "                  40-48 : (10-18) + sort chunk results with (0-8) criterion (first fasta file)\n"
               "                  50-58 : (20-28) + sort chunk results with (0-8) criterion (second fasta file)\n"
               "                  60-68 : (30-38) + sort chunk results with (0-8) criterion (first fasta file)\n"
               "                  70-75 : (30-38) + sort chunk results with (0-8) criterion (second fasta file)\n"
               "                  80-85 : (30-38) + sort chunk results with (0-8) criterion (both fasta files)\n");
  std::fprintf(e, "      -v       display the current Version\n");
  std::fputs(kSeparator, e);
  std::fprintf(e,
               "      -M <int> select a scoring Matrix (default 3):\n"
               "               [Match,Transversion,Transition],(Gopen,Gext)\n");
  std::fputs("               ", e);
  preset(0);
  std::fputs("  ", e);
  preset(1);
  std::fputs("\n               ", e);
  preset(2);
  std::fputs("  ", e);
  preset(3);
  std::fputs("\n               ", e);
  preset(4);
  std::fputs("\n", e);
  std::fprintf(e,
               "      -C <int>[,<int>[,<int>[,<int>]]]\n"
               "               reset match/mismatch/transistion/other Costs (penalties)\n"
               "               you can also give the 16 values of matrix (ACGT order)\n");
  std::fprintf(e, "      -G <int>,<int> reset Gap opening/extension penalties\n");
  std::fprintf(e, "      -L <real>,<real> reset Lambda and K parameters of Gumbel law\n");
  std::fprintf(e, "      -X <int>  Xdrop threshold score (default %ld)\n", L(cfg.opt.xdrop));
  std::fprintf(e, "      -E <int>  E-value threshold (default %1.2g)\n", cfg.opt.evalue);
  std::fprintf(e,
               "      -e <real> low complexity filter :\n"
               "                minimal allowed Entropy of trinucleotide distribution\n"
               "                ranging between 0 (no filter) and 6 (default %1.2f)\n",
               cfg.opt.min_entropy);
  std::fputs(kSeparator, e);
  std::fprintf(e, "      -O <int> limit number of Output alignments (default %ld)\n", L(cfg.opt.max_alignments));
  std::fprintf(e,
               "      -S <int> Select sequence from the first multi-fasta file (default %ld)\n"
               "                 * use 0 to select the full first multi-fasta file\n",
               L(cfg.opt.selected_chunk));
  std::fprintf(e,
               "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n"
               "               valid for single sequence comparison only (default %ld bp)\n",
               L(cfg.opt.tandem_distance));
  std::fputs(kSeparator, e);
  std::fprintf(e,
               "      -p <str> seed Pattern(s)\n"
               "                 * use '#' for match\n"
               "                 * use '@' for match or transition\n"
               "                 * use '-' or '_' for joker\n"
               "                 * use ',' for seed separator (max: %ld seeds)\n"
               "                 - example with one seed :\n"
               "                    vorn file.fas -p  \"#@#--##--#-##@#\"\n"
               "                 - example with two complementary seeds :\n"
               "                    vorn file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"\n",
               static_cast<long>(kMaxMotifs));
  std::fputs("                 (default  \"", e);
  for (int32_t s = 0; s < cfg.tab.motif.count; ++s) {
    std::fputs(cfg.tab.motif.pattern[s].c_str(), e);
    // A comma goes between two seeds and the closing quote after the last one, so the line shows a
    // value that can be given back to -p.
    std::fputc(s + 1 < cfg.tab.motif.count ? ',' : '"', e);
  }
  std::fputs(")\n", e);
  std::fprintf(e, "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)\n",
               L(cfg.opt.hit_criterion));
  std::fputs(kSeparator, e);
  std::fprintf(e,
               "      -t <real> Trim out over-represented seeds codes\n"
               "                ranging between 0.0 (no trim) and +inf (default %1.2g)\n",
               cfg.opt.trim);
  std::fprintf(e, "      -a <int> statistical tolerance Alpha (%%) (default %ld%%)\n", L(cfg.opt.alpha_pct));
  std::fprintf(e, "      -i <int> Indel rate (%%)                  (default %ld%%)\n", L(cfg.opt.indel_pct));
  std::fprintf(e, "      -m <int> Mutation rate (%%)               (default %ld%%)\n", L(cfg.opt.mutation_pct));
  std::fputs(kSeparator, e);
  std::fprintf(e,
               "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n"
               "                     alignments (default <%ld,%ld>)\n",
               L(cfg.opt.window_min), L(cfg.opt.window_max));
  std::fprintf(e,
               "      -w <real> Window size coefficient for post-processing and grouping\n"
               "                alignments (default %g)\n"
               "                NOTE : -w 0 disables post-processing\n",
               cfg.opt.window_coef);
  std::fputs(kSeparator, e);
  std::fprintf(e,
               "      -j <int> number of threads (default %ld)\n"
               "                 * use 0 for all the available cores\n",
               L(cfg.opt.threads));
  std::fprintf(e,
               "      -B <int> query letters searched together in one scan of the target\n"
               "               (--batch-letters, default %ld; 1 : one query chunk at a time)\n",
               L(cfg.opt.batch_letters));
  std::fprintf(e,
               "      -q       Quiet : no progress dots or texts, no run report\n"
               "               (warnings and errors are still printed)\n");
  std::fprintf(e,
               "      --progress  one progress line instead of the dots : query chunk,\n"
               "               %% of the work done, elapsed and remaining time\n");
  std::fprintf(e,
               "      -f <str> output Format, replaces -d (the last of -d/-f wins):\n"
               "                 paf, maf, sam, bed (BED6), blast6 or blast7 (BLAST tabular)\n"
               "      --eqx    PAF CIGAR with =/X instead of M\n"
               "      --columns <str> blast6/blast7 columns, e.g. \"qseqid sseqid pident length qlen slen\"\n"
               "      --dotplot <str> also write an SVG dot plot of the printed alignments\n"
               "      --part <int>/<int> search only part I of N of the first file's chunks, with\n"
               "                the statistics of the whole run (needs --partial)\n"
               "      --partial <str> write the part's results to this partial-results file\n"
               "      -n <str> chunk Names in every output and report (default full)\n"
               "                 * full : the whole header, blanks and tabs as '_'\n"
               "                 * word : the header's first word, as genome tools name sequences\n");
  std::fputs("      -P <str> apply a Preset: its options, as if typed at this place\n", e);
  // The names, purposes and expansions come from the preset table, so a new preset shows up here
  // without a change to this text.
  for (const OptionPreset& p : option_presets()) {
    std::fprintf(e, "                 %-15s %s\n", p.name, p.purpose);
    std::fprintf(e, "                                 %s\n", option_preset_expansion(p).c_str());
  }
  // The input forms and the merge subcommand close the text.
  std::fprintf(e,
               "      files: FASTA or FASTQ, plain or gzip; '-' reads one of them from standard input\n"
               "  vorn merge [options] file1.mfas [file2.mfas] part_1 ... part_N\n"
               "                merge the partial-results files of all N parts (same options\n"
               "                and files as the parts) into the output of the single run\n");
  std::fputs(kSeparator, e);
  std::fprintf(e,
               "      -F <real> leave out the seed codes seen in the second file more than\n"
               "               max(16, F x its windows / 2^weight) times, F times a random code\n"
               "               (--repeat-limit, default %g; 0 : keep every code)\n",
               cfg.opt.repeat_limit);
  std::fprintf(e,
               "      --batch-memory <size> memory of one batch of query sequences (e.g. 2G)\n"
               "               instead of 4000000 letters and 64M of tables; a given -B still applies\n");
  std::fprintf(e,
               "      -Y       SAM: soft clips and the whole read on secondary and supplementary\n"
               "               records too (--soft-clip; default: hard clips, the aligned letters)\n"
               "      --cs     PAF and SAM: add minimap2's cs:Z difference string (short form)\n");
  std::fputs("      --minimizers <int> seed only the windows whose code is the smallest of W\n"
             "               consecutive windows, on both files (W up to 256; 0 : all, the default)\n",
             e);
  vorn_exit(status);
}

// Refuses a run in which -o, --dotplot or --partial names a file that is also read. It has to run
// before parse_command_line, which empties the -o and --dotplot files as it opens them. It walks
// the same arguments with the same rules, first collecting inputs and destinations without opening
// any destination, then comparing each pair, so an output typed before the input it names is found
// as well.
void refuse_outputs_naming_inputs(const RunConfig& cfg, int argc, char** argv, int first_argument, bool merge) {
  struct Input {
    std::string name;
    // Inputs and outputs are compared by this and not by name, so two spellings of one file still
    // match.
    FileIdentity file;
    bool part;  // a partial-results file of a merge
  };
  struct Destination {
    const char* option;
    const char* path;
    Opt id;
  };
  std::vector<Input> inputs;
  std::vector<Destination> destinations;
  int position = 0;  // of the file arguments
  // The option names as typed ("--output" of "--output=x") outlive the walk.
  std::vector<std::string> names;
  // Destinations keep pointers to the characters of these strings, and short strings store their
  // characters inside the object. Growing the vector would move them; reserving argc places
  // prevents that, since each argument adds at most one name.
  names.reserve(static_cast<size_t>(argc));
  const auto option = [&](int& i) {
    const OptionWord w = split_option(argv[i]);
    const OptionForm* o = find_option(w.name);
    if (o == nullptr || !o->takes_value) return;  // the parser reports what is wrong
    const char* value = w.attached;
    if (value == nullptr) {
      // A missing value is left for parse_option to report.
      if (i + 1 >= argc) return;
      value = argv[++i];
    }
    // Other options have been stepped over by now, so that their values are not mistaken for
    // files.
    if (o->id == Opt::Output || o->id == Opt::Dotplot || o->id == Opt::Partial) {
      names.push_back(w.name);
      destinations.push_back({names.back().c_str(), value, o->id});
    }
  };
  const auto file = [&](const char* arg) {
    // As the merge tells its parts from its sequence files.
    const bool part = merge && position > 0 && (position > 1 || is_partial_file(arg));
    // Counted before the identity is looked up, so a file that has none still holds its place and
    // the later ones are classed correctly. In a merge the first file is never a part, the second
    // is one only if it looks like a partial file, and those after it are.
    ++position;
    if (const std::optional<FileIdentity> f = input_identity(arg)) inputs.push_back({arg, *f, part});
  };
  walk_arguments(argc, argv, first_argument, option, file);
  for (const Destination& d : destinations) {
    std::string path = d.path;
    if (d.id == Opt::Partial) {
      std::string refusal;
      // A destination that partial_destination refuses ends the run with its reason, before any
      // comparison with the inputs.
      if (!partial_destination(d.path, path, refusal)) command_line_error(cfg, {"\"", d.option, "\" names ", refusal});
    } else if (d.id == Opt::Output && path == "-") {
      // Only -o gives "-" this meaning; for --dotplot it is a file name and is compared like any
      // other.
      continue;  // standard output
    }
    // Without an identity there is nothing to compare, and the destination passes.
    const std::optional<FileIdentity> out = path_identity(path);
    for (const Input& in : inputs) {
      // A terminal (or /dev/null) both read and written loses nothing.
      if (!out || in.file != *out || out->character_device) continue;
      const char* kind = in.part ? "partial-results file to merge" : "sequence file";
      const bool standard_input = in.name == "-";
      if (d.id == Opt::Partial) {
        command_line_error(cfg, {"\"", d.option, "\" names the ", kind, " \"", in.name, "\"",
                            standard_input ? " (standard input)" : ""});
      }
      // Adds how the input was typed only when it differs from the output's spelling: "-o ./a.fa
      // a.fa" adds (\"a.fa\"), while "-o a.fa a.fa" adds nothing.
      const std::string spelling = in.name == d.path ? ""
                                   : standard_input  ? " (standard input, \"-\")"
                                                     : " (\"" + in.name + "\")";
      command_line_error(cfg, {"Can't create file \"", d.path, "\" : it is also a ", kind, spelling});
    }
  }
}

// Checks --repeat-limit against the number of files and the seeds, so it is meaningful only after
// the whole command line has been read: a later -p or a second file can change the outcome. A
// limit of 0 keeps every code and needs neither condition.
void check_repeat_limit(const RunConfig& cfg) {
  if (cfg.opt.repeat_limit == 0) return;
  if (cfg.opt.nb_files != 2) {
    command_line_error(cfg, {"\"--repeat-limit\" counts the seed codes of the second file : give two files"});
  }
  for (int32_t s = 0; s < cfg.tab.motif.count; ++s) {
    // The weight is in code bits, so "##@#" counts 2 + 2 + 1 + 2 = 7. One seed over the maximum is
    // enough to refuse the run.
    if (cfg.tab.motif.weight[s] > FrequentCodes::kMaxWeight) {
      command_line_error(cfg, {"\"--repeat-limit\" takes seeds of at most ", std::to_string(FrequentCodes::kMaxWeight),
                          " code bits (2 per '#', 1 per '@') : seed \"", cfg.tab.motif.pattern[s], "\" has ",
                          std::to_string(cfg.tab.motif.weight[s])});
    }
  }
}

// Prints the pieces as one message, then the usage text, and ends with the failure status. Callers
// rely on it not returning: parse_option, for one, uses the option it looked up right after the
// test for nullptr.
void command_line_error(const RunConfig& cfg, std::initializer_list<std::string_view> pieces) {
  std::fputs("** ERROR:\n  ", stderr);
  // Written by length because a string_view need not end in a zero byte. Temporary strings among
  // the pieces live until the call's full expression ends, so they are still valid here.
  for (auto p : pieces) std::fwrite(p.data(), 1, p.size(), stderr);
  std::fputs("\n", stderr);
  usage_and_exit(cfg, kExitFailure);
}

}  // namespace vorn

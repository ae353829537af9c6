// The dot plot of many records, rendered by a real SVG renderer
// (rsvg-convert) and looked at with PIL: the title and the legend fall
// inside the picture whatever the number of records, and hundreds of
// separators do not grey the plot. Skipped when rsvg-convert or python3-pil
// is not installed (.ci/run installs both).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace {

using vorn_test::make_temp_dir;
using vorn_test::random_letters;
using vorn_test::read_file;
using vorn_test::run_vorn;
using vorn_test::shell;
using vorn_test::write_temp_file;

constexpr const char* kPython = "/usr/bin/python3";

// Renders the picture twice: as it is, and on a canvas 2000 px wider and
// 600 px higher (the same drawing, nothing clipped). Prints the pixels drawn
// outside the picture's own size, the dark (text) pixels of the title row
// and the legend row, the legend's red and blue line pixels, and the
// per mille of grey pixels inside the plot frame.
constexpr const char* kLookAtPicture = R"py(
import re, subprocess, sys
from PIL import Image
svg_path, work = sys.argv[1], sys.argv[2]
svg = open(svg_path).read()
m = re.search(r'width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)"', svg)
W, H = int(m.group(1)), int(m.group(2))
wide = svg.replace(m.group(0), 'width="%d" height="%d" viewBox="0 0 %d %d"' % (W + 2000, H + 600, W + 2000, H + 600), 1)
open(work + "/wide.svg", "w").write(wide)
subprocess.check_call(["rsvg-convert", "-o", work + "/wide.png", work + "/wide.svg"])
subprocess.check_call(["rsvg-convert", "-o", work + "/plain.png", svg_path])
big = Image.open(work + "/wide.png").convert("RGBA")
outside = 0
for y in range(big.height):
    for x in range(big.width):
        if (x >= W or y >= H) and big.getpixel((x, y))[3] > 0:
            outside += 1
im = Image.open(work + "/plain.png").convert("RGB")
def dark(r, g, b): return r < 120 and g < 120 and b < 120
title = sum(1 for y in range(8, 24) for x in range(im.width) if dark(*im.getpixel((x, y))))
legend = sum(1 for y in range(30, 44) for x in range(im.width) if dark(*im.getpixel((x, y))))
red = sum(1 for y in range(30, 44) for x in range(im.width) if (lambda r, g, b: r > 150 and g < 90 and b < 90)(*im.getpixel((x, y))))
blue = sum(1 for y in range(30, 44) for x in range(im.width) if (lambda r, g, b: b > 130 and r < 90)(*im.getpixel((x, y))))
f = re.search(r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" fill="none"', svg)
x0, y0, fw, fh = (float(v) for v in f.groups())
grey = total = 0
for y in range(int(y0) + 2, int(y0 + fh) - 1):
    for x in range(int(x0) + 2, int(x0 + fw) - 1):
        r, g, b = im.getpixel((x, y))
        total += 1
        if abs(r - g) < 12 and abs(g - b) < 12 and 100 < r < 245:
            grey += 1
print(W, H, outside, title, legend, red, blue, 1000 * grey // max(total, 1))
)py";

struct Look {
  long width = 0, height = 0, outside = -1, title = 0, legend = 0, red = 0, blue = 0, grey_per_mille = 1000;
};

Look look_at(const std::string& svg) {
  const std::string work = make_temp_dir();
  const std::string script = write_temp_file("look.py", kLookAtPicture);
  const auto [st, out] = shell(std::string(kPython) + " '" + script + "' '" + svg + "' '" + work + "' 2>&1");
  EXPECT_EQ(st, 0) << out;
  Look l;
  std::istringstream in(out);
  in >> l.width >> l.height >> l.outside >> l.title >> l.legend >> l.red >> l.blue >> l.grey_per_mille;
  return l;
}

// A genome and 300 gene-sized pieces of it (a base in 40 changed), the
// pieces named the way annotation tools name them.
struct ManyRecords {
  std::string genome;
  std::string genes;
};

const ManyRecords& many_records() {
  static const ManyRecords files = [] {
    const std::string genome = random_letters(1000000, 29);
    std::string genes;
    uint32_t state = 7;
    for (int k = 0; k < 300; ++k) {
      state = state * 1103515245u + 12345u;
      std::string piece = genome.substr((state >> 4) % (genome.size() - 500), 400);
      for (size_t i = 17; i < piece.size(); i += 40) piece[i] = piece[i] == 'A' ? 'C' : 'A';
      genes += ">16S_rRNA_copy_" + std::to_string(k) + " Klebsiella pneumoniae strain HS11286\n" + piece + "\n";
    }
    ManyRecords f;
    f.genome = write_temp_file("reference_genome_assembly.fa", ">chromosome\n" + genome + "\n");
    f.genes = write_temp_file("three_hundred_16S_genes.fa", genes);
    return f;
  }();
  return files;
}

bool can_render() {
  return shell("command -v rsvg-convert >/dev/null 2>&1").first == 0 &&
         shell(std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1").first == 0;
}

TEST(DotplotScaling, TitleAndLegendInsideThePictureWithManyRecords) {
  if (!can_render()) GTEST_SKIP() << "rsvg-convert or python3-pil is not installed";
  const ManyRecords& f = many_records();
  struct Case {
    const char* what;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"300 genes along x against a genome", {f.genes, f.genome}},
      {"a genome along x against 300 genes", {f.genome, f.genes}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = make_temp_dir() + "/many.svg";
    std::vector<std::string> args = c.files;
    for (const char* a : {"-q", "-d", "0", "-j", "2", "--dotplot"}) args.push_back(a);
    args.push_back(svg);
    const auto r = run_vorn(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(vorn_test::split_lines(r.out).size(), 300u) << "every gene is found";
    const Look l = look_at(svg);
    EXPECT_EQ(l.outside, 0) << "pixels drawn outside the " << l.width << " x " << l.height << " picture";
    EXPECT_GT(l.title, 200) << "the title is drawn";
    EXPECT_GT(l.legend, 150) << "the legend's texts are drawn";
    EXPECT_GT(l.red, 20) << "the legend's forward line";
    EXPECT_GT(l.blue, 20) << "the legend's reverse line";
    // Hundreds of separators drawn side by side grey the whole plot.
    EXPECT_LT(l.grey_per_mille, 30) << "the plot is grey with separators";
    // The picture still says what it shows.
    const std::string text = read_file(svg);
    EXPECT_NE(text.find("three_hundred_16S_genes.fa"), std::string::npos);
    EXPECT_NE(text.find("reference_genome_assembly.fa"), std::string::npos);
  }
}

}  // namespace

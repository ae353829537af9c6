// Decoding speed of one gzip file with zlib's streaming inflater (1 MB
// output blocks, as vorn reads) and with libdeflate's whole-buffer
// decoder: the measurement behind vorn's choice of zlib.
//
//   g++ -O2 bench/inflate_speed.cpp -o inflate_speed -lz -ldeflate
//   ./inflate_speed FILE.gz [ROUNDS]
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_speed FILE.gz [ROUNDS]\n");
    return 1;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 1;
  std::vector<unsigned char> in;
  unsigned char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) in.insert(in.end(), buf, buf + n);
  std::fclose(f);

  std::vector<double> zlib_ms, deflate_ms;
  size_t zlib_out = 0, deflate_out = 0;
  std::vector<unsigned char> block(1 << 20);
  std::vector<unsigned char> whole;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    zlib_out = 0;
    for (;;) {
      z.next_out = block.data();
      z.avail_out = static_cast<uInt>(block.size());
      const int st = inflate(&z, Z_NO_FLUSH);
      zlib_out += block.size() - z.avail_out;
      if (st == Z_STREAM_END && z.avail_in == 0) break;
      if (st == Z_STREAM_END) {
        inflateReset(&z);
      } else if (st != Z_OK) {
        std::fprintf(stderr, "zlib error %d\n", st);
        return 1;
      }
    }
    inflateEnd(&z);
    zlib_ms.push_back(ms_since(t0));

    // libdeflate needs the whole output buffer; its size is guessed from
    // the zlib run (a real reader would have to grow and retry).
    whole.resize(zlib_out);
    t0 = std::chrono::steady_clock::now();
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t used = 0, at = 0;
    deflate_out = 0;
    while (at < in.size()) {
      size_t out = 0;
      if (libdeflate_gzip_decompress_ex(d, in.data() + at, in.size() - at, whole.data() + deflate_out,
                                        whole.size() - deflate_out, &used, &out) != LIBDEFLATE_SUCCESS) {
        std::fprintf(stderr, "libdeflate error\n");
        return 1;
      }
      at += used;
      deflate_out += out;
    }
    libdeflate_free_decompressor(d);
    deflate_ms.push_back(ms_since(t0));
  }
  std::sort(zlib_ms.begin(), zlib_ms.end());
  std::sort(deflate_ms.begin(), deflate_ms.end());
  std::printf("%s: %zu bytes compressed, %zu decoded\n", argv[1], in.size(), zlib_out);
  std::printf("zlib (streaming, 1 MB blocks) median %.1f ms\n", zlib_ms[zlib_ms.size() / 2]);
  std::printf("libdeflate (whole buffer)     median %.1f ms (%zu bytes)\n", deflate_ms[deflate_ms.size() / 2],
              deflate_out);
  return 0;
}

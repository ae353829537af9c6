// A loop of dependent-free random reads over a block of B bytes (the access
// pattern of the seed walk: index lookups and diagonal-table entries), or,
// with B = 0, the same number of steps of arithmetic alone. Run one copy
// alone and N copies at once: the ratio of their times is what the machine's
// shared caches and memory let N threads of such work reach, whatever the
// program.
//
//   g++ -O2 bench/memory_probe.cpp -o memory_probe
//   ./memory_probe STEPS BYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: memory_probe STEPS BYTES\n");
    return 1;
  }
  const long steps = std::atol(argv[1]);
  const size_t words = static_cast<size_t>(std::atol(argv[2])) / sizeof(uint32_t);
  uint64_t x = 88172645463325252ull;
  uint64_t sum = 0;
  if (words == 0) {
    for (long i = 0; i < steps; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      sum += x >> 40;
    }
  } else {
    std::vector<uint32_t> block(words);
    for (size_t i = 0; i < words; ++i) block[i] = static_cast<uint32_t>(i * 2654435761u);
    for (long i = 0; i < steps; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      sum += block[x % words];
    }
  }
  // The sum is printed so that the loop is not optimised away.
  std::printf("%llu\n", static_cast<unsigned long long>(sum & 1));
  return 0;
}

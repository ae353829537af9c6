// The live-diagonal store against a table indexed by the diagonal itself:
// for every diagonal whose entry is live it answers the same entry and
// tuple, whatever the collisions in its slots, the side table, the sweeps
// and the growth; it never answers a live entry the table does not hold.
// Diagonals at a slot border, past the last slot and next to 2^31 - 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "core/tuple.h"
#include "seed/live_diagonals.h"

namespace {

using vorn::LiveDiagonals;

struct Model {
  uint32_t entry = 0;
  vorn::tuple* t = nullptr;
};

// End + 1 of an entry, as the scan writes it: (end + 1) << 1 | flag.
uint32_t entry_of(int64_t end, bool flag) { return static_cast<uint32_t>((end + 1) << 1) | (flag ? 1u : 0u); }
bool live(uint32_t e, int64_t now, int64_t horizon) {
  return e != 0 && static_cast<int64_t>(e >> 1) - 1 >= now - horizon;
}

struct Case {
  const char* what;
  uint32_t slots;
  uint32_t max_slots;
  int64_t first_now;       // window start of the first write
  std::vector<int64_t> centres;  // diagonals are drawn around these
};

TEST(LiveDiagonals, AnswersAsATableIndexedByTheDiagonal) {
  const int64_t top = INT32_MAX;
  const std::vector<Case> cases = {
      // Four slots for a dozen live diagonals: nearly every write collides.
      {"tiny store", 4, 4, 100, {50, 1000}},
      // Diagonals a slot count apart share a slot; the window crosses the
      // last slot into the first.
      {"slot border", 64, 64, 5000, {64, 128, 6400, 64 * 1000 - 1}},
      // Frequent collisions make the sweep double the slots up to 1024.
      {"growing", 16, 1024, 0, {300, 301 + 16, 4096, 9000}},
      // Ends and diagonals next to 2^31 - 1, the largest a chunk allows.
      {"top of the positions", 32, 256, top - 5000, {top - 1, top - 40, top - 2000}},
  };
  std::vector<vorn::tuple> tuples(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937_64 rng(77);
    const int64_t horizon = 30;
    LiveDiagonals store;
    ASSERT_TRUE(store.reset(c.slots, c.max_slots, horizon));
    std::map<int32_t, Model> model;
    std::vector<int32_t> drawn;  // every diagonal written at some time
    auto draw = [&] {
      const int64_t centre = c.centres[rng() % c.centres.size()];
      const int64_t d = std::clamp<int64_t>(centre + static_cast<int64_t>(rng() % 41) - 20, 0, top);
      drawn.push_back(static_cast<int32_t>(d));
      return static_cast<int32_t>(d);
    };
    auto check_all = [&](int64_t now) {
      for (int32_t d : drawn) {
        const Model m = model.count(d) != 0 ? model[d] : Model{};
        SCOPED_TRACE(testing::Message() << "diagonal " << d << " now " << now);
        if (live(m.entry, now, horizon)) {
          ASSERT_EQ(store.entry(d), m.entry);
          ASSERT_EQ(store.tuple_at(d), (m.entry & 1u) != 0 ? m.t : nullptr);
        } else {
          ASSERT_FALSE(live(store.entry(d), now, horizon));
        }
      }
    };
    int64_t now = c.first_now;
    for (int step = 0; step < 20000; ++step) {
      // Window starts never decrease; ends lie a little ahead of them,
      // within the positions (end + 1 fits 31 bits).
      if (rng() % 3 == 0) now = std::min<int64_t>(now + static_cast<int64_t>(rng() % 4), top - 30);
      const int32_t d = draw();
      const int64_t end = std::min<int64_t>(now + static_cast<int64_t>(rng() % 16), top - 1);
      Model& m = model[d];
      switch (rng() % 6) {
        case 0:
        case 1: {  // a lone hit, or a tuple's end moved (tuple kept)
          const bool keep = rng() % 2 == 0 && live(m.entry, now, horizon);
          const uint32_t e = entry_of(end, keep && (m.entry & 1u) != 0);
          store.set(d, e, static_cast<int32_t>(now));
          m.entry = e;
          break;
        }
        case 2:
        case 3: {  // a tuple becomes the diagonal's last thing
          vorn::tuple* t = &tuples[rng() % tuples.size()];
          const uint32_t e = entry_of(end, true);
          store.set(d, e, t, static_cast<int32_t>(now));
          m = {e, t};
          break;
        }
        case 4: {  // a flushed tuple leaves the tables
          vorn::tuple* t = &tuples[rng() % tuples.size()];
          store.forget(d, t);
          if ((m.entry & 1u) != 0 && m.t == t && live(m.entry, now, horizon)) m.entry &= ~1u;
          break;
        }
        default:
          store.sweep(static_cast<int32_t>(now));
          break;
      }
      if (step % 97 == 0) check_all(now);
      // A clear after many writes empties the whole store, one after a
      // few writes (a short second chunk) only the slots taken.
      if (step == 15000 || step == 15003 || step == 15010) {
        store.clear();
        model.clear();
        check_all(now);
      }
    }
    check_all(now);
    EXPECT_LE(store.slots(), c.max_slots);
    if (c.max_slots > c.slots) {
      EXPECT_GT(store.slots(), c.slots) << "collisions should have grown the store";
    }
  }
}

}  // namespace

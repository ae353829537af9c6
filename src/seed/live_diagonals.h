// The per-diagonal memory of a two-sequence scan with the two-hit
// criterion, sized by the diagonals that are live instead of by the query.
//
// It answers exactly as a table indexed by the diagonal itself would, for
// every diagonal whose entry is live. An entry is the scan's
// (end + 1) << 1 | has-tuple word (0: nothing placed) and, under the flag,
// a tuple. An entry whose end lies more than `horizon` letters before the
// current window start is dead: with the two-hit criterion no later hit
// can chain to it (that needs an end of at least e2 - rho) and no tuple
// that a later hit extends can have its end there (a tuple's diagonal
// entry ends at or after the tuple's end), so a dead entry reads as empty
// and its room may be given to another diagonal.
//
// Diagonal d lives in slot d AND (slots - 1), the slot naming d in its id
// word, while no other live diagonal holds that slot; otherwise in a small
// side table (open addressing on d), and the home slot's id carries the
// moved flag (bit 31) for as long as the side table may hold a diagonal of
// that slot. Diagonals are non-negative 31-bit values. Every slot count
// is a power of two; the caller sweeps the side table now and then
// (sweep), which drops its dead entries and may double the slots when
// collisions are frequent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/pool.h"
#include "core/tuple.h"

namespace vorn {

class LiveDiagonals {
 public:
  static constexpr uint32_t kMoved = 0x80000000u;
  static constexpr uint32_t kId = 0x7FFFFFFFu;
  static constexpr uint32_t kHasTuple = 1;

  // An empty store of `slots` slots (a power of two) that may grow up to
  // max_slots. `horizon`: entries ending more than this before the window
  // start passed to the writes are dead. Returns false when memory is
  // exhausted.
  bool reset(uint32_t slots, uint32_t max_slots, int64_t horizon) {
    horizon_ = horizon;
    max_slots_ = std::max(slots, max_slots);
    side_.clear();
    side_count_ = 0;
    side_mask_ = 0;
    flagged_.clear();
    return allocate(slots);
  }

  uint32_t slots() const { return mask_ + 1; }
  uint32_t mask() const { return mask_; }
  const uint32_t* entries() const { return pos_.data(); }
  const uint32_t* ids() const { return id_.data(); }
  size_t side_entries() const { return side_count_; }
  // Bytes held by the slots and the side table.
  size_t bytes() const {
    return size_t{slots()} * (sizeof(uint32_t) * 2 + sizeof(tuple*)) + side_.size() * sizeof(Side);
  }

  // The entry of diagonal d (0 when nothing live is placed on it).
  __attribute__((always_inline)) uint32_t entry(int32_t d) const {
    const uint32_t s = static_cast<uint32_t>(d) & mask_;
    const uint32_t id = id_[s];
    if ((id & kId) == static_cast<uint32_t>(d)) return pos_[s];
    if ((id & kMoved) == 0) return 0;
    return moved_entry(d);
  }
  // Its tuple, nullptr unless the entry's flag is set.
  tuple* tuple_at(int32_t d) const {
    const uint32_t s = static_cast<uint32_t>(d) & mask_;
    const uint32_t id = id_[s];
    if ((id & kId) == static_cast<uint32_t>(d)) return (pos_[s] & kHasTuple) != 0 ? ptr_[s] : nullptr;
    if ((id & kMoved) == 0) return nullptr;
    const Side* o = find(d);
    return o != nullptr && (o->entry & kHasTuple) != 0 ? o->t : nullptr;
  }

  // Diagonal d's entry becomes `e` (its tuple unchanged); `now` is the
  // current window start (it never decreases between clears).
  __attribute__((always_inline)) void set(int32_t d, uint32_t e, int32_t now) { *place(d, now).entry = e; }
  // Diagonal d's entry becomes `e` with tuple t.
  __attribute__((always_inline)) void set(int32_t d, uint32_t e, tuple* t, int32_t now) {
    const Place p = place(d, now);
    *p.entry = e;
    *p.t = t;
  }
  // Clears the flag of d's entry when its tuple is t.
  void forget(int32_t d, const tuple* t) {
    const uint32_t s = static_cast<uint32_t>(d) & mask_;
    const uint32_t id = id_[s];
    if ((id & kId) == static_cast<uint32_t>(d)) {
      if ((pos_[s] & kHasTuple) != 0 && ptr_[s] == t) pos_[s] &= ~kHasTuple;
      return;
    }
    if ((id & kMoved) == 0) return;
    Side* o = find(d);
    if (o != nullptr && (o->entry & kHasTuple) != 0 && o->t == t) o->entry &= ~kHasTuple;
  }

  // Nothing placed anywhere (before the next second chunk): the slots
  // taken since the last clear are emptied one by one while they are few
  // (many short second chunks), the whole store otherwise.
  void clear() {
    if (taken_count_ < taken_.size()) {
      for (size_t i = 0; i < taken_count_; ++i) {
        pos_[taken_[i]] = 0;
        id_[taken_[i]] = 0;
      }
    } else {
      pos_.fill_zero();
      id_.fill_zero();
    }
    taken_count_ = 0;
    side_.clear();
    side_count_ = 0;
    side_mask_ = 0;
    flagged_.clear();
  }

  // Drops the side table's dead entries at window start `now` (and the
  // moved flags of slots left with none); doubles the slots when more than
  // a 64th of them have a live diagonal elsewhere. Returns whether the
  // slots moved (their addresses changed).
  bool sweep(int32_t now) {
    if (side_count_ == 0) return false;
    std::vector<Side>& kept = kept_;
    kept.clear();
    for (Side& o : side_) {
      if (o.d >= 0 && !dead(o.entry, now)) kept.push_back(o);
      o = Side{};
    }
    for (uint32_t s : flagged_) id_[s] &= kId;
    flagged_.clear();
    side_count_ = 0;
    bool moved = false;
    if (kept.size() > slots() / 128 && slots() < max_slots_) {
      moved = grow(now);
      if (!moved) return false;
    }
    for (const Side& o : kept) {
      const Place p = place(o.d, now);
      *p.entry = o.entry;
      *p.t = o.t;
    }
    return moved;
  }

 private:
  __attribute__((noinline)) uint32_t moved_entry(int32_t d) const {
    const Side* o = find(d);
    return o != nullptr ? o->entry : 0;
  }

  struct Side {
    int32_t d = -1;  // -1: free
    uint32_t entry = 0;
    tuple* t = nullptr;
  };
  struct Place {
    uint32_t* entry;
    tuple** t;
  };

  bool dead(uint32_t e, int32_t now) const { return static_cast<int64_t>(e >> 1) - 1 < int64_t{now} - horizon_; }

  bool allocate(uint32_t slots) {
    mask_ = slots - 1;
    taken_count_ = 0;
    taken_.assign(std::max<size_t>(slots / 16, 1), 0);
    return pos_.allocate(slots, false) && id_.allocate(slots, false) && ptr_.allocate(slots, false);
  }
  // Notes slot s as taken by a diagonal (beyond the room of the list, the
  // next clear empties the whole store).
  void note_taken(uint32_t s) {
    if (taken_count_ < taken_.size()) taken_[taken_count_] = s;
    taken_count_ += taken_count_ <= taken_.size() ? 1 : 0;
  }

  // Twice the slots, every live slot entry moved to its new home (a
  // collision there goes to the side table, which the caller has emptied).
  bool grow(int32_t now) {
    const uint32_t old_slots = slots();
    std::vector<Side> live;
    for (uint32_t s = 0; s < old_slots; ++s) {
      if (pos_[s] != 0 && !dead(pos_[s], now)) live.push_back({static_cast<int32_t>(id_[s] & kId), pos_[s], ptr_[s]});
    }
    if (!allocate(old_slots * 2)) return false;
    for (const Side& o : live) {
      const Place p = place(o.d, now);
      *p.entry = o.entry;
      *p.t = o.t;
    }
    return true;
  }

  const Side* find(int32_t d) const {
    if (side_mask_ == 0) return nullptr;
    for (uint32_t i = hash(d);; i = (i + 1) & side_mask_) {
      const Side& o = side_[i];
      if (o.d == d) return &o;
      if (o.d < 0) return nullptr;
    }
  }
  Side* find(int32_t d) { return const_cast<Side*>(static_cast<const LiveDiagonals*>(this)->find(d)); }
  uint32_t hash(int32_t d) const { return (static_cast<uint32_t>(d) * 0x9E3779B1u) & side_mask_; }

  // Where d's entry is kept from now on: its own slot, its side entry, a
  // slot whose diagonal is dead, or a new side entry.
  __attribute__((always_inline)) Place place(int32_t d, int32_t now) {
    const uint32_t s = static_cast<uint32_t>(d) & mask_;
    const uint32_t id = id_[s];
    if ((id & kId) == static_cast<uint32_t>(d)) return {&pos_[s], &ptr_[s]};
    if ((id & kMoved) == 0 && (pos_[s] == 0 || dead(pos_[s], now))) {
      id_[s] = static_cast<uint32_t>(d);
      pos_[s] = 0;
      note_taken(s);
      return {&pos_[s], &ptr_[s]};
    }
    return place_elsewhere(d, now);
  }
  // place() where the slot is flagged or held by another live diagonal.
  __attribute__((noinline)) Place place_elsewhere(int32_t d, int32_t now) {
    const uint32_t s = static_cast<uint32_t>(d) & mask_;
    const uint32_t id = id_[s];
    if ((id & kMoved) != 0) {
      if (Side* o = find(d)) return {&o->entry, &o->t};
    }
    if (pos_[s] == 0 || dead(pos_[s], now)) {
      id_[s] = (id & kMoved) | static_cast<uint32_t>(d);
      pos_[s] = 0;
      note_taken(s);
      return {&pos_[s], &ptr_[s]};
    }
    if ((id & kMoved) == 0) {
      id_[s] = id | kMoved;
      flagged_.push_back(s);
    }
    return insert(d);
  }

  Place insert(int32_t d) {
    if (2 * (side_count_ + 1) > side_.size()) {
      std::vector<Side> old;
      old.swap(side_);
      side_.assign(std::max<size_t>(64, old.size() * 2), Side{});
      side_mask_ = static_cast<uint32_t>(side_.size() - 1);
      for (const Side& o : old) {
        if (o.d >= 0) *slot_for(o.d) = o;
      }
    }
    Side* o = slot_for(d);
    o->d = d;
    o->entry = 0;
    o->t = nullptr;
    ++side_count_;
    return {&o->entry, &o->t};
  }
  Side* slot_for(int32_t d) {
    uint32_t i = hash(d);
    while (side_[i].d >= 0 && side_[i].d != d) i = (i + 1) & side_mask_;
    return &side_[i];
  }

  int64_t horizon_ = 0;
  uint32_t mask_ = 0;
  uint32_t max_slots_ = 0;
  ZeroedArray<uint32_t> pos_;
  ZeroedArray<uint32_t> id_;
  ZeroedArray<tuple*> ptr_;
  std::vector<Side> side_;
  size_t side_count_ = 0;
  uint32_t side_mask_ = 0;
  std::vector<uint32_t> flagged_;  // slots carrying the moved flag
  std::vector<Side> kept_;         // sweep's scratch
  std::vector<uint32_t> taken_;    // slots taken since the last clear, while they fit
  size_t taken_count_ = 0;         // taken_.size() + 1: more than fit
};

}  // namespace vorn

/*
 * Runs the scan and the alignment of its tuple lists on two threads joined by a bounded queue. The
 * scan thread gathers a flush in current_, end_batch() queues it, and assembler_loop() takes
 * batches out in order, aligns them into side_ and tallies used tuples in returned_. One mutex and
 * one condition variable cover the queue, flags and errors; the scan thread reads side_ and
 * side_text_ only after the join in stop_assembler(). Both threads note their text length per
 * batch, and merged_text() interleaves the texts by those lengths.
 */
#include "extend/assembly_pipeline.h"

#include <algorithm>

#include "core/common.h"
#include "core/thread_pool.h"
#include "core/tuple_arena.h"
#include "extend/assemble.h"

namespace vorn {

namespace {

// Batches handed over and not yet assembled before the scan waits: bounds
// the tuples held between the two threads.
constexpr size_t kMaxQueued = 8;

}  // namespace

bool pipelined_assembly_is_exact(const Settings& opt) { return opt.hit_criterion == 2; }

AssemblyPipeline::AssemblyPipeline(const RunConfig& cfg, feature& scan)
    : cfg_(cfg), scan_(scan), side_(InitFeature()), scan_capture_(*DiagnosticsCapture::active()) {
  scan_text_start_ = scan_capture_.size();
  side_->tuple_returns = &side_returns_;
  thread_ = start_thread(&AssemblyPipeline::assembler_loop, this);
  // Only a pipeline whose thread runs is handed the scan's lists.
  scan_.pipeline = this;
}

AssemblyPipeline::~AssemblyPipeline() {
  abandon();
  if (scan_.pipeline == this) scan_.pipeline = nullptr;
}

// A batch already being aligned runs to its end; those still queued are popped with abandon_ set
// and only have their tuples released.
void AssemblyPipeline::abandon() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandon_ = true;
  }
  stop_assembler();
}

void AssemblyPipeline::reclaim(TupleArena& arena) {
  ArenaReturns back;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    back.absorb(returned_);
  }
  arena.take_back(back);
}

// The sequences are kept once per batch and the last call wins, so the lists of one flush must all
// refer to the same query and second sequence.
void AssemblyPipeline::hand_over(tuple* first, const uint8_t* query, int32_t query_size, const uint8_t* second,
                                 int32_t second_size) {
  current_.lists.push_back(first);
  current_.query = query;
  current_.query_size = query_size;
  current_.second = second;
  current_.second_size = second_size;
}

void AssemblyPipeline::end_batch() {
  // Done for the first batch only, and before it is queued: from then on the assembler updates the
  // threshold and MAcount in side_, and another copy would undo that.
  if (!primed_) {
    // The per-chunk state that the assembly reads or changes, as the scan
    // record has it when its search starts.
    side_->query = scan_.query;
    side_->query_size = scan_.query_size;
    side_->reverse = scan_.reverse;
    side_->query_chunk = scan_.query_chunk;
    side_->diagonal_offset = scan_.diagonal_offset;
    side_->score_threshold = scan_.score_threshold;
    std::copy(std::begin(scan_.MAcount), std::end(scan_.MAcount), std::begin(side_->MAcount));
    primed_ = true;
  }
  if (current_.lists.empty()) return;  // nothing to assemble, no text between
  // Stored with the batch because scan_ may have moved to another chunk by the time the assembler
  // gets to it.
  current_.second_chunk = scan_.second_chunk;
  scan_text_ends_.push_back(scan_capture_.size());
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kMaxQueued || failure_ || error_; });
    if (failure_ || error_) {
      // stop_assembler() takes the same mutex and waits for the thread, so holding the lock here
      // would deadlock.
      lock.unlock();
      scan_text_ends_.pop_back();
      stop_assembler();
      // The assembler is gone: its tally takes the lists never handed over.
      for (tuple* t : current_.lists) side_returns_.release_chain(t);
      returned_.absorb(side_returns_);
      current_ = Batch{};
      fail_at_assembler_error();
    }
    queue_.push_back(std::move(current_));
  }
  changed_.notify_all();
  current_ = Batch{};
}

void AssemblyPipeline::finish() {
  stop_assembler();
  if (failure_ || error_) fail_at_assembler_error();
  scan_capture_.replace_from(scan_text_start_, merged_text(scan_text_ends_.size(), true));
  // Without a batch side_ never received the scan's state, and copying it back would overwrite the
  // real histogram and threshold.
  if (primed_) {
    if (side_->ma_head != nullptr) {
      if (scan_.ma_tail != nullptr) {
        scan_.ma_tail->next = side_->ma_head;
      } else {
        scan_.ma_head = side_->ma_head;
      }
      scan_.ma_tail = side_->ma_tail;
    }
    side_->ma_head = side_->ma_tail = nullptr;
    // side_ began with the scan's histogram and so replaces it, while the alignment count and time
    // were not handed over at the start and are added.
    std::copy(std::begin(side_->MAcount), std::end(side_->MAcount), std::begin(scan_.MAcount));
    scan_.score_threshold = side_->score_threshold;
    scan_.align_detected += side_->align_detected;
    scan_.time_align += side_time_;
  }
  scan_.pipeline = nullptr;
}

// closing_ drops no work: the loop leaves only once the queue is empty.
void AssemblyPipeline::stop_assembler() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Needs the assembler stopped, as side_text_ is filled when its loop ends. With a scan start of 4,
// scan ends 10 and 25 and side ends 3 and 3, the result is scan 4..9, side 0..2, scan 10..24,
// nothing for the second batch, then the scan from 25 on if the tail is wanted.
std::string AssemblyPipeline::merged_text(size_t batches, bool with_scan_tail) {
  const std::string scan_all = scan_capture_.text();
  std::string out;
  size_t s = std::min(scan_text_start_, scan_all.size());
  size_t a = 0;
  for (size_t i = 0; i < batches && i < side_text_ends_.size(); ++i) {
    const size_t s_end = std::min(scan_text_ends_[i], scan_all.size());
    out.append(scan_all, s, s_end - std::min(s, s_end));
    s = std::max(s, s_end);
    const size_t a_end = std::min(side_text_ends_[i], side_text_.size());
    out.append(side_text_, a, a_end - std::min(a, a_end));
    a = std::max(a, a_end);
  }
  if (with_scan_tail) out.append(scan_all, s, std::string::npos);
  return out;
}

void AssemblyPipeline::fail_at_assembler_error() {
  // The one-thread run ends inside the flush whose assembly failed: the
  // scan's texts after it never appear.
  scan_capture_.replace_from(scan_text_start_, merged_text(failed_batch_ + 1, false));
  scan_.pipeline = nullptr;
  if (error_) std::rethrow_exception(error_);
  throw RunError{*failure_};
}

void AssemblyPipeline::assembler_loop() {
  std::optional<DiagnosticsCapture> capture;
  try {
    capture.emplace();
  } catch (...) {
    // Without a buffer for its texts the assembler assembles nothing: the
    // error is reported at the first batch.
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::current_exception();
    failed_batch_ = 0;
  }
  size_t index = 0;
  bool failed = !capture.has_value();
  for (;;) {
    Batch b;
    bool abandon = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || abandon_ || !queue_.empty(); });
      if (queue_.empty()) break;
      b = std::move(queue_.front());
      queue_.pop_front();
      abandon = abandon_;
    }
    std::optional<std::string> failure;
    std::exception_ptr error;
    size_t i = 0;
    if (!failed && !abandon) {
      side_->second_chunk = b.second_chunk;
      const int64_t t0 = cpu_clock_us();
      try {
        JoinsOfBatch joins(cfg_, b.lists, b.query, b.second, *side_);
        for (; i < b.lists.size(); ++i) {
          joins.before_list(i);
          tuple_list tl;
          tl.first = b.lists[i];
          // From here tl holds the chain; clearing the entry keeps the loop after the try block
          // from releasing the same tuples a second time.
          b.lists[i] = nullptr;
          AlignTupleList(cfg_, &tl, b.query, b.query_size, b.second, b.second_size, *side_);
          side_returns_.release_chain(tl.first);
        }
      } catch (RunError& e) {
        failure = std::move(e.text);
      } catch (...) {
        error = std::current_exception();
      }
      side_time_ += cpu_clock_us() - t0;
    }
    for (tuple* t : b.lists) side_returns_.release_chain(t);
    const size_t text_end = capture ? capture->size() : 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Pushed for skipped batches too, so that entry k belongs to batch k in merged_text().
      side_text_ends_.push_back(text_end);
      if (!failed && (failure || error)) {
        failure_ = std::move(failure);
        error_ = error;
        failed_batch_ = index;
        failed = true;
      }
      returned_.absorb(side_returns_);
    }
    changed_.notify_all();
    ++index;
  }
  if (capture) side_text_ = capture->text();
}

void finish_pipelined_assembly(feature& f) {
  if (f.pipeline != nullptr) f.pipeline->finish();
}

}  // namespace vorn

// Where the texts written during a search go: standard error, or the buffer
// of the search unit running on this thread. A unit run on a worker thread
// captures its progress dots and warnings, and the run driver writes them to
// standard error in the one-thread order. A run error (common.h) met inside
// a capture is caught by the driver with the unit's texts, so that it is
// reported at its place in that order.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "core/common.h"

namespace vorn {

// The stream for progress texts and warnings of the calling thread.
FILE* diagnostics_stream();

// Flushes the diagnostics the way a direct run does (every stream, so the
// dots show at once); a captured stream is left to the capture.
void flush_diagnostics();

// True while a DiagnosticsCapture is active on the calling thread.
bool diagnostics_captured();

// Redirects the calling thread's diagnostics into a memory buffer for its
// lifetime. Captures do not nest.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture();
  ~DiagnosticsCapture();
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

  // The calling thread's active capture, nullptr when its diagnostics go
  // to stderr.
  static DiagnosticsCapture* active();

  FILE* stream() { return stream_; }
  // Everything written so far, and its length.
  std::string text();
  size_t size();
  // Replaces what was written from byte `pos` on by `text` (texts of one
  // unit written on two threads are put back into their one-thread order).
  void replace_from(size_t pos, const std::string& text);

 private:
  std::string buffer_;
  FILE* stream_ = nullptr;
};

// How a piece of work run under a capture of its own ended: what it wrote
// to stderr, the text of a run error it met (always status 1 inside a
// stage), any other exception.
struct CapturedRun {
  std::string texts;
  std::optional<std::string> failure;
  std::exception_ptr error;
};

// Runs `work` under a DiagnosticsCapture of its own (the calling thread has
// none active) and records how it ended in `r`.
void run_captured(const std::function<void()>& work, CapturedRun& r);

}  // namespace vorn

/*
 * Routes a thread's messages through one thread-local pointer: to stderr while it is null,
 * otherwise to a stdio stream whose write callback appends to the capture's string. Whoever reads
 * or edits that string locks the stream and flushes it first, so bytes still held by stdio are
 * included. run_captured wraps a piece of work in such a capture and sorts its ending into the
 * CapturedRun fields.
 */
#include "core/diagnostics.h"

#include <new>
#include <utility>

namespace vorn {

namespace {
thread_local DiagnosticsCapture* t_capture = nullptr;
}  // namespace

FILE* diagnostics_stream() { return t_capture != nullptr ? t_capture->stream() : stderr; }

void flush_diagnostics() {
  if (t_capture == nullptr) std::fflush(nullptr);
}

bool diagnostics_captured() { return t_capture != nullptr; }

DiagnosticsCapture* DiagnosticsCapture::active() { return t_capture; }

DiagnosticsCapture::DiagnosticsCapture() {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, size_t n) -> ssize_t {
    static_cast<std::string*>(cookie)->append(data, n);
    return static_cast<ssize_t>(n);
  };
  stream_ = fopencookie(&buffer_, "w", io);
  if (stream_ == nullptr) throw std::bad_alloc();
  t_capture = this;
}

DiagnosticsCapture::~DiagnosticsCapture() {
  t_capture = nullptr;
  // Closing pushes pending bytes through the callback into buffer_, which still exists because
  // members are destroyed after this body.
  std::fclose(stream_);
}

// The buffer is read under the stream's lock: fflush(NULL) on any thread
// may write pending bytes into it.
std::string DiagnosticsCapture::text() {
  flockfile(stream_);
  std::fflush(stream_);
  std::string copy = buffer_;
  funlockfile(stream_);
  return copy;
}

size_t DiagnosticsCapture::size() {
  flockfile(stream_);
  std::fflush(stream_);
  const size_t n = buffer_.size();
  funlockfile(stream_);
  return n;
}

void DiagnosticsCapture::replace_from(size_t pos, const std::string& text) {
  flockfile(stream_);
  std::fflush(stream_);
  buffer_.resize(pos < buffer_.size() ? pos : buffer_.size());
  buffer_ += text;
  funlockfile(stream_);
}

void run_captured(const std::function<void()>& work, CapturedRun& r) {
  try {
    DiagnosticsCapture capture;
    try {
      work();
    } catch (RunError& e) {
      r.failure = std::move(e.text);
    }
    // Also reached after a RunError, so the texts written before it are kept; any other exception
    // skips this line.
    r.texts = capture.text();
  } catch (...) {
    r.error = std::current_exception();
  }
}

}  // namespace vorn

#include "core/diagnostics.h"

#include <cstdlib>
#include <new>

namespace vorn {

namespace {
thread_local FILE* t_capture = nullptr;
}  // namespace

FILE* diagnostics_stream() { return t_capture != nullptr ? t_capture : stderr; }

void flush_diagnostics() {
  if (t_capture == nullptr) std::fflush(nullptr);
}

bool diagnostics_captured() { return t_capture != nullptr; }

DiagnosticsCapture::DiagnosticsCapture() {
  stream_ = open_memstream(&buffer_, &size_);
  if (stream_ == nullptr) throw std::bad_alloc();
  t_capture = stream_;
}

DiagnosticsCapture::~DiagnosticsCapture() {
  t_capture = nullptr;
  std::fclose(stream_);
  std::free(buffer_);
}

std::string DiagnosticsCapture::text() {
  std::fflush(stream_);
  return std::string(buffer_ != nullptr ? buffer_ : "", size_);
}

}  // namespace vorn

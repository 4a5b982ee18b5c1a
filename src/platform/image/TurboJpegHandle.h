#pragma once

#include <turbojpeg.h>

#include <memory>

namespace ostrel::platform {

struct TurboJpegDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDeleter>;

struct TurboJpegBufferDeleter {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using TurboJpegBuffer = std::unique_ptr<unsigned char, TurboJpegBufferDeleter>;

// TurboJPEG handles are not thread-safe; regions are encoded on several
// threads, so each thread keeps its own.
inline tjhandle threadCompressor() {
  thread_local TurboJpegHandle handle(tjInitCompress());
  return handle.get();
}

}  // namespace ostrel::platform

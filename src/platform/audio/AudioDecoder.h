// The streaming decoder interface: a clip's compressed data read forward in blocks of frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class AudioDecoder {
  public:
    virtual ~AudioDecoder() = default;

    // Writes up to `frames` interleaved frames of the clip's mixing channel count (1 or 2).
    // Returns how many were written; fewer than asked only at the end of the data or at bad data.
    virtual size_t Read(float* out, size_t frames) = 0;
    // Moves to an absolute frame; false when the data does not allow it.
    virtual bool Seek(int64_t frame) = 0;
    // True once the decoder met data it could not decode (as opposed to a clean end).
    virtual bool failed() const = 0;
};

}  // namespace engine

// RIFF WAVE parsing into float samples.
#include "platform/audio/WavReader.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Turns a RIFF WAVE byte buffer into float samples between -1 and 1. Read walks the chunks from
// byte 12, takes the sample layout from the format chunk and finishes at the first data chunk,
// where SampleAt converts each value by that layout. The format chunk must therefore come before
// the data. Integers are put together byte by byte, lowest first, so they need no alignment and
// read the same on any host.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
// Writers that stream (and cannot go back to fill in the size) leave these in the data chunk's
// size; both mean "up to the end of the file".
constexpr uint32_t kUnknownSizeA = 0;
constexpr uint32_t kUnknownSizeB = 0xFFFFFFFF;

// Relies on Read having accepted the format and bit depth: a float width other than 32 is read as
// 64-bit, and a PCM width other than 8, 16 or 24 as 32-bit.
float SampleAt(const uint8_t* p, uint16_t format, int bits) {
    if (format == kFloat) {
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return float(d);
    }
    switch (bits) {
        case 8:
            // 8-bit PCM is unsigned with its midpoint at 128, so 0 gives -1.0, 128 gives 0.0 and
            // 255 gives about 0.992.
            return (float(p[0]) - 128.0f) / 128.0f;
        case 16:
            return float(int16_t(U16(p))) / 32768.0f;
        case 24: {
            // The three bytes go to the top of the word so that shifting back by 8 extends the
            // sign: FF FF FF becomes 0xFFFFFF00 and then -1.
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            return float(v >> 8) / 8388608.0f;
        }
        default:
            return float(double(int32_t(U32(p))) / 2147483648.0);
    }
}

}  // namespace

bool WavReader::LooksLikeWav(std::span<const uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

// Clears `out` first and may leave it partly filled on failure, so its contents count only after a
// true result.
bool WavReader::Read(std::span<const uint8_t> bytes, Result& out, std::string& error) {
    out = Result{};
    if (!LooksLikeWav(bytes)) {
        error = "not a RIFF WAVE file";
        return false;
    }
    const uint8_t* base = bytes.data();
    const size_t size = bytes.size();
    size_t at = 12;
    bool haveFormat = false;
    uint16_t format = 0;
    int bits = 0;
    int blockAlign = 0;
    while (at + 8 <= size) {
        const uint8_t* chunk = base + at;
        uint32_t chunkSize = U32(chunk + 4);
        size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || body + 16 > size) {
                error = "the format chunk is cut short";
                return false;
            }
            const uint8_t* f = base + body;
            format = U16(f);
            out.channels = U16(f + 2);
            uint32_t rate = U32(f + 4);
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            if (format == kExtensible) {
                if (chunkSize < 40 || body + 40 > size) {
                    error = "the extensible format chunk is cut short";
                    return false;
                }
                // The sub-format GUID starts with the plain format code.
                format = U16(f + 24);
            }
            if (format != kPcm && format != kFloat) {
                error = "only PCM and float WAV data can be played";
                return false;
            }
            bool bitsOk = format == kPcm ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                         : (bits == 32 || bits == 64);
            if (!bitsOk) {
                error = "unsupported bits per sample";
                return false;
            }
            if (out.channels < 1 || out.channels > 32) {
                error = "unsupported channel count";
                return false;
            }
            if (rate < 1000 || rate > 384000) {
                error = "unsupported sample rate";
                return false;
            }
            out.frequency = int(rate);
            // Stereo 16-bit data must have 4-byte blocks, for example. The match keeps the sample
            // offsets in the data loop inside their frame, and it rules out a zero blockAlign,
            // which is a divisor below.
            if (blockAlign != out.channels * (bits / 8)) {
                error = "the block size does not match the channels and bits";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the data chunk comes before the format chunk";
                return false;
            }
            size_t available = size - body;
            size_t announced = chunkSize;
            if (chunkSize == kUnknownSizeA || chunkSize == kUnknownSizeB) {
                announced = available;
            }
            // The clip length follows the announced size, while only the bytes present are
            // decoded. With 4-byte frames, 400 bytes announced and 100 present, this is 100,
            // `samples` gets 25 frames and `truncated` is set.
            out.frames = int64_t(announced / size_t(blockAlign));
            size_t usable = std::min(available, announced);
            int64_t frames = int64_t(usable / size_t(blockAlign));
            out.truncated = usable < announced;
            // Channels after the second are dropped, not mixed in; stepping by blockAlign still
            // skips over their bytes.
            const int mix = out.channels >= 2 ? 2 : 1;
            out.samples.resize(size_t(frames) * size_t(mix));
            const int bytesPer = bits / 8;
            for (int64_t i = 0; i < frames; ++i) {
                const uint8_t* frame = base + body + size_t(i) * size_t(blockAlign);
                for (int c = 0; c < mix; ++c) {
                    float v = SampleAt(frame + c * bytesPer, format, bits);
                    // Float data can carry NaN or huge values; the mixer must never see them.
                    if (!(v >= -1.0f)) {
                        // NaN lands here too, because it fails every ordered comparison. It fails
                        // this one as well and becomes silence, while -1.5 becomes -1.0.
                        v = v < -1.0f ? -1.0f : 0.0f;
                    } else if (v > 1.0f) {
                        v = 1.0f;
                    }
                    out.samples[size_t(i) * size_t(mix) + size_t(c)] = v;
                }
            }
            return true;
        }
        // Chunks are padded to an even size.
        size_t next = body + size_t(chunkSize) + (chunkSize & 1u);
        // Where size_t has 32 bits, a huge chunk size can wrap the sum around. Stopping then keeps
        // the walk moving forward, so the loop is sure to end.
        if (next <= at) {
            break;
        }
        at = next;
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

}  // namespace engine

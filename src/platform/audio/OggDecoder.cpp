// Ogg Vorbis streaming through stb_vorbis. This is the one translation unit that compiles the
// stb_vorbis implementation.
#include "platform/audio/OggDecoder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

// stb_vorbis is C written to also build as C++; its implementation sits in the same header.
#include <stb_vorbis.h>

namespace engine {

namespace {

std::string StbError(int code) {
    switch (code) {
        case VORBIS_outofmem:
            return "out of memory";
        case VORBIS_file_open_failure:
            return "cannot open the file";
        case VORBIS_unexpected_eof:
            return "the data ends inside the headers";
        case VORBIS_missing_capture_pattern:
        case VORBIS_invalid_first_page:
            return "not an Ogg stream";
        case VORBIS_invalid_setup:
        case VORBIS_invalid_stream_structure_version:
        case VORBIS_bad_packet_type:
            return "broken Vorbis headers";
        case VORBIS_feature_not_supported:
            return "an unsupported Vorbis feature";
        default:
            return fmt::format("Vorbis error {}", code);
    }
}

// Real streams need a few hundred kilobytes for their codebooks and buffers. The pages of the
// arena that stay unused are never touched, so they cost address space only.
constexpr int kArenaBytes = 4 << 20;

struct Arena {
    std::unique_ptr<char[]> memory{new char[kArenaBytes]};
    stb_vorbis_alloc alloc{memory.get(), kArenaBytes};
};

}  // namespace

OggDecoder::OggDecoder(stb_vorbis* vorbis, std::unique_ptr<char[]> arena,
                       std::shared_ptr<const std::vector<uint8_t>> bytes)
    : vorbis_(vorbis), arena_(std::move(arena)), bytes_(std::move(bytes)) {
    stb_vorbis_info info = stb_vorbis_get_info(vorbis_);
    channels_ = info.channels;
    mixChannels_ = channels_ >= 2 ? 2 : 1;
    frequency_ = int(info.sample_rate);
}

OggDecoder::~OggDecoder() {
    stb_vorbis_close(vorbis_);
}

std::unique_ptr<OggDecoder> OggDecoder::OpenFile(const std::filesystem::path& path,
                                                 std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (error) {
            *error = "cannot open the file";
        }
        return nullptr;
    }
    int code = 0;
    Arena arena;
    // close_on_free: stb_vorbis closes the file with the decoder, also when opening fails.
    stb_vorbis* vorbis = stb_vorbis_open_file(file, 1, &code, &arena.alloc);
    if (!vorbis) {
        if (error) {
            *error = StbError(code);
        }
        return nullptr;
    }
    return std::unique_ptr<OggDecoder>(new OggDecoder(vorbis, std::move(arena.memory), nullptr));
}

std::unique_ptr<OggDecoder> OggDecoder::OpenMemory(
    std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error) {
    if (!bytes || bytes->size() > size_t(INT32_MAX)) {
        if (error) {
            *error = "no data or more than 2 GB";
        }
        return nullptr;
    }
    int code = 0;
    Arena arena;
    stb_vorbis* vorbis =
        stb_vorbis_open_memory(bytes->data(), int(bytes->size()), &code, &arena.alloc);
    if (!vorbis) {
        if (error) {
            *error = StbError(code);
        }
        return nullptr;
    }
    return std::unique_ptr<OggDecoder>(
        new OggDecoder(vorbis, std::move(arena.memory), std::move(bytes)));
}

namespace {

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, starting at 0.
uint32_t OggCrc(const uint8_t* data, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            }
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // The checksum field itself (bytes 22..25) counts as zero.
        uint8_t b = (i >= 22 && i < 26) ? 0 : data[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

uint64_t Le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

// The granule position of the last intact page inside `window`, or -1.
int64_t LastGranule(std::span<const uint8_t> window) {
    const uint8_t* w = window.data();
    const size_t size = window.size();
    if (size < 27) {
        return -1;
    }
    for (size_t at = size - 27 + 1; at-- > 0;) {
        if (std::memcmp(w + at, "OggS", 4) != 0 || w[at + 4] != 0) {
            continue;
        }
        const size_t segments = w[at + 26];
        if (at + 27 + segments > size) {
            continue;
        }
        size_t body = 0;
        for (size_t k = 0; k < segments; ++k) {
            body += w[at + 27 + k];
        }
        const size_t pageSize = 27 + segments + body;
        if (at + pageSize > size) {
            continue;
        }
        const uint64_t granule = Le64(w + at + 6);
        // No packet ends on this page (all ones), or a position the decoder cannot seek to.
        if (granule > uint64_t(UINT32_MAX)) {
            continue;
        }
        uint32_t stored = uint32_t(w[at + 22]) | uint32_t(w[at + 23]) << 8 |
                          uint32_t(w[at + 24]) << 16 | uint32_t(w[at + 25]) << 24;
        if (OggCrc(w + at, pageSize) != stored) {
            continue;
        }
        return int64_t(granule);
    }
    return -1;
}

// Pages are at most about 64 KB, so the last intact one is normally found in the last 64 KB; a
// damaged tail makes the window grow.
constexpr size_t kFirstWindow = 65536 + 1024;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

enum class Packets { Complete, NeedMore, Broken };

// Gathers packet `wanted` of the stream (1: the comment header, 2: the setup header) from the
// pages at the start.
Packets HeaderPacket(std::span<const uint8_t> bytes, int wanted, std::vector<uint8_t>& packet) {
    packet.clear();
    const uint8_t* b = bytes.data();
    const size_t size = bytes.size();
    size_t at = 0;
    int index = 0;
    while (at + 27 <= size) {
        if (std::memcmp(b + at, "OggS", 4) != 0) {
            return Packets::Broken;
        }
        const size_t segments = b[at + 26];
        if (at + 27 + segments > size) {
            return Packets::NeedMore;
        }
        size_t p = at + 27 + segments;
        for (size_t k = 0; k < segments; ++k) {
            const size_t lace = b[at + 27 + k];
            if (p + lace > size) {
                return Packets::NeedMore;
            }
            if (index == wanted) {
                packet.insert(packet.end(), b + p, b + p + lace);
            }
            p += lace;
            if (lace < 255 && ++index == wanted + 1) {
                return Packets::Complete;
            }
        }
        at = p;
    }
    return Packets::NeedMore;
}

bool CommentLengthsFit(const std::vector<uint8_t>& packet) {
    if (packet.size() < 7 || packet[0] != 3 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0) {
        return true;  // not a comment header at all: stb_vorbis refuses it by itself
    }
    const uint64_t size = packet.size();
    uint64_t at = 7;
    if (at + 4 > size) {
        return false;
    }
    at += 4 + uint64_t(Le32(packet.data() + 7));  // vendor string
    if (at + 4 > size) {
        return false;
    }
    const uint64_t count = Le32(packet.data() + at);
    at += 4;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 4 > size) {
            return false;
        }
        at += 4 + uint64_t(Le32(packet.data() + at));
        if (at > size) {
            return false;
        }
    }
    return true;
}

// Reads a Vorbis packet's bits least significant first; past the end it reads zeros, as
// stb_vorbis does, so both walk a cut packet the same way.
class BitReader {
  public:
    explicit BitReader(const std::vector<uint8_t>& packet) : packet_(packet) {}
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            const size_t byte = size_t(bit_ >> 3);
            if (byte < packet_.size() && (packet_[byte] >> (bit_ & 7) & 1)) {
                value |= uint32_t(1) << i;
            }
        }
        return value;
    }
    void Skip(uint64_t bits) { bit_ += bits; }
    bool exhausted() const { return bit_ >= uint64_t(packet_.size()) * 8; }

  private:
    const std::vector<uint8_t>& packet_;
    uint64_t bit_ = 0;
};

int BitCount(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// (base)^exponent, saturating at 2^62.
uint64_t SaturatingPower(uint64_t base, uint32_t exponent) {
    constexpr uint64_t kCap = uint64_t(1) << 62;
    uint64_t r = 1;
    for (uint32_t i = 0; i < exponent && r < kCap; ++i) {
        r = base != 0 && r > kCap / base ? kCap : r * base;
    }
    return r;
}

// The largest r with r^dimensions <= entries: how many values a lookup-1 codebook stores.
uint64_t Lookup1Values(uint32_t entries, uint32_t dimensions) {
    if (dimensions == 1) {
        return entries;
    }
    uint64_t r = 0;
    while (SaturatingPower(r + 1, dimensions) <= entries) {
        ++r;
    }
    return r;
}

// stb_vorbis sizes a lookup-1 codebook with float powers of its estimate of the largest r with
// r^dimensions <= entries, and casts them to int: a codebook with many dimensions (2^31 and up)
// or none overflows that cast. Its estimate is off by at most one, so the powers it takes stay
// below (r + 2)^dimensions; entry-times-dimension products of lookup-2 codebooks are int too.
// Real encoders stay far below both limits.
bool LookupFits(uint32_t type, uint32_t entries, uint32_t dimensions) {
    constexpr uint64_t kIntMax = 0x7fffffff;
    if (type == 2) {
        return uint64_t(entries) * dimensions <= kIntMax;
    }
    return dimensions != 0 &&
           SaturatingPower(Lookup1Values(entries, dimensions) + 2, dimensions) <= kIntMax;
}

// Walks the setup header's codebooks the way stb_vorbis reads them, up to the first one it
// would refuse by itself, and rejects a lookup that would overflow its arithmetic.
bool CodebooksFit(const std::vector<uint8_t>& packet) {
    if (packet.size() < 7 || packet[0] != 5 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0) {
        return true;
    }
    BitReader bits(packet);
    bits.Skip(7 * 8);
    const uint32_t count = bits.Bits(8) + 1;
    for (uint32_t book = 0; book < count; ++book) {
        if (bits.Bits(24) != 0x564342) {
            return true;
        }
        const uint32_t dimensions = bits.Bits(16);
        const uint32_t entries = bits.Bits(24);
        const bool ordered = bits.Bits(1) != 0;
        const bool sparse = !ordered && bits.Bits(1) != 0;
        if (dimensions == 0 && entries != 0) {
            return true;
        }
        if (ordered) {
            uint32_t entry = 0;
            uint32_t length = bits.Bits(5) + 1;
            while (entry < entries) {
                const uint32_t n = bits.Bits(BitCount(entries - entry));
                if (length >= 32 || n > entries - entry) {
                    return true;
                }
                entry += n;
                ++length;
            }
        } else {
            for (uint32_t e = 0; e < entries; ++e) {
                if (sparse && bits.Bits(1) == 0) {
                    continue;
                }
                if (bits.Bits(5) + 1 == 32) {
                    return true;
                }
            }
            if (bits.exhausted()) {
                return true;  // the rest reads as zeros, which no codebook sync matches
            }
        }
        const uint32_t type = bits.Bits(4);
        if (type > 2) {
            return true;
        }
        if (type == 0) {
            continue;
        }
        if (!LookupFits(type, entries, dimensions)) {
            return false;
        }
        bits.Skip(64);  // minimum and delta
        const uint32_t valueBits = bits.Bits(4) + 1;
        bits.Skip(1);  // sequence flag
        bits.Skip(
            (type == 1 ? Lookup1Values(entries, dimensions) : uint64_t(entries) * dimensions) *
            valueBits);
    }
    return true;
}

// Both header checks. NeedMore: the data seen so far ends inside a header. `whole` says that
// `bytes` is all the stream has: then a header cut short is refused, since stb_vorbis would go
// on reading zeros past the end (a comment count it cannot allocate for and then walks, a
// codebook the check never saw) and such a stream holds no sound anyway.
enum class Verdict { Fits, Broken, NeedMore };
Verdict CheckPackets(std::span<const uint8_t> bytes, bool whole, std::string& error) {
    std::vector<uint8_t> packet;
    Verdict verdict = Verdict::Fits;
    for (int index = 1; index <= 2 && verdict == Verdict::Fits; ++index) {
        switch (HeaderPacket(bytes, index, packet)) {
            case Packets::Broken:
                return Verdict::Fits;  // not an Ogg stream: stb_vorbis refuses it by itself
            case Packets::NeedMore:
                verdict = Verdict::NeedMore;
                break;
            case Packets::Complete:
                if (index == 1 ? !CommentLengthsFit(packet) : !CodebooksFit(packet)) {
                    error = index == 1 ? "broken Vorbis comment header" : "broken Vorbis codebook";
                    return Verdict::Broken;
                }
                break;
        }
    }
    if (verdict == Verdict::NeedMore && whole) {
        error = "the data ends inside the headers";
        return Verdict::Broken;
    }
    return verdict;
}

constexpr size_t kMaxHeaderBytes = size_t(16) << 20;

}  // namespace

bool OggDecoder::CheckHeaders(std::span<const uint8_t> bytes, std::string& error) {
    return CheckPackets(bytes, true, error) != Verdict::Broken;
}

bool OggDecoder::CheckFileHeaders(const std::filesystem::path& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open the file";
        return false;
    }
    std::vector<uint8_t> head;
    Verdict verdict = Verdict::NeedMore;
    for (size_t want = 65536; want <= kMaxHeaderBytes; want *= 4) {
        size_t had = head.size();
        head.resize(want);
        head.resize(had + std::fread(head.data() + had, 1, want - had, file));
        verdict = CheckPackets(head, head.size() < want, error);
        if (verdict != Verdict::NeedMore || head.size() < want) {
            break;
        }
    }
    std::fclose(file);
    if (verdict == Verdict::NeedMore && head.size() >= kMaxHeaderBytes) {
        // Past this the check would have to let stb_vorbis read codebooks it has not seen.
        error = "Vorbis headers larger than 16 MB";
        return false;
    }
    return verdict != Verdict::Broken;
}

int64_t OggDecoder::MeasureLength(std::span<const uint8_t> bytes) {
    for (size_t window = kFirstWindow;; window *= 4) {
        size_t take = std::min(window, bytes.size());
        int64_t granule = LastGranule(bytes.subspan(bytes.size() - take));
        if (granule >= 0 || take == bytes.size()) {
            return granule;
        }
    }
}

int64_t OggDecoder::MeasureFileLength(const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return -1;
    }
    int64_t result = -1;
    std::vector<uint8_t> buffer;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        for (size_t window = kFirstWindow; end > 0; window *= 4) {
            size_t take = std::min(window, size_t(end));
            buffer.resize(take);
            if (std::fseek(file, long(size_t(end) - take), SEEK_SET) != 0 ||
                std::fread(buffer.data(), 1, take, file) != take) {
                break;
            }
            result = LastGranule(buffer);
            if (result >= 0 || take == size_t(end)) {
                break;
            }
        }
    }
    std::fclose(file);
    return result;
}

size_t OggDecoder::Read(float* out, size_t frames) {
    if (failed_) {
        return 0;
    }
    size_t done = 0;
    while (done < frames) {
        size_t want = frames - done;
        if (want > (1u << 20)) {
            want = 1u << 20;
        }
        int got = stb_vorbis_get_samples_float_interleaved(
            vorbis_, mixChannels_, out + done * size_t(mixChannels_), int(want) * mixChannels_);
        if (got <= 0) {
            int code = stb_vorbis_get_error(vorbis_);
            if (code != VORBIS__no_error) {
                failed_ = true;
            }
            break;
        }
        done += size_t(got);
    }
    return done;
}

bool OggDecoder::Seek(int64_t frame) {
    if (frame < 0 || frame > int64_t(UINT32_MAX)) {
        return false;
    }
    if (frame == 0) {
        return stb_vorbis_seek_start(vorbis_) != 0;
    }
    return stb_vorbis_seek(vorbis_, unsigned(frame)) != 0;
}

}  // namespace engine

// Drawing version-4 UUIDs and writing and reading their text form.
#include "platform/services/Uuid.h"

#include <random>

namespace services {

namespace {

// Identifiers are drawn from a per-thread generator, then stamped with version and variant bits.
// ToString and Parse share one layout, with hyphens at fixed places between hex pairs, so text
// written by one is read back by the other.
constexpr char kHex[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHyphenAt(size_t i) {
    // Text positions for groups of 8, 4, 4 and 4 digits: 8, then 8+1+4 = 13, 18 and 23.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

Uuid Uuid::NewRandomV4() {
    // One generator per thread, seeded once from the system's entropy: drawing stays cheap on
    // the frame thread and two threads never share a sequence.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        // Eight draws feed the seed, since a single one would allow far fewer starting states.
        std::seed_seq seed{device(), device(), device(), device(),
                           device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    Uuid u;
    // Two 64-bit draws fill the 16 bytes, lowest byte first.
    for (size_t i = 0; i < u.bytes.size(); i += 8) {
        std::uint64_t r = generator();
        for (size_t b = 0; b < 8; ++b)
            u.bytes[i + b] = static_cast<std::uint8_t>(r >> (8 * b));
    }
    // The high half becomes 4 and the low half stays random: 0xab turns into 0x4b.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0f) | 0x40);
    // Only the top two bits are fixed: 0xff turns into 0xbf.
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3f) | 0x80);
    return u;
}

std::string Uuid::ToString() const {
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0f];
    }
    return out;
}

std::optional<Uuid> Uuid::Parse(std::string_view text) {
    // The exact length also bounds the nibble count to 32, so the byte index stays below 16.
    if (text.size() != 36)
        return std::nullopt;
    Uuid u;
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHyphenAt(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        int v = HexValue(text[i]);
        if (v < 0)
            return std::nullopt;
        std::uint8_t& byte = u.bytes[nibble / 2];
        // The first digit of a pair overwrites the byte and the second is merged in: "a7" gives
        // 0xa0, then 0xa7.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
        ++nibble;
    }
    return u;
}

}  // namespace services

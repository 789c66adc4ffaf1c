// 128-bit identifiers: the random (version 4) kind, its text form, and the service that draws
// them, so a test can make them predictable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace services {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // "00000000-0000-0000-0000-000000000000".
    static Uuid Zero() { return {}; }
    // Sixteen random bytes with the version (4) and variant (10xx) bits set.
    static Uuid NewRandomV4();
    // 32 lower-case hex digits in groups of 8, 4, 4, 4 and 12 joined by hyphens.
    std::string ToString() const;
    // The text form in either case; none for anything else.
    static std::optional<Uuid> Parse(std::string_view text);

    bool IsZero() const { return *this == Zero(); }
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

class UuidSource {
  public:
    virtual ~UuidSource() = default;
    // A new version-4 identifier; any thread.
    virtual Uuid NewV4() = 0;
};

}  // namespace services

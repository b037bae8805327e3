#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Cp936.h"

namespace core {

// A length byte followed by at most Capacity text bytes.
template <std::size_t Capacity>
struct ShortString {
    std::uint8_t Length = 0;
    char Bytes[Capacity] = {};

    // A length byte above the capacity reads as the capacity.
    std::string_view Text() const {
        return {Bytes, Length > Capacity ? Capacity : static_cast<std::size_t>(Length)};
    }

    // Keeps the longest prefix of whole characters that fits; the unused bytes
    // are zeroed so that written records do not depend on earlier contents.
    void Assign(std::string_view text) {
        std::string_view kept = CutToBytes(text, Capacity);
        std::fill(std::copy(kept.begin(), kept.end(), Bytes), Bytes + Capacity, '\0');
        Length = static_cast<std::uint8_t>(kept.size());
    }
};

// What a record holds of a class name and of a unit name, in bytes.
constexpr std::size_t kNameCapacity = 50;
constexpr std::size_t kUnitNameCapacity = 16;

// The node record: the unit of the tree file, 76 bytes, integers little-endian.
struct NodeRecord {
    ShortString<kNameCapacity> Name;
    ShortString<kUnitNameCapacity> UnitName;
    std::int32_t Level = 0;
    std::int32_t SavedPosition = 0;
};

constexpr std::size_t kNodeRecordSize = 76;

static_assert(sizeof(NodeRecord) == kNodeRecordSize);
static_assert(offsetof(NodeRecord, Name) == 0);
static_assert(offsetof(NodeRecord, UnitName) == 51);
static_assert(offsetof(NodeRecord, Level) == 68);
static_assert(offsetof(NodeRecord, SavedPosition) == 72);
// Records are copied to and from files as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// Whether `stored` is what a record's text of `capacity` bytes keeps of the
// longer `whole`: its first bytes, cut at a whole character.
inline bool HoldsCutOf(std::string_view stored, std::string_view whole, std::size_t capacity) {
    return whole.size() > stored.size() && CutToBytes(whole, capacity) == stored;
}

NodeRecord MakeNodeRecord(std::string_view name, std::string_view unitName, std::int32_t level,
                          std::int32_t savedPosition = 0);

}  // namespace core

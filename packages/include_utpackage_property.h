// The tagged property stream at the start of an exported object's data: a
// chain of TPropUT records, one per tag, ended by the name "None".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "include_utpackage.h"

namespace pkg {

enum TPropKindUT : uint8_t {
    pkNone = 0,
    pkColor = 1,
    pkVector = 2,
    pkRotator = 3,
    pkScale = 4,
    pkPointRegion = 5,
    pkByte = 6,
    pkObject = 7,
    pkName = 8,
    pkDropped = 9,
    pkIndex = 10,
    pkInt = 11,
    pkFloat = 12,
    pkObjectSized = 13,
    pkString = 14,
    pkBool = 15,
};

struct TPropValColorUT {
    uint8_t R = 0, G = 0, B = 0, A = 0;
};
struct TPropValVectorUT {
    uint32_t X = 0, Y = 0, Z = 0; // float bits
};
struct TPropValRotatorUT {
    int32_t Pitch = 0, Yaw = 0, Roll = 0;
};
struct TPropValScaleUT {
    uint8_t Lead = 0;
    uint32_t X = 0, Y = 0, Z = 0, Rate = 0;
    uint8_t Axis = 0;
};
struct TPropValPointRegionUT {
    int32_t Lead = 0;
    int32_t ZoneRef = 0;
    int32_t LeafIndex = 0;
    uint8_t ZoneNumber = 0;
};
struct TPropValDropUT {
    uint16_t Word1 = 0;
    uint8_t Byte1 = 0, Byte2 = 0;
    uint16_t Word2 = 0;
};

using TPropValueUT = std::variant<std::monostate, TPropValColorUT, TPropValVectorUT, TPropValRotatorUT,
                                  TPropValScaleUT, TPropValPointRegionUT, TPropValDropUT>;

// Limits on one object's property stream.
constexpr int kMaxPropertiesPerObject = 1024;
constexpr size_t kMaxPropertyText = 4096;

struct TPropUT {
    TPropUT() = default;
    TPropUT(const TPropUT &) = delete;
    TPropUT &operator=(const TPropUT &) = delete;
    ~TPropUT(); // frees the rest of the chain without recursion

    std::unique_ptr<TPropUT> Next; // the property before this one in the file
    std::string Name;              // "Name", "Name.Struct", "Name(3)"
    int32_t Value = 0;             // byte, reference, name index, index, int, float bits, bool
    uint8_t Kind = pkNone;
    TPropValueUT Struct; // pkColor .. pkPointRegion, pkDropped
    std::string Text;    // pkString
};

} // namespace pkg

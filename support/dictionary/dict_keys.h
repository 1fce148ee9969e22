#pragma once
// Keys of the items the lookups read (Dict_NameKey of the name in quotes; the
// others have no name and are written in sources as "+" and the key in
// decimal, e.g. "+-1723395788" or "+2571571508" for 0x99471334).

#include <cstdint>

inline constexpr std::uint32_t DICT_KEY_OBJECTS = 0x84C8DDD9;     // "ListOfAllObjects"
inline constexpr std::uint32_t DICT_KEY_ATTRIBUTES = 0xA2CB135B;  // "ListOfAllAttributes"
inline constexpr std::uint32_t DICT_KEY_VERSION = 0x24089F27;     // "version"
inline constexpr std::uint32_t DICT_KEY_TITLE = 0x337DF157;       // "title"
inline constexpr std::uint32_t DICT_KEY_CASE_SENSITIVE = 0xDE3B9E8B;  // "casesensitive"
inline constexpr std::uint32_t DICT_KEY_AGENCIES = 0x283B4A79;    // "Agencies"
inline constexpr std::uint32_t DICT_KEY_EXCHANGE_EDITION = 0x99471334;
inline constexpr std::uint32_t DICT_KEY_PRODUCT_EDITION = 0xE18F502C;
inline constexpr std::uint32_t DICT_KEY_PRODUCT_DESCRIPTION = 0x2564BFE6;
inline constexpr std::uint32_t DICT_KEY_PRODUCT_SPEC = 0xF5DDBFF0;
inline constexpr std::uint32_t DICT_KEY_WRITE_PROFILE = 0x12DF42C0;
inline constexpr std::uint32_t DICT_KEY_READ_PROFILE = 0xD95B1A2D;
inline constexpr std::uint32_t DICT_KEY_ALT_VERSION = 0xB2533767;
inline constexpr std::uint32_t DICT_KEY_PATTERN_VALUES = 0x06DCC46F;
inline constexpr std::uint32_t DICT_KEY_PATTERNS = 0x62E14608;
inline constexpr std::uint32_t DICT_KEY_DEFAULT_LIST = 0x29C0DE06;
inline constexpr std::uint32_t DICT_KEY_SPATIAL_ATTRIBUTES = 0x66FB76AF;
inline constexpr std::uint32_t DICT_KEY_CODE = 0x759E67F2;         // "dx90code"
inline constexpr std::uint32_t DICT_KEY_COUNTRY = 0x5CFE96A3;      // "country"
inline constexpr std::uint32_t DICT_KEY_SECOND_CODE = 0x033551F7;
inline constexpr std::uint32_t DICT_KEY_TYPE = 0x3E97ED4D;         // "type"
inline constexpr std::uint32_t DICT_KEY_SHIFT = 0x17D65592;        // "shift"
inline constexpr std::uint32_t DICT_KEY_PRECISION = 0x4B6C4493;
inline constexpr std::uint32_t DICT_KEY_MIN = 0x4EFD5C2F;          // "min"
inline constexpr std::uint32_t DICT_KEY_MAX = 0x20253CB2;          // "max"
inline constexpr std::uint32_t DICT_KEY_GROUP = 0x4D9F54F9;        // "group"
inline constexpr std::uint32_t DICT_KEY_FORMAT = 0xC382B11D;       // "format"
inline constexpr std::uint32_t DICT_KEY_VALUES = 0x7EB3A5BC;       // "values"
inline constexpr std::uint32_t DICT_KEY_VALUE_CODES = 0x319AC14E;
inline constexpr std::uint32_t DICT_KEY_VALUE_REFS = 0x9ACEF561;
inline constexpr std::uint32_t DICT_KEY_GEOMETRY = 0x479613EB;     // "geometry"
inline constexpr std::uint32_t DICT_KEY_GROUP_A = 0xFDC7DBB3;      // "group_A"
inline constexpr std::uint32_t DICT_KEY_GROUP_B = 0x67786804;      // "group_B"
inline constexpr std::uint32_t DICT_KEY_GROUP_C = 0xA7C204A8;      // "group_C"
inline constexpr std::uint32_t DICT_KEY_GROUP_D = 0x89760929;      // "group_D"

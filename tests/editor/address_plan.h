#pragma once
// The dictionary the address tests build their charts on: address points and
// roads, with a name and the street, district, town, territory and region
// names the address tool copies.

namespace editor_test {

inline constexpr const char* kAddressPlanSource = R"(
string title "address_objects";
idcode ListOfAllObjects { ADDRPT ROADS };
idcode ListOfAllAttributes { NAME STRNAM DSTNAM TWNNAM TERNAM REGNAM };
ADDRPT { uint2 dx90code 60020; idcode group_A { STRNAM DSTNAM TWNNAM TERNAM REGNAM }; }
ROADS { uint2 dx90code 60160; idcode group_A { NAME STRNAM DSTNAM TWNNAM TERNAM REGNAM }; }
NAME { uint2 dx90code 60010; byte type 8; }
STRNAM { uint2 dx90code 60030; byte type 8; }
DSTNAM { uint2 dx90code 61062; byte type 8; }
TWNNAM { uint2 dx90code 61063; byte type 8; }
TERNAM { uint2 dx90code 61064; byte type 8; }
REGNAM { uint2 dx90code 61065; byte type 8; }
)";

}  // namespace editor_test

/*
 * Gives names to the catalogue numbers with which the presentation procedures ask for attributes
 * and compare classes. Attribute codes go to readers such as Pres_ReadAttr and Pres_RealAttr,
 * while class codes are compared with what ch_GetFeatureCode returns. The two number ranges
 * overlap, so each has its own namespace: 42 is CATOBS as an attribute and DEPARE as a class.
 * These are compile-time constants with no state, and the values must match the codes in the chart
 * data, so they cannot be renumbered.
 */
#pragma once
// Codes of the S-57 object catalogue (edition 3.1) the presentation
// procedures read: attribute codes by acronym in S57Attr, object class
// codes in S57Class.

#include <cstdint>

namespace S57Attr {
inline constexpr std::int16_t BCNSHP = 2;
inline constexpr std::int16_t BOYSHP = 4;
inline constexpr std::int16_t BURDEP = 5;
inline constexpr std::int16_t CATACH = 8;
inline constexpr std::int16_t CATBRG = 9;
inline constexpr std::int16_t CATCBL = 11;
inline constexpr std::int16_t CATCOA = 15;
inline constexpr std::int16_t CATCON = 17;
inline constexpr std::int16_t CATCOV = 18;
inline constexpr std::int16_t CATDAM = 20;
inline constexpr std::int16_t CATDIS = 21;
inline constexpr std::int16_t CATDPG = 23;
inline constexpr std::int16_t CATFRY = 25;
inline constexpr std::int16_t CATFIF = 26;
inline constexpr std::int16_t CATGAT = 29;
inline constexpr std::int16_t CATHAF = 30;
inline constexpr std::int16_t CATLND = 34;
inline constexpr std::int16_t CATLMK = 35;
inline constexpr std::int16_t CATLAM = 36;
inline constexpr std::int16_t CATLIT = 37;
inline constexpr std::int16_t CATMOR = 40;
inline constexpr std::int16_t CATOBS = 42;
inline constexpr std::int16_t CATPIP = 47;
inline constexpr std::int16_t CATPRA = 48;
inline constexpr std::int16_t CATRAS = 51;
inline constexpr std::int16_t CATTRK = 54;
// Read together with RESTRN to choose the restricted-area case; without RESTRN it decides alone.
inline constexpr std::int16_t CATREA = 56;
inline constexpr std::int16_t CATSLC = 60;
inline constexpr std::int16_t CATSIL = 63;
inline constexpr std::int16_t CATSLO = 64;
inline constexpr std::int16_t CATSPM = 66;
inline constexpr std::int16_t CATVEG = 68;
inline constexpr std::int16_t CATWRK = 71;
inline constexpr std::int16_t CATZOC = 72;
inline constexpr std::int16_t COLOUR = 75;
inline constexpr std::int16_t COMCHA = 77;
inline constexpr std::int16_t CONDTN = 81;
inline constexpr std::int16_t CONRAD = 82;
inline constexpr std::int16_t CONVIS = 83;
inline constexpr std::int16_t CURVEL = 84;
inline constexpr std::int16_t DRVAL1 = 87;
inline constexpr std::int16_t DRVAL2 = 88;
inline constexpr std::int16_t ELEVAT = 90;
inline constexpr std::int16_t FUNCTN = 94;
inline constexpr std::int16_t INFORM = 102;
inline constexpr std::int16_t LITCHR = 107;
inline constexpr std::int16_t LITVIS = 108;
inline constexpr std::int16_t MARSYS = 109;
inline constexpr std::int16_t NATSUR = 113;
inline constexpr std::int16_t NATQUA = 114;
inline constexpr std::int16_t OBJNAM = 116;
inline constexpr std::int16_t ORIENT = 117;
inline constexpr std::int16_t PRODCT = 123;
inline constexpr std::int16_t QUASOU = 125;
// A list attribute: one feature can carry several restrictions, so it is tested for groups of
// values, not compared with a single one.
inline constexpr std::int16_t RESTRN = 131;
inline constexpr std::int16_t SECTR1 = 136;
inline constexpr std::int16_t SECTR2 = 137;
inline constexpr std::int16_t SIGPER = 142;
inline constexpr std::int16_t STATUS = 149;
inline constexpr std::int16_t TECSOU = 156;
inline constexpr std::int16_t TOPSHP = 171;
// Value 4 is taken as two-way by the route procedures, which mostly need ORIENT as well before
// they turn a symbol.
inline constexpr std::int16_t TRAFIC = 172;
inline constexpr std::int16_t VALDCO = 174;
inline constexpr std::int16_t VALLMA = 175;
inline constexpr std::int16_t VALMAG = 176;
inline constexpr std::int16_t VALNMR = 178;
inline constexpr std::int16_t VALSOU = 179;
inline constexpr std::int16_t VERCLR = 181;
inline constexpr std::int16_t VERCCL = 182;
inline constexpr std::int16_t VERCOP = 183;
inline constexpr std::int16_t VERCSA = 184;
inline constexpr std::int16_t WATLEV = 187;
inline constexpr std::int16_t CAT_TS = 188;
inline constexpr std::int16_t NINFOM = 300;
inline constexpr std::int16_t NOBJNM = 301;
// Unsigned, unlike the feature attributes above, so passing it to a helper that takes std::int16_t
// converts the type.
inline constexpr std::uint16_t QUAPOS = 402;  // of nodes and edges
}  // namespace S57Attr

namespace S57Class {
// Class codes are int, and an attribute code converts to int silently, so the compiler does not
// catch a mix-up of the two namespaces.
inline constexpr int DEPARE = 42;
inline constexpr int DEPCNT = 43;
inline constexpr int DRGARE = 46;
inline constexpr int LIGHTS = 75;
inline constexpr int LITFLT = 76;
inline constexpr int LITVES = 77;
inline constexpr int OBSTRN = 86;
inline constexpr int RDOCAL = 104;
inline constexpr int UWTROC = 153;
inline constexpr int WRECKS = 159;
}  // namespace S57Class

#pragma once
// LoadPolishMap: a Polish map file (.mp) becomes one working chart of the
// scheme's dictionary holding every level, or one chart per zoom level. The
// file is read twice: header, address tables, extent and counts first; then,
// after the charts are made, every object through the scheme's entries;
// then turn restrictions, road nodes, checks, duplicate addresses and the
// summary.

#include <cstdint>
#include <functional>

#include "chart/model/chart_handle.h"

struct ConversionJob;
struct DictNode;

inline constexpr int kPolishChartSlots = 10;

// Reader flags (the batch switch in brackets).
inline constexpr std::uint32_t kPolishFlagChartPerLevel = 0x1;
inline constexpr std::uint32_t kPolishFlagIgnored = 0x2;
inline constexpr std::uint32_t kPolishFlagPlaceholders = 0x10;
inline constexpr std::uint32_t kPolishFlagProgress = 0x40;
inline constexpr std::uint32_t kPolishFlagRuleAddress = 0x80;     // ruleaddress
// 0x100 derive levels and 0x800 level scales: polish_scheme.h
inline constexpr std::uint32_t kPolishFlagRuleSpeed = 0x200;      // rulespeed
inline constexpr std::uint32_t kPolishFlagExternTurns = 0x400;    // set when a .noturn file exists
inline constexpr std::uint32_t kPolishFlagLineAddress = 0x1000;   // lineaddress
// 0x2000 base level only (baseonly, multilevels): polish_scheme.h
inline constexpr std::uint32_t kPolishFlagNoBuildings = 0x4000;   // nobuilds

// The number of charts placed in charts[0 ...] (1 or more), 0 when nothing
// was loaded. scheme: the parsed converter scheme (its root); scale: the
// charts' scale denominator, 0 for 10000. Messages and progress go to the
// job. secondPassLine, when set, is called at each line of the second pass
// with its number (a test throws from it to exercise the recovery).
int LoadPolishMap(ConversionJob& job, const char* path, _chart_* charts[kPolishChartSlots], const DictNode* scheme,
                  double scale, std::uint32_t flags,
                  const std::function<void(std::int32_t lineNumber)>& secondPassLine = {});

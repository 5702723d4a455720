#include "render/text/wrap/LineBreakRules.h"

#include <algorithm>
#include <iterator>

namespace {

struct LineBreakCodeRange {
    uint32_t mFirst, mLast;
};

// Sorted, disjoint ranges.
constexpr LineBreakCodeRange kWordScripts[] = {
    {0x0000, 0x024F}, {0x0370, 0x052F}, {0x0600, 0x06FF}, {0x0750, 0x077F},   {0x08A0, 0x08FF},   {0x1E00, 0x1FFF},
    {0x2019, 0x2019}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10E60, 0x10E7F}, {0x1EE00, 0x1EEFF},
};

constexpr LineBreakCodeRange kNoBreakBefore[] = {
    {0x0021, 0x0021}, {0x0029, 0x0029}, {0x002C, 0x002C}, {0x002E, 0x002E}, {0x003A, 0x003B}, {0x003F, 0x003F},
    {0x005D, 0x005D}, {0x00BB, 0x00BB}, {0x2010, 0x2010}, {0x2013, 0x2015}, {0x2019, 0x2019}, {0x201D, 0x201D},
    {0x2025, 0x2026}, {0x203C, 0x203C}, {0x2047, 0x2049}, {0x3001, 0x3002}, {0x3005, 0x3005}, {0x3009, 0x3009},
    {0x300B, 0x300B}, {0x300D, 0x300D}, {0x300F, 0x300F}, {0x3011, 0x3011}, {0x3015, 0x3015}, {0x3017, 0x3017},
    {0x3019, 0x3019}, {0x301C, 0x301C}, {0x301F, 0x301F}, {0x3033, 0x3035}, {0x303B, 0x303B}, {0x3041, 0x3041},
    {0x3043, 0x3043}, {0x3045, 0x3045}, {0x3047, 0x3047}, {0x3049, 0x3049}, {0x3063, 0x3063}, {0x3083, 0x3083},
    {0x3085, 0x3085}, {0x3087, 0x3087}, {0x308E, 0x308E}, {0x3095, 0x3096}, {0x30A0, 0x30A1}, {0x30A3, 0x30A3},
    {0x30A5, 0x30A5}, {0x30A7, 0x30A7}, {0x30A9, 0x30A9}, {0x30C3, 0x30C3}, {0x30E3, 0x30E3}, {0x30E5, 0x30E5},
    {0x30E7, 0x30E7}, {0x30EE, 0x30EE}, {0x30F5, 0x30F6}, {0x30FB, 0x30FE}, {0x31F0, 0x31FF}, {0xFF01, 0xFF01},
    {0xFF09, 0xFF09}, {0xFF1A, 0xFF1A}, {0xFF1F, 0xFF1F}, {0xFF5D, 0xFF5D}, {0xFF60, 0xFF60},
};

constexpr LineBreakCodeRange kNoBreakAfter[] = {
    {0x0028, 0x0028}, {0x005B, 0x005B}, {0x00AB, 0x00AB}, {0x2014, 0x2015}, {0x2018, 0x2018}, {0x201C, 0x201C},
    {0x2025, 0x2026}, {0x3008, 0x3008}, {0x300A, 0x300A}, {0x300C, 0x300C}, {0x300E, 0x300E}, {0x3010, 0x3010},
    {0x3014, 0x3014}, {0x3016, 0x3016}, {0x3018, 0x3018}, {0x301D, 0x301D}, {0x3033, 0x3035}, {0xFF08, 0xFF08},
    {0xFF5B, 0xFF5B}, {0xFF5F, 0xFF5F},
};

template <size_t N>
bool LineBreakInRanges(const LineBreakCodeRange (&ranges)[N], uint32_t code) {
    const LineBreakCodeRange* found = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                              [](uint32_t c, const LineBreakCodeRange& r) { return c < r.mFirst; });
    return found != std::begin(ranges) && code <= (found - 1)->mLast;
}

bool LineBreakIsWhitespace(uint32_t code) { return code == '\t' || code == '\n' || code == '\r' || code == ' '; }

// A character's part in the rules, one bit each.
constexpr uint8_t kLineBreakWordScript = 1;
constexpr uint8_t kLineBreakNoBefore = 2;
constexpr uint8_t kLineBreakNoAfter = 4;
// Below this every code is classed through a table; from it to kLineBreakPlainEnd
// no code is in any set (ideographs, Hangul, Yi...); above, the ranges are searched.
constexpr uint32_t kLineBreakTableEnd = 0x3200;
constexpr uint32_t kLineBreakPlainEnd = 0xFB50;

uint8_t LineBreakClassFromRanges(uint32_t code) {
    return uint8_t((LineBreakInRanges(kWordScripts, code) ? kLineBreakWordScript : 0) |
                   (LineBreakInRanges(kNoBreakBefore, code) ? kLineBreakNoBefore : 0) |
                   (LineBreakInRanges(kNoBreakAfter, code) ? kLineBreakNoAfter : 0));
}

struct LineBreakClassTable {
    uint8_t mClasses[kLineBreakTableEnd] = {};
};

template <size_t N>
constexpr void LineBreakMark(LineBreakClassTable& table, const LineBreakCodeRange (&ranges)[N], uint8_t bit) {
    for (const LineBreakCodeRange& range : ranges)
        for (uint32_t code = range.mFirst; code <= range.mLast && code < kLineBreakTableEnd; ++code)
            table.mClasses[code] |= bit;
}

// Made by the compiler from the ranges, so no first layout waits for it.
constexpr LineBreakClassTable LineBreakMakeClassTable() {
    LineBreakClassTable table;
    LineBreakMark(table, kWordScripts, kLineBreakWordScript);
    LineBreakMark(table, kNoBreakBefore, kLineBreakNoBefore);
    LineBreakMark(table, kNoBreakAfter, kLineBreakNoAfter);
    return table;
}

constexpr LineBreakClassTable kLineBreakClasses = LineBreakMakeClassTable();

uint8_t LineBreakClass(uint32_t code) {
    if (code < kLineBreakTableEnd)
        return kLineBreakClasses.mClasses[code];
    if (code < kLineBreakPlainEnd)
        return 0;
    return LineBreakClassFromRanges(code);
}

}  // namespace

bool IsWordScript(uint32_t code) { return LineBreakInRanges(kWordScripts, code); }
bool IsNoBreakBefore(uint32_t code) { return LineBreakInRanges(kNoBreakBefore, code); }
bool IsNoBreakAfter(uint32_t code) { return LineBreakInRanges(kNoBreakAfter, code); }

bool IsBreakAllowed(uint32_t previous, uint32_t next) {
    if (LineBreakIsWhitespace(previous) || LineBreakIsWhitespace(next))
        return true;
    const uint8_t before = LineBreakClass(previous);
    const uint8_t after = LineBreakClass(next);
    if ((before & after & kLineBreakWordScript) != 0)
        return false;
    if ((after & kLineBreakNoBefore) != 0)
        return false;
    if ((before & kLineBreakNoAfter) != 0)
        return false;
    return true;
}

#include "core/text/KeywordTables.h"

#include <iterator>

#include "core/console/ErrorMacros.h"

namespace {

constinit const PlatformEntry kPlatforms[] = {
    {"None", "None", 0},       {"All", "All", 1},         {"PC", "PC", 2},
    {"Wii", "Wii", 3},         {"Xbox", "Xbox", 4},       {"PS3", "PS3", 5},
    {"Mac", "Mac", 6},         {"iPhone", "iPhone", 7},   {"Android", "Android", 8},
    {"Vita", "Vita", 9},       {"Linux", "Linux", 10},    {"PS4", "PS4", 11},
    {"XBOne", "XBOne", 12},    {"WiiU", "WiiU", 13},      {"Win10", "Win10", 14},
};

constexpr int32_t kPlatformCount = static_cast<int32_t>(std::size(kPlatforms));
constexpr int32_t kHttpMethodCount = static_cast<int32_t>(std::size(kHttpMethodKeys));

}  // namespace

std::span<const PlatformEntry> GetPlatformTable() {
    return kPlatforms;
}

int32_t PlatformNumberFromName(Symbol name) {
    for (const PlatformEntry& entry : kPlatforms)
        if (entry.mName == name)
            return entry.mNumber;
    return 0;
}

const char* PlatformNameFromNumber(int32_t number) {
    if (number < 0 || number >= kPlatformCount)
        return "Unknown";
    return kPlatforms[number].mpName;
}

const char* HttpMethodName(int32_t method) {
    static constexpr const char* kNames[] = {"NONE", "GET", "POST", "PUT", "DELETE"};
    static_assert(std::size(kNames) == std::size(kHttpMethodKeys));
    if (method < 0 || method >= kHttpMethodCount)
        return nullptr;
    return kNames[method];
}

Symbol HttpMethodKey(int32_t method) {
    // Negative numbers are as unknown as large ones.
    if (method < 0 || method >= kHttpMethodCount)
        return kHttpMethodKeys[0];
    return kHttpMethodKeys[method];
}

bool TextAlignmentFlagsFromText(const String& text, int32_t& ioFlags) {
    for (const TextAlignmentEntry& entry : kTextAlignments) {
        if (entry.mText == text) {
            ioFlags = entry.mFlags;
            return true;
        }
    }
    KV_ERROR_MSG("Unknown text alignment '%s'", text.c_str());
    return false;
}

int32_t FindKeywordIndex(std::span<const Symbol> table, Symbol key) {
    if (key.IsEmpty())
        return -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == key)
            return static_cast<int32_t>(i);
    return -1;
}

Symbol KeywordAt(std::span<const Symbol> table, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return Symbol();
    return table[index];
}

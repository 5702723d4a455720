#include "render/text/style/TextColorTable.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

namespace {

const std::map<std::string_view, Color>& TextColorNames() {
    static const std::map<std::string_view, Color> sNames = {
        {"black", {0.0f, 0.0f, 0.0f, 1.0f}},        {"white", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"red", {1.0f, 0.0f, 0.0f, 1.0f}},          {"green", {0.0f, 1.0f, 0.0f, 1.0f}},
        {"blue", {0.0f, 0.0f, 1.0f, 1.0f}},         {"cyan", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"magenta", {1.0f, 0.0f, 1.0f, 1.0f}},      {"yellow", {1.0f, 1.0f, 0.0f, 1.0f}},
        {"dark-red", {0.5f, 0.0f, 0.0f, 1.0f}},     {"dark-green", {0.0f, 0.5f, 0.0f, 1.0f}},
        {"dark-blue", {0.0f, 0.0f, 0.5f, 1.0f}},    {"dark-cyan", {0.0f, 0.5f, 0.5f, 1.0f}},
        {"dark-magenta", {0.5f, 0.0f, 0.5f, 1.0f}}, {"dark-yellow", {0.5f, 0.5f, 0.0f, 1.0f}},
        {"gray", {0.5f, 0.5f, 0.5f, 1.0f}},
    };
    return sNames;
}

}  // namespace

bool TextColorTable::Find(const String& name, Color* pOut) {
    const auto& names = TextColorNames();
    const auto found = names.find(std::string_view(name.data(), name.size()));
    if (found == names.end())
        return false;
    *pOut = found->second;
    return true;
}

namespace {

bool TextColorHexDigit(char c, unsigned int* pOut) {
    if (c >= '0' && c <= '9')
        *pOut = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
        *pOut = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        *pOut = unsigned(c - 'A' + 10);
    else
        return false;
    return true;
}

}  // namespace

Color ParseTextColor(const String& value) {
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    if (value.empty())
        return white;
    if (value[0] == '#') {
        // At most six characters after the '#', read as three numbers of up to two digits.
        char digits[7] = {};
        const size_t count = value.size() - 1 < 6 ? value.size() - 1 : 6;
        std::memcpy(digits, value.data() + 1, count);
        unsigned int r = 0, g = 0, b = 0;
        // Six hex digits, the usual form, read directly; anything else as the scan reads it
        // (blanks, signs and "0x" prefixes included).
        unsigned int values[6];
        size_t read = 0;
        while (read < count && TextColorHexDigit(digits[read], &values[read]))
            ++read;
        if (read == 6) {
            r = values[0] << 4 | values[1];
            g = values[2] << 4 | values[3];
            b = values[4] << 4 | values[5];
        } else if (std::sscanf(digits, "%2x%2x%2x", &r, &g, &b) != 3) {
            return white;
        }
        const float kOneOver255 = 0.003921569f;
        return Color(float(r) * kOneOver255, float(g) * kOneOver255, float(b) * kOneOver255, 1.0f);
    }
    Color named;
    return TextColorTable::Find(value, &named) ? named : white;
}

#pragma once
// yajl's tree parse for the game-data tool's JSON sources, refusing documents nested deeper than
// kJsonTreeMaxDepth: yajl builds its tree without recursion but frees it recursively, so a source
// of some ten thousand "[" overflowed the stack.
#include <yajl/yajl_tree.h>

#include <cstddef>
#include <cstdio>
#include <string>

constexpr int kJsonTreeMaxDepth = 256;

// The deepest nesting of arrays and objects in `text`: brackets in strings and in comments (which
// yajl's tree parse allows) do not count, and a quote in a comment opens no string.
inline int JsonTreeDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i + 2);
            i = end == std::string::npos ? text.size() : end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == '[' || c == '{') {
            deepest = ++depth > deepest ? depth : deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// yajl_tree_parse, or null with the reason in `error` (as yajl gives it) for too deep a document.
inline yajl_val JsonTreeParse(const std::string& text, char* error, size_t errorSize) {
    if (JsonTreeDepth(text) > kJsonTreeMaxDepth) {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "nested deeper than %d", kJsonTreeMaxDepth);
        return nullptr;
    }
    return yajl_tree_parse(text.c_str(), error, errorSize);
}

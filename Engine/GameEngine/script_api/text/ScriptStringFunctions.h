#pragma once
// The script functions of paths, Symbols and UTF-8 text (library 49): StringPath,
// StringFilename, SymbolStringCompare, SymbolCompare, UTF8Length and UTF8Truncate. They keep no
// state. Character boundaries follow the lead byte alone: 0xxxxxxx one byte, 110xxxxx two,
// 1110xxxx three, 11110xxx four, any other byte one; a sequence cut short by the end of the
// text still counts as one character.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Strings;

namespace ScriptStringFunctions {

constexpr int32_t kLibraryNumber = 49;

// The bytes of the character whose lead byte is `lead` (1 to 4).
size_t CharacterBytes(unsigned char lead);
// The number of characters of `text`.
int64_t CountCharacters(std::string_view text);
// The first `count` characters of `text` (empty below 1, the whole text at or above its count).
std::string_view Truncate(std::string_view text, int64_t count);

}  // namespace ScriptStringFunctions

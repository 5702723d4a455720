#pragma once
// Text forms of the built-in value types: operation 23 (ToString) writes a value's text into
// the String given as user data, operation 10 (FromString) sets a value from it.
//
//   type                   to text                      from text
//   bool                   "True" / "False"             true for exactly "true", "1", "True",
//                                                       "TRUE", "t" or "T"; else false
//   int8                   the one character of that    as int32
//                          code ("%c"; 0 gives "")
//   uint8, uint16, uint32  decimal                      as strtoul on a 32-bit long, truncated
//   int16, int32           decimal                      as strtol on a 32-bit long, truncated
//   int64, uint64          decimal                      digits only (and a leading '-' for
//                                                       int64), wrapping; anything else
//                                                       answers 0 and changes nothing
//   float, double          "%f"                         as atof
//   String, DebugString    the text                     the text
//
// Every operation answers 1 except the refusals of the 64-bit parsers.
#include <cstddef>
#include <cstdint>

#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class String;

// Installs operation 23 on String, DebugString, bool, int8, float, double, uint8, uint16,
// uint32, uint64, int16, int32 and int64.
void Meta_RegisterIntrinsicToString();
// Installs operation 10 on String, DebugString, bool, int8, int16, int32, int64, uint8,
// uint16, uint32, uint64, float and double.
void Meta_RegisterIntrinsicFromString();

// ---- Shared by the value types' own text operations -----------------------------------------

// "%f,%f,..." of `count` values.
String MetaText_FormatFloats(const float* values, size_t count);
// Reads `count` comma-separated values into `pOut`, each as atof reads the front of a work
// copy of the text; after each value the copy loses everything up to and including its first
// comma (when there is none it stays as it is, so the next value repeats; when the comma is
// last it becomes empty, so the next values are 0).
void MetaText_ReadFloats(const String& text, float* pOut, size_t count);
// A signed decimal as strtol with base 10 on a 32-bit long: leading white space, an optional
// sign, digits up to the first other character (none gives 0), clamped to the 32-bit range.
int32_t MetaText_ParseLong32(const char* text);
// An unsigned decimal as strtoul with base 10 on a 32-bit long: a '-' negates modulo 2^32,
// values beyond 32 bits give 4294967295.
uint32_t MetaText_ParseULong32(const char* text);
// Strict decimal: an optional leading '-' (when `allowSign`), then only digits, in wrapping
// 64-bit arithmetic. False, with *pOut unchanged, on any other character; the empty text is 0.
bool MetaText_ParseInt64(const String& text, bool allowSign, uint64_t* pOut);

// The text of `value` through its type's operation 23 into `out`; `out` is left as it is when
// the type has no such operation.
template <class T>
void Meta_ToString(const T& value, String& out) {
    MetaClassDescription* desc = GetTypeDescription<T>();
    if (MetaOperation op = desc->FindOperation(eMetaOperation_ToString))
        op(const_cast<T*>(&value), desc, nullptr, &out);
}

#pragma once
// Descriptions of the built-in value types under their fixed names: "int8", "uint8", "int16",
// "uint16", "int32", "uint32", "int64", "uint64", "float", "double", "bool", and String under
// its class name. None has members or an extension; each has the lifecycle of a plain value
// (create and construct give zero). Their small operations are installed once at start-up by
// the Meta_RegisterIntrinsic... set-ups below, before any game type registers.
#include <cstdint>

#include "meta/reflection/descriptions/TypeDescription.h"

class String;

KV_META_DECLARE_TYPE(signed char)     // "int8"
KV_META_DECLARE_TYPE(unsigned char)   // "uint8"
KV_META_DECLARE_TYPE(short)           // "int16"
KV_META_DECLARE_TYPE(unsigned short)  // "uint16"
KV_META_DECLARE_TYPE(int)             // "int32"
KV_META_DECLARE_TYPE(unsigned int)    // "uint32"
KV_META_DECLARE_TYPE(long)            // "int64"
KV_META_DECLARE_TYPE(unsigned long)   // "uint64"
KV_META_DECLARE_TYPE(float)
KV_META_DECLARE_TYPE(double)
KV_META_DECLARE_TYPE(bool)
KV_META_DECLARE_TYPE(String)

static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "int64_t and uint64_t are long here");

// Operation 15 on bool, int8, uint8, int16, uint16, int32, uint32, uint64, float, double and
// String: the running CRC-32 continued over the value's bytes (a String's text bytes). int64
// has none and adds nothing.
void Meta_RegisterIntrinsicStateCrc();
// Operation 9 on the same types except uint64: equality of the bit patterns (float 0.0 and
// -0.0 differ, equal NaNs are equal), String by its text.
void Meta_RegisterIntrinsicAreEqual();
// Operation 6 on int8, int16, int32, int64, uint8, uint16, uint32, uint64, float and String:
// int32 and uint32 take a Flags word or a bool (1 or 0), float a ColorHDR's intensity or a bool
// (1.0 or 0.0); every other conversion answers 0 and changes nothing.
void Meta_RegisterIntrinsicConvertValue();

#pragma once
// Comparison (operation 41) and arithmetic (operation 42) of the plain numeric types, installed
// at start-up over the descriptions of the intrinsic types: int8, uint8, int16, uint16, int32,
// uint32, float and double carry both operations; int64 and uint64 carry neither (see
// MetaComparison.h for how the results are computed and what other types answer).

// Installs operation 41 on the eight numeric types.
void Meta_RegisterIntrinsicComparison();
// Installs operation 42 on the eight numeric types.
void Meta_RegisterIntrinsicArithmetic();

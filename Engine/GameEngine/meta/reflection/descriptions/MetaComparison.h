#pragma once
// Comparison (operation 41) and arithmetic (operation 42) of values known only through their
// descriptions: the rule logic tests and changes property values of any numeric type this
// way (MetaClassDescription::Compare, Add, Subtract).
//
// The plain numeric types int8, uint8, int16, uint16, int32, uint32, float and double carry
// both operations; int64 and uint64 carry neither. Integers compare signed or unsigned by
// their type and compute in their own width, wrapping. Floats compute in their own precision;
// a NaN compares equal (neither less nor greater), the maximum with a NaN is the right
// operand and the minimum the left one.
#include "meta/reflection/descriptions/MetaClassDescription.h"

// The numeric types' own operations are installed by Meta_RegisterIntrinsicComparison and
// Meta_RegisterIntrinsicArithmetic (IntrinsicComparison.h).

// The defaults of 41 and 42 for types without them: report "Need to implement
// MetaOperation_Comparison for "<clean type name>"" (or _Arithmetic) on the console once per
// type and answer 0, leaving the request untouched.
int MetaOperation_Comparison(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
int MetaOperation_Arithmetic(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);

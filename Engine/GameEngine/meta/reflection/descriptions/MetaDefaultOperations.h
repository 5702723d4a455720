#pragma once
// The default meta operations of the meta core: what runs for a type that registered no
// operation of that id (Meta_GetDefaultOperation finds them by id). All have the MetaOperation
// form (object, its description, member record or null, user data).
#include "meta/reflection/descriptions/MetaClassDescription.h"

// 6: converts the source of a MetaConvertValueData into the object. Between the numeric,
// boolean, enum, text-alignment, vector and colour forms listed below, answers 1; for any other
// pair answers 0 and leaves the object unchanged.
//   bool <- int32 (not 0), int32 <- an enum wrapper (its value), uint32 <- uint64 (low bits),
//   int16 <- int32 (low bits), int32 <- int32, EnumHTextAlignmentType and
//   EnumVTextAlignmentType <- TextAlignmentType (its horizontal or vertical part),
//   Vector2 / Vector3 / Vector4 <- float (every component), ColorHDR <- Color (intensity 1),
//   Color <- ColorHDR (r, g, b times the intensity, alpha 1).
// It knows those value types, and is defined with them (ValueConversion.cpp).
int MetaOperation_ConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                               void* pUserData);
// 9: a type without members compares its bytes and answers 0; otherwise compares member by
// member through the members' operation 9 (or this default) until one differs, and answers 1.
// The verdict is MetaAreEqualData::mbEqual in both cases.
int MetaOperation_AreEqual(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
// 15: nothing for a type or member flagged to skip state CRCs; otherwise runs operation 15 on
// every member that is not skipped, with the same MetaStateCrcData. Answers 1 when no member
// answered 0. A type without members or operation adds nothing.
int MetaOperation_StateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
// 23 and 10: the type has no text form; answer 0 and change nothing.
int MetaOperation_ToString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
int MetaOperation_FromString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
// 24: the name "K3 Object", answering 0.
int MetaOperation_GetName(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
// 54: nothing to preload; answers 2.
int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);

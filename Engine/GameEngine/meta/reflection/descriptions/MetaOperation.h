#pragma once
// Meta operation ids, their user-data records and the calling pattern with defaults.
//
// To run operation `id` on an object: look it up on the object's description; when the type
// has none, run the id's default with the same four arguments. Meta_RunOperation does both.
// A caller that reached the value through a member passes the member record, otherwise null.
#include <cstdint>

#include "meta/reflection/descriptions/MetaClassDescription.h"

enum MetaOperationId : int32_t {
    eMetaOperation_SetupChoreResource = 2,
    eMetaOperation_AddToChoreInst = 3,
    eMetaOperation_DeclareSupport = 4,
    eMetaOperation_ConvertValue = 6,
    eMetaOperation_MakeAnimatedValue = 7,
    eMetaOperation_MakeKeyframedValue = 8,  // no type has it: the default makes nothing
    eMetaOperation_AreEqual = 9,
    eMetaOperation_FromString = 10,
    eMetaOperation_GetLength = 11,
    eMetaOperation_Lerp = 12,
    eMetaOperation_LoadDependants = 13,
    eMetaOperation_ScalarTag = 14,
    eMetaOperation_StateCrc = 15,
    eMetaOperation_AttachScript = 18,
    eMetaOperation_DetachScript = 19,
    eMetaOperation_BuildVersionInfo = 21,
    eMetaOperation_SetName = 22,
    eMetaOperation_ToString = 23,
    eMetaOperation_GetName = 24,
    eMetaOperation_LoadResource = 25,
    eMetaOperation_CollectByType = 28,
    eMetaOperation_Comparison = 41,
    eMetaOperation_Arithmetic = 42,
    eMetaOperation_MakeComputedValue = 48,
    eMetaOperation_Preload = 54,
    eMetaOperation_CollectObjectInfos = 62,
    eMetaOperation_SaveResource = 68,
    eMetaOperation_CopyToLocation = 70,
    eMetaOperation_DeleteFromLocation = 71,
    eMetaOperation_RegisterEmbedded = 72,
    eMetaOperation_UnregisterEmbedded = 73,
    eMetaOperation_Serialize = 74,
    eMetaOperation_SerializeFinish = 75,
    eMetaOperation_UnloadObject = 76,
    eMetaOperation_GetVideoMemorySize = 77,
    eMetaOperation_PropertySetRead = 79,
    eMetaOperation_PrepareValueForSave = 80,
};

// Operation 6: convert the source into the operation's object, which already exists.
struct MetaConvertValueData {
    const void* mpFromObj = nullptr;
    MetaClassDescription* mpFromObjDesc = nullptr;
};

// Operation 9: mbEqual receives whether the object equals mpOther (of the object's type).
// Callers read mbEqual, not the operation's answer.
struct MetaAreEqualData {
    bool mbEqual = false;
    const void* mpOther = nullptr;
};

// Operation 15: the running CRC-32 that values fold their bytes into.
struct MetaStateCrcData {
    uint32_t mCrc = 0;
    bool mbPrint = false;
};

// The names the container operations give these records.
using MetaOperationUserData_AreEqual = MetaAreEqualData;
using MetaOperationUserData_StateCrc = MetaStateCrcData;

// Operation 41: the three flags of the object against mpOther (of the object's type).
struct MetaComparisonData {
    bool mbEqual = false;
    bool mbGreater = false;
    bool mbLess = false;
    const void* mpOther = nullptr;
};

// Operation 42: modes of MetaArithmeticData, with the object as the left operand.
enum ArithmeticMode : int32_t {
    eArithmetic_Add = 0,
    eArithmetic_Subtract = 1,
    eArithmetic_Multiply = 2,
    eArithmetic_Max = 3,
    eArithmetic_Min = 4,
};

// Operation 42: mpResult (of the object's type, may be the object) receives the result.
struct MetaArithmeticData {
    int32_t mMode = eArithmetic_Add;
    const void* mpOther = nullptr;
    void* mpResult = nullptr;
};

// Operation 48: a computed value made for the object, in the caller's storage when it fits,
// its value copied from mpInitialValue when that is given (handles ignore it).
struct MetaComputedValueData {
    void* mpResult = nullptr;
    void* mpStorage = nullptr;
    int32_t mStorageSize = 0;
    const void* mpInitialValue = nullptr;
};

// The default of operation `id` for types without their own; for ids without a default of
// their own, a function that answers 2. Never null.
MetaOperation Meta_GetDefaultOperation(int32_t id);
// Installs the default of operation `id` for the ids whose default lives above the meta core
// (resource loading and saving, serialisation); called once at start-up. Ids above 127 are
// ignored.
void Meta_SetDefaultOperation(int32_t id, MetaOperation op);

// The operation of a type whose entry only has to succeed: does nothing, answers done.
int MetaOperation_AnswerDone(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);

// Runs operation `id` on pObj: the type's own, else the id's default.
int Meta_RunOperation(int32_t id, void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                      void* pUserData);

// Whether two objects of one type are equal, through operation 9 (or its default).
bool Meta_AreEqual(const void* a, const void* b, MetaClassDescription* pClassDesc);

#pragma once
// The stored form of an object whose class the stream names: the Symbol of its class's type
// name, then the object through that type. Dialogs store their nodes, and condition sets their
// conditions, this way.
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class MetaStream;

// The answers of DlgReadTyped besides the object.
struct DlgTypedReadResult {
    int mResult = 0;              // the operation result (1 with an object)
    bool mbWrongType = false;     // the stored type is unknown or has no `base` part
    Symbol mTypeName;             // the stored type name
};

// Writes `object` of `type` with its type name first; answers the object's result.
int DlgWriteTyped(MetaStream* stream, void* object, MetaClassDescription* type);
// Reads one such object: a new object of the stored type, read through it; answers its `base`
// part, or null (nothing kept) when the type is wrong or the read fails.
void* DlgReadTyped(MetaStream* stream, MetaClassDescription* base, DlgTypedReadResult* pOut);

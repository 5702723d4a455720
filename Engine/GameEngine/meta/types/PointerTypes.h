#pragma once
// Descriptions of pointer-valued members and elements.
//
// Ptr<PtrBase>: the one description shared by every Ptr<T> member: a pointer's size, class
// flag 0x1 (never serialised), no members, operations or lifecycle table. A Ptr member names
// this description whatever T is.
//
// void*: untyped pointers as keys and elements ("void * __ptr64"), a plain pointer value.
//
// JobThreadGroup*: the element of the job scheduler's lists of thread groups
// ("JobThreadGroup*__ptr64"): no flags, members, operations or lifecycle, so a list of them
// compares its pointers and writes no value of its own (a list read back holds nulls).
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_CLASS_NAME(PtrBase)
KV_META_DECLARE_TYPE(Ptr<PtrBase>)
KV_META_DECLARE_TYPE(void*)

class JobThreadGroup;
KV_META_CLASS_NAME(JobThreadGroup)
KV_META_DECLARE_TYPE(JobThreadGroup*)

#pragma once
// The description of BinaryBuffer: the member mDataSize and its own operation 74, which
// stores the int32 size and then the bytes. Reading frees the old block and allocates a
// zeroed 8-byte aligned one first; a size beyond the bytes left fails (0) before anything is
// allocated, a failed allocation answers 3.
#include "core/memory/BinaryBuffer.h"
#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_DECLARE_TYPE(BinaryBuffer)

#pragma once
// The id of a running classic dialog, as a playback controller carries it (object data
// "dialog_instance") so that the subtitles of its lines know their dialog. Described under the
// name "DialogInstance::InstanceID" with the one member mID.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct DialogInstanceID {
    int32_t mID = -1;
};

KV_META_TYPE_NAME(DialogInstanceID, "struct DialogInstance::InstanceID")
KV_META_DECLARE_TYPE(DialogInstanceID)

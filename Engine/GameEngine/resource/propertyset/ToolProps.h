#pragma once
// ToolProps: the marker that a resource carried the authoring tool's property set. One stored
// member, mbHasProps (bool); when stored data has it true, a property set follows it, which is
// read and dropped. The engine always writes it false, without a set.
#include "meta/reflection/descriptions/TypeDescription.h"

struct ToolProps {
    bool mbHasProps = false;

    bool operator==(const ToolProps&) const = default;
};

KV_META_STRUCT_NAME(ToolProps)
KV_META_DECLARE_TYPE(ToolProps)

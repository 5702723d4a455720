#pragma once
// The project's style guide override map ("sgm", named by the "Style Guide Override Map"
// preference): each replaced guide with the guide that replaces it. Keys order by the
// resource-name Symbol of their handle, so two handles naming one resource (letter case
// aside) are one key.
//
// Stored form (the default member walk): mStyleGuideMap.
#include "acting/style/StyleGuide.h"
#include "containers/Map.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class StyleGuideMapper {
public:
    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;
};

// The guide that replaces `guide` in the project's override map; empty when none (no
// preference, a map that does not load, or a guide it does not name). Resolved afresh on
// every call; the handle cache keeps the loaded map.
Handle<StyleGuide> GetStyleGuideOverride(const Handle<StyleGuide>& guide);

KV_META_CLASS_NAME(StyleGuideMapper)
KV_META_DECLARE_TYPE(StyleGuideMapper)

/*
 * Describes the override map resource to the meta system and looks up which guide replaces a given
 * one. The lookup goes from the acting preferences to a map name, from that name to a loaded map
 * and from the map to the replacement; a step that yields nothing ends it with an empty handle.
 */
#include "acting/style/StyleGuideMapper.h"

#include "acting/props/ActingPreferences.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

void DescribeStyleGuideMapper(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<StyleGuideMapper>::kTable;
    desc->mpExt = "sgm";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mStyleGuideMap", KV_META_OFFSET_OF(StyleGuideMapper, mStyleGuideMap),
                GetTypeDescription<Map<Handle<StyleGuide>, Handle<StyleGuide>>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<StyleGuideMapper>::Get() {
    return MetaBuildDescription<StyleGuideMapper>(&DescribeStyleGuideMapper);
}

Handle<StyleGuide> GetStyleGuideOverride(const Handle<StyleGuide>& guide) {
    PropertySet* preferences = ActingPreferences::Get();
    if (preferences == nullptr)
        return Handle<StyleGuide>();
    const String* name = preferences->GetKeyValue<String>(Symbol("Style Guide Override Map"), true);
    if (name == nullptr)
        return Handle<StyleGuide>();
    Handle<StyleGuideMapper> mapper;
    mapper.SetObject(ResourceAddress(*name), GetTypeDescription<StyleGuideMapper>());
    const StyleGuideMapper* map = mapper.GetObject();
    if (map == nullptr)
        return Handle<StyleGuide>();
    // A guide without an entry gives an empty handle, not the guide itself, so the caller can tell
    // "not replaced" from a replacement.
    const auto found = map->mStyleGuideMap.find(guide);
    return found != map->mStyleGuideMap.end() ? found->second : Handle<StyleGuide>();
}

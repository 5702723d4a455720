// The Map rows of the start-up registration, instantiated here (AnimationStartupInstances.h).
#include "animation/registration/AnimationStartupInstances.h"

// Key and value both select the specialization: Map<String, PropertySet> and Map<String,
// Handle<PropertySet>> share a key type but are two functions with two bodies. Each of the ten
// lines must spell its types as the header's extern line does.
template void Meta_RequestType<Map<int, PropertySet>>();
template void Meta_RequestType<Map<String, AnimOrChore>>();
template void Meta_RequestType<Map<String, ChorecorderParameters>>();
template void Meta_RequestType<Map<String, PropertySet>>();
template void Meta_RequestType<Map<String, Handle<PropertySet>>>();
template void Meta_RequestType<Map<Symbol, WalkPath>>();
template void Meta_RequestType<Map<PreloadPackage::ResourceKey, PreloadPackage::ResourceSeenTimes>>();
template void Meta_RequestType<Map<Symbol, PreloadPackage::ResourceSeenTimes>>();
template void Meta_RequestType<Map<FontTool::EnumLanguageSet, DCArray<FontConfig>>>();
template void Meta_RequestType<Map<SoundFootsteps::EnumMaterial, DCArray<Handle<SoundData>>>>();

// The handle-mixer rows of the other areas' resource types.
#include "animation/values/registration/AnimatedValueInstances.h"

// Compiles the remaining 13 handle-mixer registrations declared extern in
// AnimatedValueInstances.h. Each line must match one extern declaration and stand in just one of
// the two mixer units, which together cover the 27 filled rows of the table.
template void RegisterHandleMixer<SoundData>();
template void RegisterHandleMixer<D3DMesh>();
template void RegisterHandleMixer<EventStorage>();
template void RegisterHandleMixer<Font>();
template void RegisterHandleMixer<InputMapper>();
template void RegisterHandleMixer<ParticleSprite>();
template void RegisterHandleMixer<PreloadPackage::RuntimeDataScene>();
template void RegisterHandleMixer<PropertySet>();
template void RegisterHandleMixer<ResourceBundle>();
template void RegisterHandleMixer<Rule>();
template void RegisterHandleMixer<Rules>();
template void RegisterHandleMixer<K3OverlayData>();
template void RegisterHandleMixer<K3Texture>();

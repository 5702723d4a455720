#include "animation/mixers/AnimationTypeOperations.h"

#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/mixers/MetaInterpolate.h"
#include "app/InputMapper.h"
#include "resource/EventStorage.h"
#include "resource/PreloadPackage.h"
#include "resource/PropertySet.h"
#include "resource/ResourceBundle.h"
#include "scene/LightProbeData.h"
#include "scene/Scene.h"
#include "scene/walk/WalkBoxes.h"

void Meta_RegisterHandleMixers() {
    RegisterMixerCreation<Handle<Animation>>();
    RegisterMixerCreation<Handle<EventStorage>>();
    RegisterMixerCreation<Handle<InputMapper>>();
    RegisterMixerCreation<Handle<LightProbeData>>();
    RegisterMixerCreation<Handle<PropertySet>>();
    RegisterMixerCreation<Handle<ResourceBundle>>();
    RegisterMixerCreation<Handle<PreloadPackage::RuntimeDataScene>>();
    RegisterMixerCreation<Handle<Scene>>();
    RegisterMixerCreation<Handle<Skeleton>>();
    RegisterMixerCreation<Handle<WalkBoxes>>();
}

void Animation_RegisterTypeOperations() {
    Meta_RegisterMixerCreation();
    Meta_RegisterInterpolate();
    Meta_RegisterComputedValueCreation();
    Meta_RegisterHandleMixers();
}

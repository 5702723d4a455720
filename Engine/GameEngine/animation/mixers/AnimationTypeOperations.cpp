/*
 * Runs the animation area's start-up registrations as one fixed sequence, from the plain value
 * types to the chore and skeletal types, and reports no result to the caller.
 */
#include "animation/mixers/AnimationTypeOperations.h"

#include "animation/chores/ChoreSerialize.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/mixers/MetaInterpolate.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/values/registration/AnimatedValueRegistration.h"

void Animation_RegisterTypeOperations() {
    Meta_RegisterMixerCreation();
    Meta_RegisterInterpolate();
    // RegisterComputedValueCreation keeps one static entry per type, so running this twice would
    // hand MetaAddOperation the same entry again.
    Meta_RegisterComputedValueCreation();
    Meta_RegisterPackedSingleValues();
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    Chore_RegisterClipFilterTypes();
    Chore_RegisterTypes();
    Animation_RegisterSkeletalTypes();
}

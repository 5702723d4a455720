#include "animation/skeletal/SkeletalTypeRegistration.h"

#include "animation/Skeleton.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "meta/ContainerDescriptions.h"

namespace {

template <class... T>
void Describe() {
    (static_cast<void>(GetTypeDescription<T>()), ...);
}

}  // namespace

void Animation_RegisterSkeletalTypes() {
    Describe<Skeleton, Skeleton::Entry, BoneContraints, DCArray<Skeleton::Entry>, Handle<Skeleton>,
             HandleLock<Skeleton>, SklNodeData, DCArray<SklNodeData>, SkeletonInstance, WalkAnimator>();
}

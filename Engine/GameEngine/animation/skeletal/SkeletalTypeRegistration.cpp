/*
 * Calls GetTypeDescription for the skeletal and walk types in one list, then registers the
 * skeleton-pose mixer that blends their values.
 */
#include "animation/skeletal/SkeletalTypeRegistration.h"

#include "animation/Skeleton.h"
#include "animation/SkeletonPose.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/skeletal/AnimationConstraintParameters.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "meta/containers/ContainerDescriptions.h"

namespace {

// The fold over the comma operator asks for the descriptions one after another, in the order the
// types are listed. The results are thrown away: only the call itself matters.
template <class... T>
void Describe() {
    (static_cast<void>(GetTypeDescription<T>()), ...);
}

}  // namespace

void Animation_RegisterSkeletalTypes() {
    Describe<Skeleton, Skeleton::Entry, BoneContraints, DCArray<Skeleton::Entry>, Handle<Skeleton>,
             HandleLock<Skeleton>, SklNodeData, DCArray<SklNodeData>, SkeletonInstance, WalkAnimator, SkeletonPose, SkeletonPoseValue,
             SkeletonPoseCompoundValue, AnimationMixer<SkeletonPose>, InverseKinematics, InverseKinematicsAttach,
             ParticleInverseKinematics, AnimationConstraintParameters>();
    // Comes after the list, so the pose and its values are already described.
    Meta_RegisterSkeletonPoseMixer();
}

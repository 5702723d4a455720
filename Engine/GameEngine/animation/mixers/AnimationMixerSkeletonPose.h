#pragma once
// AnimationMixer<SkeletonPose>: the mixer that combines every value driving a whole skeleton
// into one pose, four joints at a time in the interleaved pose layout (SkeletonPose.h).
//
// Entries of one priority average by their per-slot contributions into a layer; layers lay
// over one another from the lowest reached up (or average by weight, with eMixerSumLayers); a layer
// covering every slot fully stops the walk, so lower entries are never evaluated. Down to the
// lowest additive priority additive offsets are composed on top, each let through as far as
// the layers above allow (their additive contributions and the controllers' additive mix).
// A single-joint Transform value handed to AddValue joins a SkeletonPoseCompoundValue of its
// controller.
//
// The per-slot arithmetic runs on the SSE2 four-wide type by default; the scalar kernel is
// the reference that tests and benchmarks compare it with (SetKernel).
#include "animation/SkeletonPose.h"
#include "animation/mixers/AnimationMixer.h"

// A controller bit set around a value's evaluation while the mixer wants its additive output.
inline constexpr int32_t ePlaybackAdditiveOutput = 0x4000000;

enum class PoseMixKernel { eSse2, eScalar };

template <>
class AnimationMixer<SkeletonPose> : public AnimationMixerBase {
public:
    AnimationMixer() = default;
    AnimationMixer(const AnimationMixer& other) = default;

    // The names of every entry's value, active entries first: a skeleton binds the joints these
    // name as non-homogeneous, whoever mixes the values on their way to it (a chore agent, a
    // look-at, a blend graph).
    void CollectValueNames(Set<Symbol>& names) override;
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<SkeletonPose>(); }
    MetaClassDescription* GetDescription() const override { return GetTypeDescription<AnimationMixer<SkeletonPose>>(); }
    // Mixes the active entries into the pose record at `pOut` (prepared by the caller for one
    // skeleton); `weights` holds one weight per slot. The controller and time are not used.
    void ComputeValue(void* pOut, PlaybackController*, float, const float* weights) override;
    // A Transform value joins the controller's compound of the same additive and behaviour
    // bits (made when there is none, with the first weight as its contribution); any other
    // value is filed as it is. The caller's pointer is emptied.
    void AddValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value, const HandleBase& transitionMap,
                  const float* scale) override;

    // Which kernel all skeleton-pose mixers use (process-wide; SSE2 unless told otherwise).
    static void SetKernel(PoseMixKernel kernel);
    static PoseMixKernel GetKernel();
};

// Installs operation 7 (make a mixer) on the SkeletonPose description.
void Meta_RegisterSkeletonPoseMixer();

#pragma once
// ProceduralEyes: a small procedural animation ("eyes") that turns an agent's eyes toward the
// active camera of the bottom scene while a chore plays it. Its value list holds three
// Procedural_Eyes_Value, each computing the same rotation within fixed limits: the first two
// ramp in with their contribution, the third applies a fixed fraction (the head).
//
// A stored eyes resource carries no data. The values' names, which pick the joints they turn,
// come at attach from the engine's own keys of the chore resource's properties: "Eyes - Left
// Node", "Eyes - Right Node" and "Eyes - Head Node"; the rotation is measured from the node
// of the second value (the right eye). A key that is absent leaves its value's name as it is.
#include <cstdint>

#include "animation/Animation.h"
#include "animation/values/interface/AnimatedValueInterface.h"
#include "core/base/WeakPtr.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Quaternion.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Agent;
class ProceduralEyes;
struct ChoreResourceContext;

class Procedural_Eyes_Value : public AnimatedValueInterface<Transform> {
public:
    explicit Procedural_Eyes_Value(ProceduralEyes* owner) : mpOwner(owner) {}
    AnimationValueInterfaceBase* Clone() const override { return nullptr; }
    // An eye value has no description of its own: it reports the look-at value's.
    MetaClassDescription* GetDescription() const override;
    // A ComputedValue<Transform>: the eye rotation (the translation untouched), translation
    // contribution 0, rotation contribution weight x contribution.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;

    bool mbFadeWithContribution = true;
    float mFixedWeight = 0.0f;
    ProceduralEyes* mpOwner;

private:
    friend class ProceduralEyes;  // a new host resets the share

    // The head's share: its joint blends from the rotation it holds, which after a pose holds
    // the share already; blended from that again, the share would grow with every pose. Before
    // each mix the joint gets back the rotation it held before the share (`mShareSource`)
    // when it still holds what the share made of it (on the way to `mShareTarget`).
    void HoldShareSource(Quaternion& held, const Quaternion& target);

    bool mbShareHeld = false;
    Quaternion mShareSource;
    Quaternion mShareTarget;
};

class ProceduralEyes : public Animation {
public:
    static constexpr const char* kLeftNodeKey = "Eyes - Left Node";
    static constexpr const char* kRightNodeKey = "Eyes - Right Node";
    static constexpr const char* kHeadNodeKey = "Eyes - Head Node";

    ProceduralEyes();
    // Copies the settings and the host; the copy has three values of its own (with the
    // source's names and flags), so no value is shared by two owners.
    ProceduralEyes(const ProceduralEyes& other);
    ~ProceduralEyes() override = default;

    MetaClassDescription* GetDescription() const override;
    void* GetObject() override { return this; }

    // Operation 3: takes the host, names the values and hands them over as an animation; 1.
    static int MetaOperation_AddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);
    int AddToChoreInst(ChoreResourceContext& context);

    // The rotation toward the camera, within the limits; identity without a host, skeleton,
    // joint or camera.
    Quaternion ComputeEyeRotation();

    WeakPtr<Agent> mpHost;
    Procedural_Eyes_Value* mEyeValues[3] = {nullptr, nullptr, nullptr};
    float mHeadWeight = 0.1f;
    float mMaxLeftRightRadians = 0.6981317f;
    float mMaxUpRadians = 0.6108652f;
    float mMaxDownRadians = 0.34906584f;

private:
    void MakeValues(const ProceduralEyes* source);
};

// The eye angles from a direction in the measuring node's frame (exposed for tests).
Quaternion ComputeEyeRotationFromDirection(const Vector3& d, float maxLeftRight, float maxUp, float maxDown);

KV_META_CLASS_NAME(ProceduralEyes)
KV_META_DECLARE_TYPE(ProceduralEyes)

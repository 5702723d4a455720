/*
 * Computes one eye rotation toward the bottom scene's active camera and hands it out through three
 * animated values, two for the eyes and one for the head. Attaching comes first: AddToChoreInst
 * sets the host, the head's weight and the joint names the values go by. On each evaluation a
 * value asks its owner for the rotation, which is measured from the second value's joint and then
 * clipped to the owner's limits. The values point back to their owner with a plain pointer, while
 * the owner's animation list holds the counted references to them. The object has one host at a
 * time, so attaching it again redirects all three values.
 */
#include "animation/lookat/ProceduralEyes.h"

#include <algorithm>
#include <cmath>

#include "animation/chores/ChoreAgentInst.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/chores/ChoreResource.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "containers/ComputedValue.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// Compared with squared lengths, so it stands for a length of 1e-10. Anything shorter is divided
// by 1 instead of by its own length.
constexpr float kEyesLengthFloor = 1e-20f;

// A stored eyes resource carries nothing, not even its animation part.
int EyesSerialize(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

int EyesSetupChoreResource(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

int EyesGetLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pObj != nullptr && pUserData != nullptr)
        *static_cast<float*>(pUserData) = static_cast<ProceduralEyes*>(pObj)->mLength;
    return eMetaOp_Succeed;
}

void DescribeProceduralEyes(MetaClassDescription* desc) {
    // Static, because the description keeps using these records after this function has returned.
    // The array sizes must follow the number of entries added below.
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[4];
    desc->mpLifecycle = &MetaResolvingLifecycle<ProceduralEyes, &Animation::MetaResolveConcrete<ProceduralEyes>>::kTable;
    desc->mpExt = "eyes";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &EyesSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &EyesGetLength);
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetupChoreResource, &EyesSetupChoreResource);
    MetaAddOperation(desc, sOps[3], eMetaOperation_AddToChoreInst, &ProceduralEyes::MetaOperation_AddToChoreInst);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_Animation", MetaBaseClassOffset<ProceduralEyes, Animation>(),
                GetTypeDescription<Animation>(), kMetaMember_BaseClass);
}

// The joint the rotation is measured from: the record, else the additional node, or null.
Node* FindEyesNode(SkeletonInstance& skeleton, const Symbol& name) {
    // A skeleton record wins over an additional node of the same name. The false argument looks
    // the node up without making a missing one.
    if (SklNodeData* record = skeleton.FindNode(name))
        return &record->mNode;
    if (SkeletonInstance::AdditionalNode* node = skeleton.FindAdditionalNode(name, false))
        return &node->mData.mNode;
    return nullptr;
}

// Whether `r` lies on the shortest way from `a` to `b` (a normalised blend of the two), to
// within a thousandth of a radian.
bool LiesBetweenRotations(const Quaternion& a, const Quaternion& r, const Quaternion& b) {
    auto angle = [](const Quaternion& p, const Quaternion& q) {
        // The absolute value treats q and -q as the same rotation, and the cap at 1 keeps rounding
        // from pushing acos out of its domain.
        return 2.0 * std::acos(std::min(std::fabs(double(p.x) * q.x + double(p.y) * q.y + double(p.z) * q.z +
                                                  double(p.w) * q.w),
                                        1.0));
    };
    // A detour through r is never shorter than the direct way, and equals it only when r is on
    // that way. With b 30 degrees from a and r at 3 degrees, 3 + 27 - 30 gives 0; an r turned
    // aside gives more.
    return angle(a, r) + angle(r, b) - angle(a, b) < 1e-3;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ProceduralEyes>::Get() {
    return MetaBuildDescription<ProceduralEyes>(&DescribeProceduralEyes);
}

ProceduralEyes::ProceduralEyes() {
    mLength = 1.0f;
    MakeValues(nullptr);
}

ProceduralEyes::ProceduralEyes(const ProceduralEyes& other)
    : Animation(other), mpHost(other.mpHost), mHeadWeight(other.mHeadWeight),
      mMaxLeftRightRadians(other.mMaxLeftRightRadians), mMaxUpRadians(other.mMaxUpRadians),
      mMaxDownRadians(other.mMaxDownRadians) {
    MakeValues(&other);
}

void ProceduralEyes::MakeValues(const ProceduralEyes* source) {
    // The order is fixed: 0 is the left eye, 1 the right eye, 2 the head. Other methods rely on
    // these indices.
    for (int i = 0; i < 3; ++i) {
        auto* value = new Procedural_Eyes_Value(this);
        value->SetType(eValueKind_LookAt);
        value->mFlags |= eHomogeneousPose;
        if (source != nullptr && source->mEyeValues[i] != nullptr) {
            value->mName = source->mEyeValues[i]->mName;
            // Replaces the flags set above instead of adding to them, so a copied value behaves
            // exactly as its source was set up.
            value->mFlags = source->mEyeValues[i]->mFlags;
            value->mFixedWeight = source->mEyeValues[i]->mFixedWeight;
        }
        value->mbFadeWithContribution = i != 2;
        mEyeValues[i] = value;
        // The list's reference keeps the value alive; mEyeValues only borrows the same pointer.
        mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    }
}

MetaClassDescription* ProceduralEyes::GetDescription() const {
    return GetTypeDescription<ProceduralEyes>();
}

int ProceduralEyes::MetaOperation_AddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (pObj != nullptr && context != nullptr)
        static_cast<ProceduralEyes*>(pObj)->AddToChoreInst(*context);
    return eMetaOp_Succeed;
}

int ProceduralEyes::AddToChoreInst(ChoreResourceContext& context) {
    mpHost = context.mpAgentInst != nullptr ? context.mpAgentInst->GetAgent() : nullptr;
    // The weight is taken over here only, so a later change of mHeadWeight shows at the next
    // attach.
    mEyeValues[2]->mFixedWeight = mHeadWeight;
    for (Procedural_Eyes_Value* value : mEyeValues)
        value->mbShareHeld = false;  // a new host's joints hold nothing of the share
    if (context.mpResource != nullptr) {
        PropertySet& props = context.mpResource->mResourceProperties;
        // Same order as mEyeValues. A name may be stored as a String or as a Symbol; the String is
        // tried first.
        const char* const keys[3] = {kLeftNodeKey, kRightNodeKey, kHeadNodeKey};
        for (int i = 0; i < 3; ++i) {
            if (const String* name = props.GetKeyValue<String>(Symbol(keys[i])))
                mEyeValues[i]->mName = Symbol(name->c_str());
            else if (const Symbol* symbol = props.GetKeyValue<Symbol>(Symbol(keys[i])))
                mEyeValues[i]->mName = *symbol;
        }
    }
    // Runs the base class's operation through Animation's own description, as this class's
    // description would lead back here. It comes last so that the values are handed over with
    // their host and names already set.
    Meta_RunOperation(eMetaOperation_AddToChoreInst, static_cast<Animation*>(this), GetTypeDescription<Animation>(),
                      nullptr, &context);
    return eMetaOp_Succeed;
}

Quaternion ComputeEyeRotationFromDirection(const Vector3& d, float maxLeftRight, float maxUp, float maxDown) {
    // The left-right angle uses only the horizontal part of the direction, so the target's height
    // does not alter it.
    const float h2 = d.x * d.x + d.z * d.z;
    const float h = h2 < kEyesLengthFloor ? 1.0f : std::sqrt(h2);
    const float c = d.z / h;
    float lr = 0.0f;
    // acos gives only the size of the angle, so the sign comes from d.x. For d = (1, 0, 1), c is
    // 0.7071 and the angle 0.7854, which the default limit cuts to 0.6981; d.x = -1 gives -0.6981.
    // A c of 1 is straight ahead and stays 0.
    if (c < 1.0f) {
        lr = std::min(std::acos(std::max(c, -1.0f)), maxLeftRight);
        if (d.x < 0.0f)
            lr = -lr;
    }
    const float l2 = d.y * d.y + d.x * d.x + d.z * d.z;
    const float l = l2 < kEyesLengthFloor ? 1.0f : std::sqrt(l2);
    // Up is positive here and the lower limit is passed as a positive number. With the default
    // limits, d = (0, 1, 1) gives 0.7854, cut to 0.6109, and d = (0, -1, 1) is cut to -0.3491.
    const float u = std::min(std::max(std::asin(std::clamp(d.y / l, -1.0f, 1.0f)), -maxDown), maxUp);
    Quaternion q;
    // The pitch is negated because a positive turn about X tips the +Z axis downward.
    q.SetEuler(-u, lr, 0.0f);
    return q;
}

Quaternion ProceduralEyes::ComputeEyeRotation() {
    Agent* host = mpHost.Get();
    if (host == nullptr)
        return Quaternion();
    Vector3 target;
    if (Ptr<Scene> bottom = Scene::GetBottomScene()) {
        Camera* camera = bottom->GetActiveCamera();
        Agent* cameraAgent = camera != nullptr ? camera->GetAgent() : nullptr;
        if (cameraAgent == nullptr || cameraAgent->GetNode() == nullptr)
            return Quaternion();
        target = cameraAgent->GetNode()->GetWorldPosition();
    }
    // All three values measure from this one joint, so the eyes stay parallel and the head turns
    // toward the same direction.
    SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(host);
    Node* node = skeleton != nullptr ? FindEyesNode(*skeleton, mEyeValues[1]->mName) : nullptr;
    if (node == nullptr)
        return Quaternion();
    Ptr<Node> held(node);
    // Measured without the eye's own rotation, which is put back afterwards.
    const Quaternion saved = node->GetLocalTransform().mRot;
    // With its own rotation still in place, the joint's last turn would feed into the next result.
    // No return may come between this line and the restore, or the joint would be left at
    // identity.
    node->SetLocalRotation(Quaternion());
    const Transform world = node->GetWorldTransform();
    node->SetLocalRotation(saved);
    // The conjugate of a unit rotation is its inverse, so this brings the world direction into the
    // joint's frame.
    const Vector3 d = world.mRot.Conjugate() * (target - world.mTrans);
    return ComputeEyeRotationFromDirection(d, mMaxLeftRightRadians, mMaxUpRadians, mMaxDownRadians);
}

MetaClassDescription* Procedural_Eyes_Value::GetDescription() const {
    return GetTypeDescription<Procedural_LookAt_Value>();
}

// With a weight of 0.1 and a target 30 degrees away, one pose leaves the head at 3 degrees.
// Blending again from there would give 5.7, then 8.1, and so on up to the target.
void Procedural_Eyes_Value::HoldShareSource(Quaternion& held, const Quaternion& target) {
    if (mbShareHeld && LiesBetweenRotations(mShareSource, held, mShareTarget))
        held = mShareSource;
    else
        mShareSource = held;  // first pose, or something else turned the joint since
    // Stored after the test above, which needs the target of the previous pose.
    mShareTarget = target;
    mbShareHeld = true;
}

void Procedural_Eyes_Value::ComputeValue(void* pOut, PlaybackController*, float, const float* contribution) {
    if (pOut == nullptr)
        return;
    auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
    out.mValue.mRot = mpOwner != nullptr ? mpOwner->ComputeEyeRotation() : Quaternion();
    // A joint's pose entry has one weight for its whole transform: the joint keeps its animated
    // position, or the eyes would pull it to its parent's origin as they turn it.
    if (Agent* host = mpOwner != nullptr ? mpOwner->mpHost.Get() : nullptr)
        if (SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(host))
            if (SklNodeData* record = skeleton->FindNode(mName)) {
                // Only a skeleton record has an animated position; for an additional node the
                // translation stays as the caller passed it.
                out.mValue.mTrans = record->mAnimPos;
                // The head takes a fixed share of the turn however often its skeleton is
                // posed (every frame while any view draws it, a light's shadow map among them,
                // or only when a script asks).
                if (!mbFadeWithContribution && (record->mFlags & SklNodeData::kBlendFromAnimRot) != 0)
                    HoldShareSource(record->mAnimRot, out.mValue.mRot);
            }
    const float c = contribution != nullptr ? contribution[0] : 1.0f;
    // An eye reaches full weight at a contribution of 0.1 and eases in below it: at 0.05 the
    // weight is 0.5 and the result 0.025. The head keeps its fixed weight, so 0.1 at a
    // contribution of 0.5 gives 0.05.
    const float w = mbFadeWithContribution ? std::min(10.0f * c, 1.0f) : mFixedWeight;
    out.mContribution = 0.0f;
    out.mRotationContribution = w * c;
}

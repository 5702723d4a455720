/*
 * Wraps one animation value and corrects its transform with a second one sampled on the topmost
 * controller's clock. SetUp links the parts and registers a stop callback; after that Refresh
 * mirrors the inner value's state and ComputeValue runs the inner value first, then the
 * correction. The link ends through OnControllerEnd or the destructor, whichever comes first, and
 * mpController tells the two apart: while it is set, a callback is still registered. The wrapped
 * value leaves through ReleaseInner, or through TakeInner when the caller wants it back.
 */
#include "animation/mixers/BlockingValue.h"

#include <new>

#include "animation/values/AnimatedValueDescriptions.h"
#include "containers/ComputedValue.h"
#include "core/callbacks/MethodImpl.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

namespace {

using BlockingValueEndCallback = MethodOptimizedImpl<BlockingValue, void (*)(PlaybackController*)>;

// The rotation must match exactly, while the translation may be up to about 0.0001 long: an offset
// of 0.00005 squares to 2.5e-9 and passes, one of 0.001 squares to 1e-6 and does not.
bool BlockingValueIsIdentity(const Transform& t) {
    const Vector3& p = t.mTrans;
    return t.mRot.x == 0.0f && t.mRot.y == 0.0f && t.mRot.z == 0.0f && t.mRot.w == 1.0f &&
           p.x * p.x + p.y * p.y + p.z * p.z < 1e-8f;
}

// The description's copy: a blocking value that wraps nothing, of the source's name and flags
// (two holders of the wrapped values would let them go twice).
void CopyConstructBlockingValue(void* pStorage, const void* pSource) {
    if (pStorage == nullptr || pSource == nullptr)
        return;
    // The storage is raw memory, so the object is built in place before its fields are set. With a
    // null pointer nothing is built.
    const auto& source = *static_cast<const BlockingValue*>(pSource);
    auto* copy = new (pStorage) BlockingValue();
    copy->mName = source.mName;
    copy->mFlags = source.mFlags;
}

// The class deletes its copy constructor, so the copy entry is the hand-written function above
// instead of a standard one.
constexpr MetaLifecycleTable kBlockingValueLifecycle{
    &MetaStandardLifecycle<BlockingValue>::Create,  &MetaStandardLifecycle<BlockingValue>::Delete,
    &MetaStandardLifecycle<BlockingValue>::Construct, &CopyConstructBlockingValue,
    &MetaStandardLifecycle<BlockingValue>::Destroy, &ResolveAnimationValue};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BlockingValue>::Get() {
    return MetaBuildDescription<BlockingValue>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &kBlockingValueLifecycle;
        MetaMemberList members(desc);
        // The base is reached through MixerHierarchyNode, so its offset is computed rather than
        // taken to be zero.
        members.Add(sMembers[0], "Baseclass_AnimationValueInterfaceBase",
                    MetaBaseClassOffset<BlockingValue, AnimationValueInterfaceBase>(),
                    GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
    });
}

MetaClassDescription* BlockingValue::GetDescription() const { return GetTypeDescription<BlockingValue>(); }

BlockingValue::~BlockingValue() {
    // A set mpController means the stop callback still points at this object; left there, it would
    // be called on freed memory. The probe on the stack has the same target and method as the
    // callback allocated in SetUp, which is how that one is found.
    if (mpController != nullptr) {
        BlockingValueEndCallback probe(this, &BlockingValue::OnControllerEnd);
        mpController->mStopCallbacks.RemoveCallback(&probe);
    }
    ReleaseInner();
}

// Call it once, on a fresh object: mpInner is overwritten without a release, and each call with a
// controller adds another stop callback.
void BlockingValue::SetUp(const String& agentName, AnimationValueInterfaceBase* inner, AnimationValueInterfaceBase* blocking,
                          AnimationValueInterfaceBase* path, PlaybackController* controller) {
    mpInner = inner;
    mpBlocking = blocking;
    // The attachment key is a Symbol, or the 64-bit code of one (a resource's targeted blocking
    // names): a path value of another type cannot name one.
    mpPath = path != nullptr && (path->GetValueDescription() == GetTypeDescription<Symbol>() ||
                                 path->GetValueDescription() == GetTypeDescription<uint64_t>())
                 ? path
                 : nullptr;
    mpAgent = Agent::FindAgent(Symbol(agentName));
    if (inner != nullptr) {
        if (MixerHierarchyNode* node = inner->QueryMixerNode())
            node->mpParent = this;
        mName = inner->mName;
        // Ownership and pending refresh belong to each value separately, so these two bits are not
        // inherited from the inner value.
        mFlags |= inner->mFlags & ~(eOwnedByHolder | eNeedsRefresh);
    }
    // Climbs to the controller without a parent. With C under B under A, the blocking data follows
    // A's time, while the stop callback below is registered on C itself.
    PlaybackController* root = controller;
    while (root != nullptr && root->GetParent() != nullptr)
        root = root->GetParent().Get();
    mpRootController = root;
    if (controller != nullptr) {
        mpController = controller;
        controller->mStopCallbacks.AddCallback(new BlockingValueEndCallback(this, &BlockingValue::OnControllerEnd));
    }
}

MetaClassDescription* BlockingValue::GetValueDescription() const { return GetTypeDescription<Transform>(); }

void BlockingValue::Refresh() {
    mFlags &= ~eNeedsRefresh;
    if (mpInner == nullptr)
        return;
    // The inner value is refreshed before its eAdditive bit is copied, so that the bit reflects
    // its new state. The other flags of this value stay as they are.
    if ((mpInner->mFlags & eNeedsRefresh) != 0)
        mpInner->Refresh();
    mFlags = (mFlags & ~eAdditive) | (mpInner->mFlags & eAdditive);
}

Symbol BlockingValue::ComputeAttachmentKey() const {
    Node* node = mpAgent != nullptr && mpAgent->GetNode() != nullptr ? mpAgent->GetNode()->GetParent() : nullptr;
    Node* parent = node;
    // The climb only finds out whether some node above the agent really moves it. The key is still
    // taken from the direct parent: below an identity node "seat" under an offset node "car", it
    // starts with "seat".
    while (node != nullptr && BlockingValueIsIdentity(node->GetLocalTransform()))
        node = node->GetParent();
    if (node == nullptr || parent == nullptr)
        return Symbol();
    Symbol key = parent->GetName();
    Agent* owner = parent->GetAgent();
    return owner != nullptr ? key.Concatenated(owner->GetName().c_str()) : key;
}

// pOut must point at a ComputedValue<Transform>. The contribution scales only the inner value; the
// blocking value is evaluated at full scale. Each early return leaves the inner result as it
// stands.
void BlockingValue::ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) {
    if (mpInner != nullptr)
        mpInner->ComputeValue(pOut, controller, time, contribution);
    if (mpBlocking == nullptr || (mpBlocking->mFlags & eDisabled) != 0 || mpBlocking->IsEmpty())
        return;
    const float rootTime = mpRootController != nullptr ? mpRootController->GetTime() : 0.0f;
    ComputedValue<Transform> blocking;
    mpBlocking->ComputeValue(&blocking, mpRootController.Get(), rootTime, kFullContributionScale);
    // The key is compared only when there is a path value and the agent's node has a parent.
    // Without either, the blocking transform applies unconditionally.
    if (mpAgent != nullptr && mpAgent->GetNode() != nullptr && mpAgent->GetNode()->GetParent() != nullptr && mpPath != nullptr) {
        if (PathKeyAt(rootTime) != ComputeAttachmentKey())
            return;  // authored for another attachment
    }
    auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
    const Transform& b = blocking.mAdditiveValue;
    // The blocking transform acts from the outside: it turns the inner translation, then adds its
    // own. With a half turn about y and an offset of (1,0,0), an inner translation of (2,0,0)
    // becomes (-2,0,0) and then (-1,0,0).
    out.mValue.mTrans = b.mTrans + b.mRot * out.mValue.mTrans;
    out.mValue.mRot = b.mRot * out.mValue.mRot;
}

// Needs a non-null mpPath, which ComputeValue checks first. Both results are preset, so a path
// value that writes nothing yields a defined key.
Symbol BlockingValue::PathKeyAt(float time) const {
    if (mpPath->GetValueDescription() == GetTypeDescription<uint64_t>()) {
        ComputedValue<uint64_t> code;
        code.mValue = 0;
        mpPath->ComputeValue(&code, nullptr, time, kFullContributionScale);
        return Symbol(code.mValue);
    }
    ComputedValue<Symbol> path;
    path.mValue = Symbol();
    mpPath->ComputeValue(&path, nullptr, time, kFullContributionScale);
    return path.mValue;
}

// Clearing mpInner keeps the later destructor from deleting what the caller now holds, and
// clearing the parent link keeps the inner value from pointing at a deleted wrapper.
AnimationValueInterfaceBase* BlockingValue::TakeInner() {
    AnimationValueInterfaceBase* inner = mpInner;
    mpInner = nullptr;
    if (inner != nullptr && inner->QueryMixerNode() != nullptr)
        inner->QueryMixerNode()->mpParent = nullptr;
    return inner;
}

void BlockingValue::ReleaseInner() {
    AnimationValueInterfaceBase* inner = mpInner;
    // The member is cleared before the delete, so a repeated call finds nothing to release. The
    // parent link is cut even for an inner value that is not owned, since that one lives on.
    mpInner = nullptr;
    if (inner == nullptr)
        return;
    if (MixerHierarchyNode* node = inner->QueryMixerNode())
        node->mpParent = nullptr;
    if ((inner->mFlags & eOwnedByHolder) != 0)
        delete inner;
}

void BlockingValue::OnControllerEnd(PlaybackController* controller) {
    ReleaseInner();
    mpBlocking = nullptr;
    mpPath = nullptr;
    mpRootController = nullptr;
    // Once this is null, the destructor will not try to remove the callback a second time. The
    // removal below therefore goes through the parameter.
    mpController = nullptr;
    BlockingValueEndCallback probe(this, &BlockingValue::OnControllerEnd);
    controller->mStopCallbacks.RemoveCallback(&probe);  // deletes this callback: it must come last
}

#pragma once
// BlockingValue: an agent's "absoluteNode" transform with a chore resource's blocking offset
// laid on top. It evaluates the wrapped (inner) value, then composes the blocking value's
// additive transform over the result, but only while the agent hangs where the path value
// says (a Symbol naming the attachment: the node the agent hangs from, joined with that node's
// agent's name; empty when only identity nodes lie above the agent). A path value that does
// not yield a Symbol is not used.
// When the resource controller ends, the inner value and the blocking data are let go and
// the value evaluates nothing.
//
// Described as "BlockingValue" with the one member Baseclass_AnimationValueInterfaceBase. A
// copy made through the description carries the name and flags only: the wrapped values stay
// with the original, which alone lets them go.
//
// Main thread only. Owned by the mixer entry that holds it (eOwnedByHolder).
#include "animation/mixers/AnimationMixerBase.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/PlaybackController.h"

class Agent;

class BlockingValue : public MixerHierarchyNode {
public:
    BlockingValue() = default;
    BlockingValue(const BlockingValue&) = delete;
    BlockingValue& operator=(const BlockingValue&) = delete;
    ~BlockingValue() override;

    // Wraps `inner` (taken over when it carries eOwnedByHolder) with the blocking and path
    // values of `controller`'s resource for the agent named `agentName`.
    void SetUp(const String& agentName, AnimationValueInterfaceBase* inner, AnimationValueInterfaceBase* blocking,
               AnimationValueInterfaceBase* path, PlaybackController* controller);

    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override;
    void Refresh() override;
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    // The attachment key of the agent's node now (empty when it hangs below identity nodes only).
    Symbol ComputeAttachmentKey() const;
    // The controller ended: the inner value and the blocking data are let go.
    void OnControllerEnd(PlaybackController* controller);

    AnimationValueInterfaceBase* GetInner() const { return mpInner; }
    // Gives the inner value back to the caller (not deleted): for a blocking value that was
    // refused and is deleted before it ever played.
    AnimationValueInterfaceBase* TakeInner();

private:
    void ReleaseInner();
    // The attachment the path value names at `time`.
    Symbol PathKeyAt(float time) const;

    AnimationValueInterfaceBase* mpInner = nullptr;
    AnimationValueInterfaceBase* mpBlocking = nullptr;
    AnimationValueInterfaceBase* mpPath = nullptr;
    Ptr<PlaybackController> mpRootController;
    Ptr<PlaybackController> mpController;  // whose stop callbacks hold ours
    Ptr<Agent> mpAgent;
};

KV_META_CLASS_NAME(BlockingValue)
KV_META_DECLARE_TYPE(BlockingValue)

#pragma once
// The walk animator of an agent: the five looping animation slots that keep a character's
// idle, face, eye, talking and walking animation alive, their playback controllers, and the
// motion sampled from the agent's node.
//
// Described with the members mpAgent, mpIdleController, mpFaceIdleController,
// mpEyeController, mpTalkController, mpForwardController (the shared pointer type, never
// stored), mPrevPos (Vector3), mPrevQuat (Quaternion), mIdleScaleRange (TRange<float>) and
// mIdleForceStart (float). Operation 62 (user data: HandleObjectInfoSet) adds, per slot, the
// record of the handle the slot plays (the animation when it has an object, else the chore);
// operation 54 hands the preload request (a float priority) to the five slots and answers 1.
#include "animation/procedural/AnimOrChore.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/Quaternion.h"
#include "core/math/TRange.h"
#include "core/math/Vector3.h"
#include "meta/TypeDescription.h"
#include "scene/Agent.h"
#include "script/PlaybackController.h"

class WalkAnimator {
public:
    static constexpr int kSlotCount = 5;

    WalkAnimator() = default;
    WalkAnimator(const WalkAnimator&) = default;
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    ~WalkAnimator() = default;

    // The slots in member order: idle, idle face, forward, eyes, talking idle.
    AnimOrChore* GetSlot(int index);

    // Operations 62 and 54.
    static int MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    AnimOrChore mIdleAnim;
    AnimOrChore mIdleFaceAnim;
    AnimOrChore mForwardAnim;
    AnimOrChore mEyesAnim;
    AnimOrChore mTalkingIdleAnim;
    Ptr<PlaybackController> mpForwardController;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    TRange<float> mIdleScaleRange{0.0f, 0.0f};
    float mIdleForceStart = -1.0f;
};

KV_META_CLASS_NAME(WalkAnimator)
KV_META_DECLARE_TYPE(WalkAnimator)

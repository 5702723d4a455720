/*
 * Runs one style idle on an agent from start to finish, driven by Update. Start picks the
 * cross-fade time, creates the controller and registers two callbacks: one on the replaced status,
 * one on the controller's stop. The replaced status keeps playing until the new controller is
 * fully in, then is told to fade out. Statuses link to their predecessor by raw pointer, and the
 * finished callbacks clear that link, so they must run before a status goes away.
 */
#include "acting/status/PaletteClassStatus.h"

#include "acting/props/ActingPreferences.h"
#include "acting/status/PlayIdleOnAgent.h"
#include "acting/style/StyleGuide.h"
#include "app/prefs/GamePreferences.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

using Status = ActingPaletteClass::PaletteClassStatus;
using PreviousCallback = MethodOptimizedImpl<Status, void (*)(Status*)>;
using StoppedCallback = MethodOptimizedImpl<Status, void (*)(PlaybackController*)>;

// The shortest fade: an instant change still fades, over this time.
constexpr float kShortestFade = 0.00001f;
// The fade of a replaced status once its replacement is fully in.
constexpr float kReplacedFade = 0.01f;

// The game whose character keeps the short cross-fade between its "b" and other classes.
constexpr const char* kCompatibilityGamePrefix = "Marrowdale1";
constexpr const char* kCompatibilityAgent = "Brindle";
constexpr float kCompatibilityTime = 0.05f;

// The tests allow a small tolerance, as contributions and times are floats that may miss the exact
// value slightly.
bool StatusAboutMinusOne(float x) { return x >= -1.000001f && x <= -0.999999f; }
bool StatusAboutOne(float x) { return x >= 0.999999f && x <= 1.000001f; }
bool StatusAboutZero(float x) { return x >= -0.000001f && x <= 0.000001f; }

// A float preference (with parents), when the preferences hold one.
bool StatusPreference(const char* key, float& out) {
    PropertySet* preferences = ActingPreferences::Get();
    const float* value = preferences != nullptr ? preferences->GetKeyValue<float>(Symbol(key), true) : nullptr;
    if (value == nullptr)
        return false;
    // Written only on success, so callers can preload a default, as GetDefaultIdleTransitionTime
    // does with 0.5.
    out = *value;
    return true;
}

bool StatusNameStartsWithB(const ActingPaletteClass* paletteClass) { return paletteClass->mName.StartsWith("b"); }

}  // namespace

// ---- Transition times -------------------------------------------------------------------

float GetDefaultIdleTransitionTime() {
    float seconds = 0.5f;
    StatusPreference("Style Idle Transition Time", seconds);
    return seconds;
}

float GetIdleTransitionTime(const ActingPaletteGroup& group, bool& usedDefault) {
    // Written as a negated comparison so that NaN counts as no override, just like -1.
    usedDefault = !(group.mIdleTransitionTimeOverride >= 0.0f);
    return usedDefault ? GetDefaultIdleTransitionTime() : group.mIdleTransitionTimeOverride;
}

float GetTransitionTimeBetween(const ActingPaletteGroup* from, const ActingPaletteGroup* to) {
    bool usedDefault = false;
    if (from == nullptr && to == nullptr)
        return GetDefaultIdleTransitionTime();
    if (from == nullptr)
        return GetIdleTransitionTime(*to, usedDefault);
    if (to == nullptr)
        return GetIdleTransitionTime(*from, usedDefault);
    // A target override of 0.2 gives 0.2 whatever the source holds. With -1 on the target and 0.8
    // on the source the result is 0.8, and with -1 on both it is the default.
    const float toTime = GetIdleTransitionTime(*to, usedDefault);
    return usedDefault ? GetIdleTransitionTime(*from, usedDefault) : toTime;
}

bool GetCompatibilityTransitionTime(const Status& status, float& seconds) {
    seconds = 0.0f;
    if (!String(GameEngine::GetGameName()).StartsWith(kCompatibilityGamePrefix))
        return false;
    const Agent* agent = status.mpAgent.Get();
    if (agent == nullptr || !agent->GetName().EqualsNoCase(kCompatibilityAgent))
        return false;
    const Status* previous = status.mpPreviousStatus;
    if (status.mpPaletteClass == nullptr || previous == nullptr || previous->mpPaletteClass == nullptr)
        return false;
    // Applies only when exactly one of the two names starts with "b": "bored" to "happy" gives
    // 0.05, while "bored" to "busy" is refused.
    if (StatusNameStartsWithB(status.mpPaletteClass) == StatusNameStartsWithB(previous->mpPaletteClass))
        return false;
    seconds = kCompatibilityTime;
    return true;
}

// ---- The status -------------------------------------------------------------------------

Status::~PaletteClassStatus() {
    // A status that replaced this one learns here that its previous pointer is about to dangle.
    // The callbacks run before Detach, while the class and controller can still be read.
    CallFinishedCallbacks();
    Detach();
}

ActingPaletteGroup* Status::GetGroup() const {
    return mpPaletteClass != nullptr ? mpPaletteClass->FindPaletteGroup(mPaletteGroupID) : nullptr;
}

void Status::CallFinishedCallbacks() {
    Status* self = this;
    mFinishedCallbacks.Call(&self, nullptr);
}

// The value is stored even without a controller, since Start passes it on when it creates one.
void Status::SetPriority(int32_t priority) {
    mPriority = priority;
    if (mpController)
        mpController->SetPriority(priority);
}

void Status::AddPreviousCallback() {
    // Removing first keeps a single registration. The caller must have checked that
    // mpPreviousStatus is set.
    RemovePreviousCallback();
    mpPreviousStatus->mFinishedCallbacks.AddCallback(new PreviousCallback(this, &Status::OnPreviousFinished));
}

void Status::RemovePreviousCallback() {
    // The probe on the stack names the same object and method as the callback that was added,
    // which is how the registered one is found without keeping its pointer.
    const PreviousCallback probe(this, &Status::OnPreviousFinished);
    mpPreviousStatus->mFinishedCallbacks.RemoveCallback(&probe);
}

void Status::ReleaseController() {
    const StoppedCallback probe(this, &Status::OnControllerStopped);
    mpController->mStopCallbacks.RemoveCallback(&probe);
    mpController = nullptr;
}

void Status::Publish(ActingPaletteGroup* group) {
    Agent* agent = mpAgent.Get();
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    // Without a group an empty idle is written, replacing the previous group's talking idle. The
    // mumble mouth below is left alone unless the group has a valid one.
    props->SetKeyValue(Symbol("Talking Idle"), group != nullptr ? group->mTalkingIdle : AnimOrChore(), true);
    if (group != nullptr && group->mMumbleMouth.IsValid())
        props->SetKeyValue(Symbol("Mumble Mouth Animation"), group->mMumbleMouth, true);
}

void Status::Start() {
    if (mState != eStarting)
        return;
    ActingPaletteGroup* group = GetGroup();
    const ActingPaletteGroup* previousGroup = mpPreviousStatus != nullptr ? mpPreviousStatus->GetGroup() : nullptr;
    float seconds = 0.0f;
    float inOverride = -1.0f;
    // The in-time preference counts only when nothing is being replaced, and a value of -1 means
    // it is not set.
    if (mpPreviousStatus == nullptr && StatusPreference("Style Idle Transition In Time Override", inOverride) &&
        !StatusAboutMinusOne(inOverride))
        seconds = inOverride;
    else
        seconds = GetTransitionTimeBetween(previousGroup, group);
    float compatibility = 0.0f;
    if (GetCompatibilityTransitionTime(*this, compatibility))
        seconds = compatibility;
    // Checked last, so an instant change wins over overrides, preferences and the compatibility
    // time; the minimum below then turns 0 into 0.00001.
    if (mpPaletteClass != nullptr && mpPaletteClass->mInstantChange)
        seconds = 0.0f;
    if (mpPreviousStatus != nullptr)
        AddPreviousCallback();
    if (kShortestFade - seconds >= 0.0f)
        seconds = kShortestFade;
    if (mpController)
        ReleaseController();
    const bool eased = group != nullptr && group->mIdleTransitionKind.mVal == ActingPaletteGroup::eTransitionEaseInOut;
    // An idle named on the status itself goes before the group's. With neither, the unnamed idle
    // is passed on.
    const AnimOrChore& idle = !(mIdle.GetObjectName() == Symbol()) ? mIdle : group != nullptr ? group->mIdle : mIdle;
    mpController = PlayIdleOnAgent(idle, mPriority, Ptr<Agent>(mpAgent.Get()), mhStyleGuide, seconds, eased);
    PlaybackController* previousController =
        mpPreviousStatus != nullptr ? mpPreviousStatus->mpController.Get() : nullptr;
    if (mpController) {
        mpController->mStopCallbacks.AddCallback(new StoppedCallback(this, &Status::OnControllerStopped));
        // Absolute time comes first and stands if the old length is 0. Otherwise the fraction set
        // further down replaces it: 1.5 s into a 6 s idle gives 0.25.
        if (previousController != nullptr)
            mpController->SetTime(previousController->GetTime());
        mState = eFadingIn;
    }
    Publish(group);
    // The new idle carries on at the same place in its loop as the one it replaces.
    if (mpController && previousController != nullptr && previousController->GetLength() > 0.0f)
        mpController->SetTimePercent(previousController->GetTime() / previousController->GetLength());
    // With no controller there is no fade-in to wait for, so the replaced status is sent out now.
    if (mState != eFadingIn) {
        if (mpPreviousStatus != nullptr)
            mpPreviousStatus->FadeOut(kReplacedFade);
        mState = ePlaying;
    }
}

void Status::Update() {
    if (mState == eStarting)
        Start();
    // Separate tests rather than a chain, so a status started above can already reach ePlaying in
    // the same update.
    if (mState == eFadingIn && mpController && StatusAboutOne(mpController->GetEffectiveContribution())) {
        if (mpPreviousStatus != nullptr)
            mpPreviousStatus->FadeOut(kReplacedFade);
        mState = ePlaying;
    }
    if (mState == eFadingOut && mpController && StatusAboutZero(mpController->GetEffectiveContribution()))
        Finish();
}

void Status::FadeOut(float seconds) {
    if (mpController && (mState == eFadingIn || mState == ePlaying)) {
        // A status without a group gets the default time here. Other values not above 0 skip the
        // fade and end the idle at once.
        if (StatusAboutMinusOne(seconds))
            seconds = GetTransitionTimeBetween(GetGroup(), nullptr);
        if (seconds > 0.0f) {
            mpController->StopWithFadeOut(seconds, 0);
            mState = eFadingOut;
            return;
        }
        // The local pointer keeps hold of the controller after release. Releasing first removes
        // the stop callback, so Stop cannot reach Detach before Finish has called the finished
        // callbacks.
        const Ptr<PlaybackController> controller = mpController;
        ReleaseController();
        controller->SetPlaying(true);
        controller->Stop();
        Finish();
        return;
    }
    // Reached when not yet started, without a controller, or when already fading out: a second
    // FadeOut finishes the status immediately.
    Finish();
}

void Status::Finish() {
    if (mpPreviousStatus != nullptr)
        mpPreviousStatus->FadeOut(kReplacedFade);
    // Callbacks see ePlaying and an intact palette class; eFinished is set only by Detach,
    // afterwards.
    mState = ePlaying;
    CallFinishedCallbacks();
    Detach();
}

void Status::Detach() {
    if (mpPreviousStatus != nullptr) {
        RemovePreviousCallback();
        mpPreviousStatus = nullptr;
    }
    if (mpController)
        ReleaseController();
    mState = eFinished;
    mpPaletteClass = nullptr;
}

void Status::OnPreviousFinished(Status* previous) {
    // The raised priority was needed only while both idles overlapped.
    SetPriority(kBasePriority);
    if (previous != nullptr) {
        const PreviousCallback probe(this, &Status::OnPreviousFinished);
        previous->mFinishedCallbacks.RemoveCallback(&probe);
    }
    mpPreviousStatus = nullptr;
}

// No finished callbacks are called on this path; those still registered run from the destructor.
void Status::OnControllerStopped(PlaybackController*) { Detach(); }

/*
 * Turns loaded overlay data into a linked list of draw objects and plays it frame by frame. Create
 * builds the list in draw order, Acquire locks the chore and binds its values, and UpdateAndDraw
 * counts down the display time, animates and draws. Release undoes Acquire and may be followed by
 * another Acquire. The chore binding is shared by all instances and is read during Acquire, so it
 * has to be installed before then to have an effect.
 */
#include "render/overlay/K3OverlayInstance.h"

#include <algorithm>
#include <cmath>

#include "resource/handles/HandleObjectInfo.h"

namespace {

K3OverlayChoreBinding sChoreBinding;

// Keeps the period above zero for a chore of length 0, since UpdateAndDraw takes a period of 0 to
// mean no looping.
constexpr float kMinimumLoopPeriod = 0.000001f;
constexpr float kVisibleAlpha = 0.000001f;
constexpr float kRadiansPerDegree = 0.017453292f;

// x + (value - x) x contribution + additive.
float Blend(float x, const K3OverlayValueResult& r, int32_t i, bool additive = true) {
    // Example: x 10, value 20, contribution 0.25 and additive 1 give 10 + 2.5 + 1 = 13.5. A
    // contribution of 0 leaves x, apart from the additive part.
    return x + (r.mValue[i] - x) * r.mContribution + (additive ? r.mAdditive[i] : 0.0f);
}

}  // namespace

K3OverlayInstance::~K3OverlayInstance() {
    // Must come before the deletes, because Release walks the object list to give back values and
    // locks.
    Release();
    while (mpFirst != nullptr) {
        K3OverlayObject* next = mpFirst->mpNext;
        delete mpFirst;
        mpFirst = next;
    }
    if (mhData.GetHandleObjectInfo() != nullptr)
        HandleLock_ModifyLock(mhData.GetHandleObjectInfo(), -1);
}

K3OverlayInstance* K3OverlayInstance::Create(const Handle<K3OverlayData>& data) {
    const K3OverlayData* overlay = data.GetObject();
    if (overlay == nullptr)
        return nullptr;
    auto* instance = new K3OverlayInstance();
    instance->mName = data.GetObjectName();
    instance->mhData = data;
    // Balanced by the destructor, so the data stays locked while the instance exists.
    HandleLock_ModifyLock(data.GetHandleObjectInfo(), 1);
    instance->mhBackground = overlay->mParams.mhBackgroundTexture;
    instance->mhChore = overlay->mParams.mhChore;
    instance->mMinDisplayTime = overlay->mParams.mMinDisplayTime;
    instance->mFadeTime = overlay->mParams.mFadeTime;
    // Appended first, so it lies behind everything else. A texture that does not load gives no
    // object and leaves mbHasBackground false.
    if (overlay->mParams.mhBackgroundTexture.GetObject() != nullptr) {
        auto* background = new K3OverlayObject_Background(Symbol("Background"));
        background->mhTexture = overlay->mParams.mhBackgroundTexture;
        instance->AppendObject(background);
        instance->mbHasBackground = true;
    }
    for (int32_t i = 0; i < overlay->mSpriteObjects.GetSize(); ++i) {
        const K3OverlayObjectData_Sprite& entry = overlay->mSpriteObjects[i];
        if (K3OverlayObject* object = K3OverlayObject_Sprite::Create(entry, entry.mParams))
            instance->AppendObject(object);
    }
    for (int32_t i = 0; i < overlay->mTextObjects.GetSize(); ++i) {
        const K3OverlayObjectData_Text& entry = overlay->mTextObjects[i];
        if (K3OverlayObject* object = K3OverlayObject_Text::Create(entry, entry.mParams))
            instance->AppendObject(object);
    }
    return instance;
}

// The copy is rebuilt from the data and is not acquired: objects start from their initial
// properties, and the caller has to call Acquire. Null when the data no longer loads.
K3OverlayInstance* K3OverlayInstance::Clone() const {
    K3OverlayInstance* copy = Create(mhData);
    if (copy != nullptr) {
        copy->mElapsed = mElapsed;
        copy->mRemaining = mRemaining;
        copy->mbHold = mbHold;
        copy->mTargetWidth = mTargetWidth;
        copy->mTargetHeight = mTargetHeight;
    }
    return copy;
}

// The link is cleared here, so an object must not already be part of another list. A null object
// is ignored and not counted.
void K3OverlayInstance::AppendObject(K3OverlayObject* object) {
    if (object == nullptr)
        return;
    object->mpNext = nullptr;
    (mpLast != nullptr ? mpLast->mpNext : mpFirst) = object;
    mpLast = object;
    ++mObjectCount;
}

void K3OverlayInstance::SetTargetSize(int32_t width, int32_t height) {
    mTargetWidth = width;
    mTargetHeight = height;
}

void K3OverlayInstance::Acquire() {
    if (mbAcquired)
        return;
    float length = 0.0f;
    bool hasChore = false;
    if (HandleObjectInfo* info = mhChore.GetHandleObjectInfo()) {
        HandleLock_ModifyLock(info, 1);
        // Recorded separately from `hasChore`: the lock is held even when the chore does not load,
        // and Release must still give it back.
        mbChoreLocked = true;
        hasChore = sChoreBinding.mpGetLength != nullptr && sChoreBinding.mpGetLength(mhChore, &length);
    }
    if (hasChore)
        mLoopPeriod = std::max(length, kMinimumLoopPeriod);
    for (K3OverlayObject* object = mpFirst; object != nullptr; object = object->mpNext) {
        if (hasChore && sChoreBinding.mpBindObject != nullptr)
            sChoreBinding.mpBindObject(mhChore, *object);
        object->Acquire();
    }
    mbAcquired = true;
}

void K3OverlayInstance::Release() {
    if (!mbAcquired)
        return;
    if (mbChoreLocked)
        HandleLock_ModifyLock(mhChore.GetHandleObjectInfo(), -1);
    mbChoreLocked = false;
    for (K3OverlayObject* object = mpFirst; object != nullptr; object = object->mpNext) {
        object->ReleaseValues();
        object->Release();
    }
    mbAcquired = false;
}

// Grants the minimum only on the change from hidden to shown; an overlay already up is not
// extended.
void K3OverlayInstance::ApplyMinimumTime() {
    if (mMinDisplayTime > 0.0f && mRemaining <= 0.0f && !mbHold)
        mRemaining = std::max(mRemaining, mMinDisplayTime);
}

float K3OverlayInstance::Bump(float seconds) {
    ApplyMinimumTime();
    // Taken after the minimum was applied. Hidden with a minimum of 2, Bump(0.5) leaves 2 seconds
    // remaining and answers 1.5.
    const float old = mRemaining;
    mRemaining = std::max(old, seconds);
    return old - seconds;
}

void K3OverlayInstance::SetHold(bool hold) {
    // Has to run before mbHold is set, since ApplyMinimumTime does nothing on a held instance. The
    // time also runs down during the hold: with a minimum of 2, letting go after 0.5 seconds
    // leaves 1.5, after 5 seconds it hides at once.
    if (hold)
        ApplyMinimumTime();
    mbHold = hold;
}

void K3OverlayInstance::Reset() {
    mbHold = false;
    mRemaining = 0.0f;
}

void K3OverlayInstance::Animate(K3OverlayObject& object, float time) {
    // Answers false for an unbound slot, so that property keeps its value. The result is cleared
    // first, so nothing from the previous channel leaks in.
    auto evaluate = [&](int32_t kind, K3OverlayValueResult* r) {
        if (object.mValues[kind] == nullptr)
            return false;
        *r = K3OverlayValueResult{};
        object.mValues[kind]->Evaluate(time, r);
        return true;
    };
    K3OverlayValueResult r;
    if (evaluate(eOverlayValue_Position, &r)) {
        object.mPosition.x = Blend(object.mPosition.x, r, 0);
        object.mPosition.y = Blend(object.mPosition.y, r, 1);
        object.mPosition.z = Blend(object.mPosition.z, r, 2);
    }
    // The order must match the value kinds counted up from eOverlayValue_ScaleX: ScaleX, ScaleY,
    // Scale, Rotation.
    float* scalars[] = {&object.mScaleX, &object.mScaleY, &object.mScale, &object.mRotation};
    for (int32_t i = 0; i < 4; ++i) {
        if (evaluate(eOverlayValue_ScaleX + i, &r))
            *scalars[i] = Blend(*scalars[i], r, 0);
    }
    if (evaluate(eOverlayValue_Color, &r)) {
        object.mColor.r = Blend(object.mColor.r, r, 0, false);
        object.mColor.g = Blend(object.mColor.g, r, 1, false);
        object.mColor.b = Blend(object.mColor.b, r, 2, false);
        object.mColor.a = Blend(object.mColor.a, r, 3, false);
    }
    if (evaluate(eOverlayValue_Alpha, &r))
        object.mAlpha = Blend(object.mAlpha, r, 0);
}

void K3OverlayInstance::UpdateAndDraw(RenderPass* pass, float dt, float objectAlpha, float backgroundAlpha) {
    // Counted down before the visibility test: with 0.01 left and a dt of 0.016, an unheld overlay
    // is no longer drawn this frame.
    mRemaining = std::max(mRemaining - dt, 0.0f);
    if (!IsVisible())
        return;
    mElapsed += dt;
    // Only the chore's time wraps: with a period of 4 and 9 seconds elapsed, t is 1. The objects
    // get the unwrapped time through mTime, so sprite cells do not restart with the chore.
    const float t = mLoopPeriod > 0.0f ? std::fmod(mElapsed, mLoopPeriod) : mElapsed;
    for (K3OverlayObject* object = mpFirst; object != nullptr; object = object->mpNext) {
        if (object->mValues[eOverlayValue_Visible] != nullptr) {
            K3OverlayValueResult r;
            object->mValues[eOverlayValue_Visible]->Evaluate(t, &r);
            // Visibility is not blended: below half contribution the object keeps the state it
            // had.
            if (r.mContribution >= 0.5f)
                object->mbVisible = r.mValue[0] != 0.0f;
        }
        if (!object->mbVisible)
            continue;
        Animate(*object, t);
        K3OverlayDrawArgs args;
        args.mTime = mElapsed;
        args.mPosition = Vector2(object->mPosition.x, object->mPosition.y);
        args.mScale = Vector2(object->mScale * object->mScaleX, object->mScale * object->mScaleY);
        args.mColor = object->mColor;
        const float fade = object->mKind == eOverlayObject_Background ? backgroundAlpha : objectAlpha;
        // The three alphas multiply: 0.8 x 0.5 with a fade of 0.5 gives 0.2. The product also
        // decides below whether Draw is called at all.
        args.mColor.a = object->mColor.a * object->mAlpha * fade;
        args.mRotation = object->mRotation * kRadiansPerDegree;
        args.mTargetWidth = mTargetWidth;
        args.mTargetHeight = mTargetHeight;
        if (args.mColor.a > kVisibleAlpha)
            object->Draw(pass, args);
    }
}

// Instances already acquired keep the values bound earlier; the new binding applies from their
// next Acquire.
void K3OverlayInstance::SetChoreBinding(const K3OverlayChoreBinding& binding) {
    sChoreBinding = binding;
}

const K3OverlayChoreBinding& K3OverlayInstance::GetChoreBinding() {
    return sChoreBinding;
}

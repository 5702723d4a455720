#pragma once
// A keyed transform track that moves an agent along an authored path while turning it toward a
// focus. The path's positions and rotations are the KeyframedValue<Transform> keys; focus keys
// (mCompressedPathInfoKeys) name another agent, optionally one of its joints, and an offset to
// look toward, with a damping factor: each frame the agent's rotation moves from its mover's
// orientation toward the wanted facing by frame time x damping (at most all the way). Without
// focus keys the agent faces along the path's own rotation, turning at 12.5 per second.
//
// Once a chore hands the value its playback controller (SetTimeController), it evaluates at
// the time of that controller's parent until the controller stops. A clone is a plain
// KeyframedValue<Transform> with the path keys only.
//
// Stored members: "Baseclass_KeyframedValue<Transform>", "mCompressedPathInfoKeys",
// "mAgentName"; a focus key stores "mFocusAgentName", "mFocusAgentBoneName",
// "mFocusAgentOffset", "mfDampingFactor".
#include <array>

#include "animation/values/KeyframedValue.h"
#include "animation/values/ValueDerivative.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/PlaybackController.h"

class Agent;

class CompressedPathBlockingValue : public KeyframedValue<Transform> {
public:
    static constexpr float kDefaultDampingFactor = 12.5f;

    // One focus key: whom to face, which of their joints (none: the agent itself), an offset
    // in the focus's frame, and the share of the remaining turn done per second.
    struct CompressedPathInfoKey {
        Symbol mFocusAgentName;
        Symbol mFocusAgentBoneName;
        Vector3 mFocusAgentOffset;
        float mfDampingFactor = kDefaultDampingFactor;

        bool operator==(const CompressedPathInfoKey&) const = default;
    };

    CompressedPathBlockingValue() = default;
    // Copies the path, the focus keys and the agent name, and shares the bound controller.
    CompressedPathBlockingValue(const CompressedPathBlockingValue& other);
    CompressedPathBlockingValue& operator=(const CompressedPathBlockingValue&) = delete;
    ~CompressedPathBlockingValue() override;

    // Writes nothing without path keys or without the agent of mAgentName in the bottom scene.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    // ComputeValue with the frame time given (seconds since the last frame).
    void Evaluate(ComputedValue<Transform>& out, PlaybackController* controller, float time, float contribution,
                  float frameTime);
    MetaClassDescription* GetDescription() const override;

    // Binds the value to the parent of `controller` until `controller` stops.
    void SetTimeController(PlaybackController* controller);
    void OnControllerStopped(PlaybackController* controller);
    PlaybackController* GetTimeController() const { return mpTimeController.Get(); }

    // The wanted facing at `time` of an agent at `position` whose path points along
    // `pathDirection`; `pDamping` receives the damping factor in force (left as it is without
    // focus keys).
    Quaternion GetFocusFacing(float time, const Vector3& position, const Vector3& pathDirection,
                              float* pDamping) const;
    // The facing toward one key's focus (along the path when its agent is not found).
    static Quaternion GetKeyFacing(const CompressedPathInfoKey& key, const Vector3& position,
                                   const Vector3& pathDirection);

    KeyframedValue<CompressedPathInfoKey> mCompressedPathInfoKeys;
    Symbol mAgentName;

private:
    Ptr<PlaybackController> mpTimeController;
    PlaybackController* mpBoundController = nullptr;  // the controller whose stop unbinds
};

// Focus keys blend their offset and damping and keep the first key's names; a curve keeps
// P0's names and runs each float on its own curve.
template <>
struct ValueInterpolation<CompressedPathBlockingValue::CompressedPathInfoKey> {
    using Key = CompressedPathBlockingValue::CompressedPathInfoKey;
    static Key Lerp(const Key& a, const Key& b, float t);
    class Curve {
    public:
        Curve(const Key& p0, const Key& p1, const Key& p2, const Key& p3);
        Key Evaluate(float t) const;

    private:
        Key mNames;
        std::array<float, 4> mCoefficients[4];
    };
};

// The zero key: no names, no offset, damping 12.5.
template <>
struct ComputedValueZero<CompressedPathBlockingValue::CompressedPathInfoKey> {
    static CompressedPathBlockingValue::CompressedPathInfoKey Get() { return {}; }
};

// The rate of change of a focus key: the later key's names with the floats' rates.
template <>
struct ValueDerivative<CompressedPathBlockingValue::CompressedPathInfoKey> {
    using Key = CompressedPathBlockingValue::CompressedPathInfoKey;
    static Key Zero() { return Key{}; }
    static Key Linear(const Key& lo, const Key& hi, float d, float t);
    static Key Curve(const Key& p0, const Key& p1, const Key& p2, const Key& p3, float t);
};

KV_META_CLASS_NAME(CompressedPathBlockingValue)
KV_META_STRUCT_NAME(CompressedPathBlockingValue::CompressedPathInfoKey)
KV_META_DECLARE_TYPE(CompressedPathBlockingValue)
KV_META_DECLARE_TYPE(CompressedPathBlockingValue::CompressedPathInfoKey)

// The registration row of the focus key's animated values, and the value's own description.
void RegisterPathBlockingValueTypes();

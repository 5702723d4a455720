#pragma once
// PhonemeKey: one mouth shape of a lip-sync track: the phoneme, how long it fades in, holds
// and fades out, and how strongly it shows. The default key is the neutral mouth at full
// strength with no timing.
//
// Phoneme keys are not blended: a blend keeps the first key, and a curve answers the default
// key (the key's arithmetic adds nothing and scales nothing).
//
// Description: members "mPhoneme" (Symbol), "mFadeInTime", "mHoldTime", "mFadeOutTime",
// "mTargetContribution" (floats), written inside a block; operations 23 (no text form: answers
// 0), 74 (the member walk, answering 1 or 0), 10 (from "name fadeIn hold fadeOut target"; the
// numbers the text leaves out are 0, 0, 0 and 1; a text with nothing readable answers 0 and
// changes nothing) and 9 (the phoneme and the four numbers equal).
#include "animation/values/ValueDerivative.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct PhonemeKey {
    Symbol mPhoneme{"Neutral"};
    float mFadeInTime = 0.0f;
    float mHoldTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mTargetContribution = 1.0f;

    bool operator==(const PhonemeKey&) const = default;
};

KV_META_STRUCT_NAME(PhonemeKey)
KV_META_DECLARE_TYPE(PhonemeKey)

template <>
struct ValueInterpolation<PhonemeKey> {
    static PhonemeKey Lerp(const PhonemeKey& a, const PhonemeKey&, float) { return a; }
    class Curve {
    public:
        Curve(const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&) {}
        PhonemeKey Evaluate(float) const { return PhonemeKey(); }
    };
};

// A phoneme key has no rate of change: every case answers the default key.
template <>
struct ValueDerivative<PhonemeKey> {
    static PhonemeKey Zero() { return PhonemeKey(); }
    static PhonemeKey Linear(const PhonemeKey&, const PhonemeKey&, float, float) { return PhonemeKey(); }
    static PhonemeKey Curve(const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, float) {
        return PhonemeKey();
    }
};

#pragma once
// How sound event names animate and how the meta system knows them (the names themselves:
// core/sound/SoundEventName.h).
//
// A blend takes the second value's names at the middle (keeping the first's kind); a curve
// answers its first point P0.
//
// Descriptions: SoundEventNameBase has one member, "mEventGuid" (Symbol), so only the event's
// identifier is stored; SoundEventName<N> has one base-class record,
// "Baseclass_SoundEventNameBase". Both carry operation 9 (equal when the identifiers are) and
// are written inside a block. A name read from a stream keeps the kind its type gives it.
#include "containers/ValueInterpolation.h"
#include "core/sound/SoundEventName.h"
#include "meta/TypeDescription.h"

template <int N>
struct ValueInterpolation<SoundEventName<N>> {
    static SoundEventName<N> Lerp(const SoundEventName<N>& a, const SoundEventName<N>& b, float t) {
        SoundEventName<N> out(a);
        if (t >= 0.5f)
            out = b;  // the names only
        return out;
    }
    class Curve {
    public:
        Curve(const SoundEventName<N>& p0, const SoundEventName<N>&, const SoundEventName<N>&,
              const SoundEventName<N>&)
            : mP0(p0) {}
        SoundEventName<N> Evaluate(float) const { return mP0; }

    private:
        SoundEventName<N> mP0;
    };
};

KV_META_DECLARE_TYPE(SoundEventNameBase)

// Operation 9 of both descriptions: equal when the event identifiers are.
int SoundEventNameAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);

// The lifecycle entries, the base record and operation 9 of SoundEventName<N>'s description.
void DescribeSoundEventName(MetaClassDescription* desc, const MetaLifecycleTable* lifecycle, MetaMemberRecord& base,
                            MetaOperationEntry& equal, int64_t baseOffset);

template <int N>
struct MetaTypeDescriptor<SoundEventName<N>> {
    using Type = SoundEventName<N>;
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sEqual;
        DescribeSoundEventName(desc, &MetaStandardLifecycle<Type>::kTable, sBase, sEqual,
                               MetaBaseClassOffset<Type, SoundEventNameBase>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&Describe); }
};

#pragma once
// SoundEventName<N>: the name of a sound event as animations and properties carry it: the
// event's identifier, a second name and the kind N (0, 1 or 2) of the name. Copying copies all
// three; assigning copies the two names and keeps the target's kind. Kept below the scene
// layer: cameras and scenes hold reverb snapshot names.
//
// A blend takes the second value's names at the middle (keeping the first's kind); a curve
// answers its first point P0.
//
// Descriptions: SoundEventNameBase has one member, "mEventGuid" (Symbol), so only the event's
// identifier is stored; SoundEventName<N> has one base-class record,
// "Baseclass_SoundEventNameBase". Both carry operation 9 (equal when the identifiers are) and
// are written inside a block. A name read from a stream keeps the kind its type gives it.
#include <cstdint>

#include "containers/ValueInterpolation.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class SoundEventNameBase {
public:
    explicit SoundEventNameBase(int32_t kind = 0) : mKind(kind) {}
    SoundEventNameBase(const SoundEventNameBase&) = default;
    SoundEventNameBase& operator=(const SoundEventNameBase& other) {
        mEventGuid = other.mEventGuid;
        mEventName = other.mEventName;
        return *this;
    }

    int32_t GetKind() const { return mKind; }
    // Names equal; the kind does not count.
    bool operator==(const SoundEventNameBase& other) const {
        return mEventGuid == other.mEventGuid && mEventName == other.mEventName;
    }

    Symbol mEventGuid;
    Symbol mEventName;

private:
    int32_t mKind;
};

template <int N>
class SoundEventName : public SoundEventNameBase {
public:
    SoundEventName() : SoundEventNameBase(N) {}
};

KV_META_CLASS_NAME(SoundEventNameBase)
template <int N>
struct MetaTypeName<SoundEventName<N>> {
    static constexpr auto kText = MetaNameTemplate("class SoundEventName", MetaNameNumber<N>());
};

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

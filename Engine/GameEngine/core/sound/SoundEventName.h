#pragma once
// SoundEventName<N>: the name of a sound event as animations and properties carry it: the
// event's identifier, a second name and the kind N (0, 1 or 2) of the name. Copying copies all
// three; assigning copies the two names and keeps the target's kind. Kept below the scene
// layer: cameras and scenes hold reverb snapshot names.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"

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

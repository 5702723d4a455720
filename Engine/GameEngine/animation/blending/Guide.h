#pragma once
// Guide: a marker on a blend graph's timeline (a time, a bit field and an acting role) with an
// identifier of its own. Every Guide a constructor makes takes the next identifier of one
// process-wide counter (0, 1, 2, ... from any thread); a copy keeps the identifier of its
// source, so two guides are the same guide when their identifiers are equal.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Guide {
public:
    // Time 0, no bits, role 0, a new identifier.
    Guide() : mIdentifier(TakeIdentifier()) {}
    // At `time`, no bits, role 0, a new identifier.
    explicit Guide(float time) : m_Time(time), mIdentifier(TakeIdentifier()) {}
    Guide(const Guide&) = default;
    Guide& operator=(const Guide&) = default;

    int32_t GetIdentifier() const { return mIdentifier; }
    // The next of the three acting roles: 0, 1, 2, 0, ...
    void StepAutoActRole() { m_AutoActRole = (m_AutoActRole + 1) % 3; }
    bool operator==(const Guide& other) const { return mIdentifier == other.mIdentifier; }

    // Takes the next identifier of the counter.
    static int32_t TakeIdentifier();

    float m_Time = 0.0f;
    int32_t m_Bitfield = 0;
    int32_t m_AutoActRole = 0;

private:
    int32_t mIdentifier;  // not a member of the description
};

KV_META_CLASS_NAME(Guide)
KV_META_DECLARE_TYPE(Guide)

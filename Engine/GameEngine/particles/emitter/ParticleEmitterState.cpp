/*
 * Gives emitter states their storage, lifetime and seeds, and describes ParticleLODKey to the
 * reflection system. Create builds a state in a pool block, the counted references keep it alive,
 * and the release that brings the count to zero runs Destroy, on whichever thread that happens.
 * Turbulence seeds come from one function that tries the installed source, then the preference,
 * then the cycle counter. The fade setters store a ready reciprocal beside the distances, so the
 * two must be changed together through them.
 */
#include "particles/emitter/ParticleEmitterState.h"

#include <cstdio>
#include <new>

#include "engine/GameEngine.h"
#include "core/console/ErrorMacros.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/text/String.h"
#include "core/time/Timer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

static_assert(sizeof(ParticleEmitterState) <= 768, "the state must fit a size-class pool");

namespace {

// The pool of the state's size, looked up once.
FixedSizePool* EmitterStatePool() {
    static FixedSizePool* const sPool =
        FixedSizePool::ForSize(sizeof(ParticleEmitterState), alignof(ParticleEmitterState));
    return sPool;
}

uint32_t (*sEmitterStateSeedSource)() = nullptr;

// The preference's value when it holds a whole number other than 0 (scripts write numbers as
// floats), else 0.
uint32_t EmitterStatePreferenceSeed() {
    // An integer is taken as it is, so -1 becomes 4294967295 and 0 means no fixed seed. For a
    // float the range test comes before the cast, which keeps NaN and huge values out of it; 2.5
    // is refused because it casts to 2. The cast goes through int64_t since a seed such as
    // 3000000000 does not fit an int32_t.
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return 0;
    const Symbol key(ParticleEmitterState::kSeedPreference);
    if (const int32_t* value = prefs->GetKeyValue<int32_t>(key))
        return uint32_t(*value);
    if (const float* value = prefs->GetKeyValue<float>(key))
        if (*value >= 1.0f && *value <= 4294967295.0f && *value == float(int64_t(*value)))
            return uint32_t(int64_t(*value));
    return 0;
}

uint32_t EmitterStateCounterSeed() {
    if (sEmitterStateSeedSource != nullptr)
        return sEmitterStateSeedSource();
    // A fixed preference gives the seeds of a generator started from it, afresh whenever the
    // preference changes: the same emitters made in the same order get the same seeds.
    static RandomGenerator sFixed;
    // 0 can stand for "no preference in use" because a preference of 0 never reaches the
    // generator.
    static uint32_t sFixedFrom = 0;
    if (const uint32_t fixed = EmitterStatePreferenceSeed(); fixed != 0) {
        // Seeding only on a change lets the sequence run on; seeding at each call would give every
        // emitter the same first draw.
        if (fixed != sFixedFrom) {
            sFixed.Seed(fixed, 0, 0, 0);
            sFixedFrom = fixed;
        }
        return sFixed.NextUInt32();
    }
    // Forgetting the old value makes a preference that is set again later, even to the same
    // number, start its sequence from the beginning.
    sFixedFrom = 0;
    return static_cast<uint32_t>(Timer::ReadCycles());
}

// 1 / max(range, 0.001), written as a test of the difference so that a NaN range takes the
// minimum.
float EmitterStateFadeFactor(float range) {
    const float kept = range - ParticleEmitterState::kMinFadeRange >= 0.0f ? range : ParticleEmitterState::kMinFadeRange;
    return 1.0f / kept;
}

}  // namespace

uint32_t ParticleEmitterState::NextSeed() {
    return EmitterStateCounterSeed();
}

void ParticleEmitterState::SetSeedSource(uint32_t (*source)()) {
    sEmitterStateSeedSource = source;
}

ParticleEmitterState* ParticleEmitterState::Create() {
    FixedSizePool* pool = EmitterStatePool();
    // A missing pool and an exhausted one both end as a null block, so one check covers them.
    void* block = pool != nullptr ? pool->Alloc("ParticleEmitterState") : nullptr;
    KV_FAIL_COND_V_MSG(block == nullptr, nullptr, "No memory for a particle emitter state");
    return new (block) ParticleEmitterState();
}

ParticleEmitterState::~ParticleEmitterState() {
    mpSpawnVolumeAgent.Reset();
    mpTargetAgent.Reset();
    mpEmitter = nullptr;
}

// The object was built by placement new, so its destructor is called by hand before the block goes
// back. A block the pool does not accept is released to the engine heap instead.
void ParticleEmitterState::Destroy(ParticleEmitterState* state) {
    state->~ParticleEmitterState();
    FixedSizePool* pool = EmitterStatePool();
    if (pool == nullptr || !pool->Free(state))
        EngineHeap::Free(state);
}

void ParticleEmitterState::ModifyRefCount(int delta) {
    // fetch_add returns the count before the change, so adding delta gives this call's own result:
    // from 1 with -1 it is 0, and just one thread sees that. Reading mRefCount again here could
    // show another thread's change. The acquire-release order makes the other holders' writes
    // visible before the destructor runs.
    if (mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        Destroy(this);
}

// Uses up one draw per attach, so under a fixed preference the order in which emitters attach
// decides their seeds.
void ParticleEmitterState::AttachTo(ParticleEmitter* emitter) {
    mpEmitter = emitter;
    // One reading for both: they part when their own delays take them again.
    mGeometryTurbulenceSeed = mColorTurbulenceSeed = EmitterStateCounterSeed();
}

// The near fade is measured from start down to end: 5 and 1 give 1 / 4 = 0.25, while 1 and 5 give
// a negative range, held at 0.001, and a factor of about 1000.
void ParticleEmitterState::SetFadeNear(float start, float end) {
    mFadeNearStart = start;
    mFadeNearEnd = end;
    mFadeNearFactor = EmitterStateFadeFactor(start - end);
}

// The subtraction is the reverse of the near fade's, as the far end lies beyond the start: 10 and
// 20 give 0.1.
void ParticleEmitterState::SetFadeFar(float start, float end) {
    mFadeFarStart = start;
    mFadeFarEnd = end;
    mFadeFarFactor = EmitterStateFadeFactor(end - start);
}

void ParticleEmitterState::SetLODKey(int32_t level, const ParticleLODKey& key) {
    if (level < 1 || level >= kLODCount)
        return;
    mLODKeys[level] = key;
}

namespace {

int ParticleLODKeyToString(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Fail;
}

int ParticleLODKeyFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const String& text = *static_cast<const String*>(pUserData);
    ParticleLODKey read{0.0f, 0.0f, 0.0f};
    // Parsing into a zeroed local leaves the target untouched on failure. "0.5 2" gives {0.5, 2,
    // 0}, the last scale being 0 and not the default 1; empty text makes sscanf return EOF, which
    // also fails the test.
    if (std::sscanf(text.c_str(), "%f %f %f", &read.mCountScale, &read.mDivisionScale, &read.mLifeScale) < 1)
        return eMetaOp_Fail;
    *static_cast<ParticleLODKey*>(pObj) = read;
    return eMetaOp_Succeed;
}

// Scales count as different only when one is ordered below or above the other: a NaN on
// either side matches anything, and 0.0 matches -0.0.
int ParticleLODKeyAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // pUserData carries both the other key and the answer; the returned success says only that the
    // comparison ran. On NaN the result differs from the key's defaulted operator==, which finds
    // NaN unequal.
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    const auto& a = *static_cast<const ParticleLODKey*>(pObj);
    const auto& b = *static_cast<const ParticleLODKey*>(data->mpOther);
    const auto differs = [](float x, float y) { return x < y || x > y; };
    data->mbEqual = !differs(a.mCountScale, b.mCountScale) && !differs(a.mDivisionScale, b.mDivisionScale) &&
                    !differs(a.mLifeScale, b.mLifeScale);
    return eMetaOp_Succeed;
}

// The records are static because the description goes on using them after this call. The order of
// the members is the order in which the floats are stored, so swapping two would misread existing
// data.
void DescribeParticleLODKey(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[4];
    desc->mpLifecycle = &MetaStandardLifecycle<ParticleLODKey>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &ParticleLODKeyToString);
    MetaAddOperation(desc, sOps[1], eMetaOperation_Serialize, &MetaOperation_SerializeMembers);
    MetaAddOperation(desc, sOps[2], eMetaOperation_FromString, &ParticleLODKeyFromString);
    MetaAddOperation(desc, sOps[3], eMetaOperation_AreEqual, &ParticleLODKeyAreEqual);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mCountScale", KV_META_OFFSET_OF(ParticleLODKey, mCountScale), GetTypeDescription<float>());
    members.Add(sMembers[1], "mDivisionScale", KV_META_OFFSET_OF(ParticleLODKey, mDivisionScale),
                GetTypeDescription<float>());
    members.Add(sMembers[2], "mLifeScale", KV_META_OFFSET_OF(ParticleLODKey, mLifeScale), GetTypeDescription<float>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ParticleLODKey>::Get() {
    return MetaBuildDescription<ParticleLODKey>(&DescribeParticleLODKey);
}

#pragma once
// The strip builders' tests' bucket: a StripFacing bucket (mask 10: velocity in the record) or
// a Strip bucket (mask 12: orientation) owned by one emitter state, particles placed by hand,
// the draw list in slot order unless a test lists its own, seeded generators, and a record
// buffer filled with a marker so that writes past the returned count show.
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/Ptr.h"
#include "core/math/numbers/RandomGenerator.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/geometry/ParticleStripRequest.h"
#include "particles/geometry/ParticleVertex.h"

namespace particle_strip_test_rig {

constexpr uint32_t kCapabilities = 1u << ParticleBucket::kCapVertexTextures;  // mask bit 0 clear
constexpr unsigned char kMarker = 0xAB;

template <int N>
struct StripRecord {
    ParticleVertex<N> mVertex;
    float mCorner[2] = {};
};

template <int N>
class StripRig {
public:
    static constexpr uint32_t kStride = uint32_t(sizeof(ParticleVertex<N>)) + 8;

    StripRig() : mpState(ParticleEmitterState::Create()) {
        // Fade factor 1 for draw values 1 to 999, opaque.
        mpState->SetFadeNear(1.0f, 0.0f);
        mpState->SetFadeFar(1000.0f, 1001.0f);
        mpState->mGlobalAlpha = 1.0f;
        ParticleBucketKey key;
        key.mGeometry = (N & ParticleBucket::kMaskOriented) != 0 ? 4 : 5;
        key.mpUniqueOwner = mpState;
        key.mEnvLightGroup = -2;
        mpBucket.reset(ParticleBucket::Create(key, nullptr, kCapabilities, true));
        mRequest.mpGeometryRandom = &mGeometry;
        mRequest.mpColorRandom = &mColor;
    }

    ParticleBucketImpl<N>& Bucket() { return *static_cast<ParticleBucketImpl<N>*>(mpBucket.get()); }
    ParticleEmitterState& State() { return *mpState; }

    // A particle at `position`, drawn at draw value 10, listed after the others.
    ParticleEntryLayout<N>& Add(const Vector3& position) {
        ParticleEntryLayout<N>* entry = Bucket().GetParticles().AddElement();
        entry->mpEmitterState = mpState;
        entry->mPosition = position;
        entry->mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        entry->mScale = Vector2(0.5f, 0.5f);
        entry->mLifetime = 4.0f;
        entry->mAge = 1.0f;
        entry->mSpriteAnimation = -1;
        mItems.push_back(ParticleDrawItem{int32_t(mItems.size()), 10.0f, 0.0f});
        return *entry;
    }

    // Runs a builder with room for `capacity` records (the ribbon's own count when 0).
    uint32_t Build(bool subdivided, uint32_t capacity = 0) {
        mRequest.mpItems = mItems.data();
        mRequest.mCount = uint32_t(mItems.size());
        if (capacity == 0)
            capacity = uint32_t(ParticleBucket::CountStripRecords(mItems.size(), subdivided ? mRequest.mSubdivisions : 0));
        mRecords.assign(size_t(capacity + 4) * kStride, kMarker);
        return subdivided ? Bucket().BuildSubdividedStripVertices(mSources, mRequest, mRecords.data(), capacity)
                          : Bucket().BuildStripVertices(mSources, mRequest, mRecords.data(), capacity);
    }

    StripRecord<N> Record(size_t i) const {
        StripRecord<N> record;
        std::memcpy(&record.mVertex, mRecords.data() + i * kStride, sizeof(record.mVertex));
        std::memcpy(record.mCorner, mRecords.data() + i * kStride + sizeof(record.mVertex), 8);
        return record;
    }
    // The position of strip point `i` (record 2i).
    Vector3 Point(size_t i) const { return Record(2 * i).mVertex.mPosition; }

    // No byte after `records` records was written.
    bool UntouchedFrom(size_t records) const {
        for (size_t b = records * kStride; b < mRecords.size(); ++b)
            if (mRecords[b] != kMarker)
                return false;
        return true;
    }
    // Each pair is one record twice, corners (0, -1) then (0, 1).
    bool PairsMatch(size_t records) const {
        for (size_t i = 0; i + 1 < records; i += 2) {
            const StripRecord<N> a = Record(i);
            const StripRecord<N> b = Record(i + 1);
            if (std::memcmp(&a.mVertex, &b.mVertex, sizeof(a.mVertex)) != 0 || a.mCorner[0] != 0.0f ||
                a.mCorner[1] != -1.0f || b.mCorner[0] != 0.0f || b.mCorner[1] != 1.0f)
                return false;
        }
        return true;
    }

    Ptr<ParticleEmitterState> mpState;
    std::unique_ptr<ParticleBucket> mpBucket;
    std::vector<ParticleDrawItem> mItems;
    RandomGenerator mGeometry{7, 0, 0, 0};
    RandomGenerator mColor{11, 0, 0, 0};
    ParticleStripRequest mRequest;
    ParticleVertexSources mSources;
    std::vector<unsigned char> mRecords;
};

inline bool SameGenerator(const RandomGenerator& a, const RandomGenerator& b) {
    uint32_t sa[4], sb[4];
    a.GetState(sa);
    b.GetState(sb);
    return std::memcmp(sa, sb, sizeof(sa)) == 0;
}

// `random` advanced by `draws` words.
inline RandomGenerator Advanced(RandomGenerator random, int draws) {
    for (int i = 0; i < draws; ++i)
        random.NextUInt32();
    return random;
}

// The signed draw of a word, as the builders make it.
inline float SignedDraw(uint32_t word) { return float(word) * 0x1p-32f * 2.0f - 1.0f; }

}  // namespace particle_strip_test_rig

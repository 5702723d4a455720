#pragma once
// ParticlePropertySamples: equally spaced samples of a particle property over a particle's
// life. A sample is twelve floats: a position offset and one unused float, a 2 x 2 corner
// transform, and colour factors R, G, B, A. Stored as the member mSampleCount followed by the
// samples as one raw block (48 bytes each, little-endian floats).
//
// The table owns its block; a copy owns a copy of it, so every block is freed exactly once.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class ParticlePropertySamples {
public:
    static constexpr int32_t kFloatsPerSample = 12;
    static constexpr int32_t kBytesPerSample = kFloatsPerSample * 4;

    struct Sample {
        float mValues[kFloatsPerSample] = {};
    };

    ParticlePropertySamples() = default;
    ParticlePropertySamples(const ParticlePropertySamples& other);
    ParticlePropertySamples& operator=(const ParticlePropertySamples&) = delete;
    ~ParticlePropertySamples() { Clear(); }

    // Frees the samples; count 0.
    void Clear();
    // Replaces the samples by `count` zero samples. False, with no samples and count 0, when
    // the count is negative or the block cannot be had.
    bool Resize(int32_t count);
    // The samples interpolated at position t (clamped to the table; a NaN reads as 0). An
    // empty table answers a zero sample.
    Sample SampleAt(float t) const;

    Sample* GetSamples() { return mpSamples; }
    const Sample* GetSamples() const { return mpSamples; }
    int32_t GetSampleCount() const { return mSampleCount; }

    // Operation 74: the members, then when reading a table of the count just read, then the
    // raw samples. A count that the bytes left cannot hold fails before anything is allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);

private:
    template <class>
    friend struct MetaTypeDescriptor;

    Sample* mpSamples = nullptr;
    int32_t mSampleCount = 0;
};

KV_META_CLASS_NAME(ParticlePropertySamples)
KV_META_DECLARE_TYPE(ParticlePropertySamples)

#pragma once
// The game-data tool's writer of compressed vector tracks (CompressedVector3Keys2): the key
// times and the key values packed into the two bit streams the engine decodes, and the track
// that writes them into an animation's value block.
//
// Time stream: one block per key (absolute, one key, its step an explicit float coded at full
// scale), so every key time comes back as written, up to float rounding. Value stream: one
// block per key with its tangent code; each key is the change from the key decoded before it,
// a component that does not change is 0 bits wide and the widest change sets the block's scale,
// the others 24-bit codes of it.
#include <cstdint>
#include <vector>

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "core/math/vectors/Vector3.h"

// The key-time stream of `times` (ascending).
std::vector<uint8_t> PackKeyTimes(const std::vector<float>& times);
// The value stream of `values` with their tangent modes (eTangentStepped .. eTangentFlat).
std::vector<uint8_t> PackVector3Keys(const std::vector<Vector3>& values, const std::vector<int>& modes);

// A compressed vector track as the tool writes it: its stored form is the two streams, each
// after its size, under the CompressedVector3Keys2 type, which the engine reads back. It is
// not evaluated here.
class PackedVectorKeys : public AnimationValueInterfaceBase {
public:
    PackedVectorKeys(std::vector<uint8_t> values, std::vector<uint8_t> times);

    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override;
    int Serialize(AnimationValueSerializeContext& context, uint16_t typeGroupWord) override;
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
    // Bytes the two streams take from the key-data block when read (each a whole number of words).
    int32_t GetKeyDataSize() const;

private:
    std::vector<uint8_t> mValues;
    std::vector<uint8_t> mTimes;
};

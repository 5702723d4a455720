// The vertex record of every attribute mask against the elements its bucket declares: the
// bytes a record and its corner code leave in memory, element by element, and two masks
// checked against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/geometry/ParticleVertex.h"

namespace particle_vertex_layout_test {

// Every field gets its own value: field k (counting floats from 1 in memory order) holds k.
template <int N>
ParticleVertex<N> NumberedVertex() {
    // A field's number does not depend on N: a mask without velocity still has 21 in its strip
    // coordinate, right after the colour. A value in the wrong place therefore names the field it
    // came from.
    ParticleVertex<N> v;
    v.mPosition = Vector3(1.0f, 2.0f, 3.0f);
    v.mColorCorrection = 4.0f;
    for (int i = 0; i < 4; ++i)
        v.mCornerTransform[i] = float(5 + i);
    v.mLifeFraction = 9.0f;
    // The bits of 10.0f are copied in unconverted, so the element that holds this field reads back
    // as the plain floats 9 to 12.
    const float row = 10.0f;
    std::memcpy(&v.mPropertyRow, &row, 4);
    v.mFrame = 11.0f;
    v.mNextFrame = 12.0f;
    // The colour takes no number, so the floats go on at 13. On a little-endian machine its bytes
    // lie in memory as 11 22 33 44.
    v.mColor = 0x44332211u;
    // The branch is discarded at compile time for masks without the bit, so those records need not
    // have the fields.
    if constexpr ((N & 2) != 0) {
        v.mVelocity = Vector3(13.0f, 14.0f, 15.0f);
        v.mScaleBySpeed = 16.0f;
    }
    if constexpr ((N & 4) != 0)
        v.mOrientation = Quaternion{17.0f, 18.0f, 19.0f, 20.0f};
    if constexpr ((N & 8) != 0)
        v.mStripU = 21.0f;
    if constexpr ((N & 16) != 0)
        v.mLightingContribution = 22.0f;
    return v;
}

// The bytes one element should hold in a numbered vertex with corner (-1, 1).
std::vector<float> ExpectedElement(const ParticleVertexElement& e) {
    if (e.mUsage == 0)
        return {1, 2, 3, 4};
    if (e.mUsage == 2)
        return {5, 6, 7, 8};
    if (e.mUsage == 5 && e.mUsageIndex == 1)
        return {9, 10, 11, 12};
    if (e.mUsage == 1 && e.mUsageIndex == 0)
        return {13, 14, 15, 16};
    if (e.mUsage == 1 && e.mUsageIndex == 1)
        return {17, 18, 19, 20};
    if (e.mUsage == 6 && e.mUsageIndex == 1)
        return {21};
    if (e.mUsage == 6 && e.mUsageIndex == 2)
        return {22};
    if (e.mUsage == 6 && e.mUsageIndex == 0)
        return {-1, 1};
    // An element not listed above gives an empty list, whose 0 bytes fail the caller's size check
    // for any format FormatBytes knows.
    return {};
}

uint32_t FormatBytes(int32_t format) {
    switch (format) {
        case 1: return 4;
        case 2: return 8;
        case 4: return 16;
        case 38: return 4;
        default: return 0;
    }
}

// Walks the declared elements with a running offset, so it holds the writer to packed elements in
// declaration order, without gaps. Instanced buckets pass no corner, and the bytes written must
// still equal the size they declare.
template <int N>
void CheckVertexMask(bool instanced) {
    std::unique_ptr<ParticleBucket> bucket(CreateParticleBucketImpl(N, nullptr, instanced));
    const float corner[2] = {-1.0f, 1.0f};
    // The 16 spare bytes keep the marker check at the end inside the buffer.
    std::vector<unsigned char> bytes(bucket->GetVertexSize() + 16, 0xCD);
    const uint32_t written = WriteParticleVertex(bytes.data(), NumberedVertex<N>(), instanced ? nullptr : corner);
    EXPECT_EQ(written, bucket->GetVertexSize()) << N;
    EXPECT_EQ(sizeof(ParticleVertex<N>), ParticleVertex<N>::kTemplateSize) << N;

    uint32_t offset = 0;
    for (uint32_t i = 0; i < bucket->GetVertexElementCount(); ++i) {
        const ParticleVertexElement& e = bucket->GetVertexElements()[i];
        const uint32_t size = FormatBytes(e.mFormat);
        if (e.mFormat == 38) {
            const unsigned char colour[4] = {0x11, 0x22, 0x33, 0x44};
            EXPECT_EQ(std::memcmp(bytes.data() + offset, colour, 4), 0) << N;
        } else {
            const std::vector<float> expected = ExpectedElement(e);
            // An assertion, because the memcmp below would read past a shorter list. It leaves
            // this mask only; the other masks still run.
            ASSERT_EQ(expected.size() * 4, size) << N << " element " << i;
            EXPECT_EQ(std::memcmp(bytes.data() + offset, expected.data(), size), 0) << N << " element " << i;
        }
        offset += size;
    }
    EXPECT_EQ(offset, bucket->GetVertexSize()) << N;
    EXPECT_EQ(bytes[offset], 0xCD) << N;  // nothing written past the vertex
}

// The masks are template arguments, so a fold makes the calls: first every mask with corners, then
// every mask instanced.
template <int... N>
void CheckAllVertexMasks(std::integer_sequence<int, N...>) {
    (CheckVertexMask<N>(false), ...);
    (CheckVertexMask<N>(true), ...);
}

float FloatAt(const unsigned char* bytes, uint32_t offset) {
    float value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

}  // namespace particle_vertex_layout_test

// The five attribute bits, 1 to 16, give the masks 0 to 31.
TEST(ParticleVertexLayout, EveryMaskMatchesItsBucketsElements) {
    particle_vertex_layout_test::CheckAllVertexMasks(std::make_integer_sequence<int, 32>());
}

// The size is three elements of 16 bytes, 4 of colour and 8 of corner: 60. These bytes do not come
// from the bucket's element table, so a mistake shared by table and writer shows here.
TEST(ParticleVertexLayout, MaskZeroByHand) {
    // 1, 2, 3, 4 | 5, 6, 7, 8 | 9, 10, 11, 12 | colour 11 22 33 44 | corner -1, 1.
    const unsigned char expected[60] = {
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40,
        0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xC0, 0x40, 0x00, 0x00, 0xE0, 0x40, 0x00, 0x00, 0x00, 0x41,
        0x00, 0x00, 0x10, 0x41, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x30, 0x41, 0x00, 0x00, 0x40, 0x41,
        0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0x3F};
    unsigned char bytes[60] = {};
    const float corner[2] = {-1.0f, 1.0f};
    ASSERT_EQ(WriteParticleVertex(bytes, particle_vertex_layout_test::NumberedVertex<0>(), corner), 60u);
    EXPECT_EQ(std::memcmp(bytes, expected, 60), 0);
}

// The optional fields start at 52, after the colour at 48: 16 bytes of velocity and scale, 16 of
// orientation, then 4 each for the strip coordinate and lighting. That puts the corner at 92 and
// the end at 100.
TEST(ParticleVertexLayout, MaskThirtyOneOffsets) {
    using particle_vertex_layout_test::FloatAt;
    unsigned char bytes[100] = {};
    const float corner[2] = {-1.0f, 1.0f};
    ASSERT_EQ(WriteParticleVertex(bytes, particle_vertex_layout_test::NumberedVertex<31>(), corner), 100u);
    const struct {
        uint32_t mOffset;
        float mValue;
    } cases[] = {{52, 13.0f}, {64, 16.0f}, {68, 17.0f}, {80, 20.0f}, {84, 21.0f},
                 {88, 22.0f}, {92, -1.0f}, {96, 1.0f},  {48, 0.0f}};
    for (const auto& c : cases) {
        // This case's float value is unused, since the colour is compared by its first and last
        // byte.
        if (c.mOffset == 48) {
            EXPECT_EQ(bytes[48], 0x11);
            EXPECT_EQ(bytes[51], 0x44);
        } else {
            EXPECT_EQ(FloatAt(bytes, c.mOffset), c.mValue) << c.mOffset;
        }
    }
}

// The comparison is bytewise, so the order of the corners counts, and a -0 in place of 0 would
// fail.
TEST(ParticleVertexLayout, CornerCodes) {
    const float quad[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float strip[2][2] = {{0, -1}, {0, 1}};
    EXPECT_EQ(std::memcmp(kParticleQuadCorners, quad, sizeof(quad)), 0);
    EXPECT_EQ(std::memcmp(kParticleStripCorners, strip, sizeof(strip)), 0);
}

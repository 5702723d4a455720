/*
 * Checks the tables that describe effect parameters against known rows, then two calculations
 * built on them. Slots are looked up both ways, from id to slot with GetSlot and from name to id
 * with FindSlot. Members tie the tables together, since a member refers to a slot and a type by
 * index. The layout test turns a four-word mask of slot ids into offsets, and the last test turns
 * slot sizes into rows to bind.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/effects/K3EffectParameterTables.h"

TEST(K3EffectParameterTables, SlotsTypesAndMembers) {
    K3EffectParameterTables::Initialize();
    struct Slot {
        int32_t id;
        const char* name;
        int32_t kind, samplerClass;
        uint32_t size;
        int32_t defaultTexture;
    } slots[] = {
        {0, "BufferCamera", 0, -1, 164, 0},      {8, "BufferSkinning", 0, -1, 768, 0},
        {25, "BufferMaterialVertex", 0, -1, 0, 0}, {29, "sSkinningBuffer", 2, -1, 0, 0},
        {39, "sBufferShadowCascades", 2, -1, 0, 0}, {40, "Sampler_sDiffuseMap", 1, 1, 0, 1},
        {72, "Sampler_sLightEnvShadowGoboMap", 1, 1, 0, 2}, {83, "Sampler_sMaterialInput0", 1, 1, 0, 1},
        {98, "Sampler_sMaterialInput15", 1, 1, 0, 1}, {104, "Sampler_sPostOutput3", 1, 0, 0, 0},
        {116, "Sampler_sParticleRotation3DMap", 1, 0, 0, 1},
    };
    // In these rows the sampler class is -1 unless the kind is 1, and a size is given only for
    // kind 0.
    for (const Slot& s : slots) {
        const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(s.id);
        ASSERT_NE(slot, nullptr);
        EXPECT_STREQ(slot->mpName, s.name);
        EXPECT_EQ(slot->mKind, s.kind) << s.id;
        EXPECT_EQ(slot->mSamplerClass, s.samplerClass) << s.id;
        EXPECT_EQ(slot->mSize, s.size) << s.id;
        EXPECT_EQ(slot->mDefaultTexture, s.defaultTexture) << s.id;
        EXPECT_EQ(K3EffectParameterTables::FindSlot(s.name), s.id);
    }
    // Ids end at 116, so 117 is the first id past the table and must give null.
    EXPECT_EQ(K3EffectParameterTables::GetSlot(117), nullptr);
    EXPECT_EQ(K3EffectParameterTables::GetSlot(25)->mpDefault, nullptr);
    // The two skinning buffers share one default block.
    EXPECT_EQ(K3EffectParameterTables::GetSlot(8)->mpDefault, K3EffectParameterTables::GetSlot(9)->mpDefault);
    // A default block is indexed by 32-bit word, so 6 here is a word offset and not a byte offset.
    const uint32_t* mesh = K3EffectParameterTables::GetSlot(21)->mpDefault;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh[5], 0u);
    EXPECT_EQ(mesh[6], 0xFFFFFFFFu);
    EXPECT_EQ(mesh[19], 0xFFFFFFFFu);
    const uint32_t* simple = K3EffectParameterTables::GetSlot(12)->mpDefault;
    float alpha;
    // Copying the bits reads the word as a float without breaking the aliasing rules.
    std::memcpy(&alpha, &simple[3], 4);  // sSimpleColor's fourth component
    EXPECT_EQ(alpha, 1.0f);

    EXPECT_EQ(K3EffectParameterTables::GetType(7)->mSize, 16);
    EXPECT_EQ(K3EffectParameterTables::GetType(0)->mAlignment, 2);
    EXPECT_EQ(K3EffectParameterTables::GetType(15)->mBaseType, 12);
    EXPECT_EQ(K3EffectParameterTables::GetType(16), nullptr);

    // Every member lies inside its buffer.
    for (int32_t i = 0; i < K3EffectParameterTables::kMemberCount; ++i) {
        const K3EffectParameterMember* m = K3EffectParameterTables::GetMember(i);
        // An array count of 0 marks a single value and still takes up one element. Offsets, type
        // sizes and slot sizes are all in 32-bit words, so they add up without conversion.
        const int32_t words = K3EffectParameterTables::GetType(m->mType)->mSize * (m->mArrayCount > 0 ? m->mArrayCount : 1);
        EXPECT_LE(uint32_t(m->mOffset + words), K3EffectParameterTables::GetSlot(m->mSlot)->mSize) << m->mpName;
    }
    const K3EffectParameterMember* camera = K3EffectParameterTables::FindMember(0, "sCameraPosition");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->mOffset, 24);
    EXPECT_EQ(camera->mType, 5);
    EXPECT_NE(K3EffectParameterTables::FindMember(21, "sMeshColor0DstOffset "), nullptr);  // its name ends in a space
}

TEST(K3EffectParameterTables, UniformBufferLayout) {
    int32_t offsets[K3EffectParameterTables::kUniformBufferCount];
    const uint32_t none[4] = {};
    // The base of 5 is rounded up to 64 even with an empty mask, and unused buffers get -1.
    EXPECT_EQ(K3EffectParameterTables::LayoutUniformBuffers(5, none, offsets), 64u);
    for (int32_t offset : offsets)
        EXPECT_EQ(offset, -1);
    const uint32_t cameraAndSkinning[4] = {1u << 0 | 1u << 8, 0, 0, 0};
    // The camera's 164 words round up to 192, so skinning starts there and the end is 192 + 768 =
    // 960.
    EXPECT_EQ(K3EffectParameterTables::LayoutUniformBuffers(0, cameraAndSkinning, offsets), 960u);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[8], 192);
    const uint32_t material[4] = {1u << 26, 0, 0, 0};  // size 0: only the base's rounding
    // 70 rounds up to 128. The buffer of size 0 still gets that offset, not -1, and leaves the end
    // where it was.
    EXPECT_EQ(K3EffectParameterTables::LayoutUniformBuffers(70, material, offsets), 128u);
    EXPECT_EQ(offsets[26], 128);
}

// A block binds the table's size in float4 rows; a material's block, sized by its owner (0 in
// the table), binds what the program declares (it bound nothing, so materials drew black).
TEST(K3EffectParameterTables, BoundRowsOfABlock) {
    K3EffectParameterTables::Initialize();
    const struct {
        int32_t mId;
        uint32_t mRows;
    } cases[] = {{8, 192}, {25, UINT32_MAX}, {28, UINT32_MAX}, {-1, 0}, {200, 0}};
    // Slot 8 holds 768 words, and 768 / 4 = 192 rows. Size 0 gives UINT32_MAX, meaning the table
    // sets no limit, while ids outside the table give 0 rows.
    for (const auto& c : cases)
        EXPECT_EQ(K3EffectParameterTables::BoundRows(c.mId), c.mRows) << c.mId;
}

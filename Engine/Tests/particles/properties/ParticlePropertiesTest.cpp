// The particle-properties resource: construction, lookups, its stored form against bytes
// written from the tables (each texture flag case, embedded chores and samples, damaged
// files), the embedded chores' names and lifetime, and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "meta/registration/MetaRegistration.h"
#include "particles/ParticleTypes.h"
#include "particles/properties/ParticleProperties.h"
#include "render/core/K3RenderResource.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

using layouttest::ByteWriter;
using layouttest::Bytes;
using layouttest::MemberNames;
using layouttest::ReadBytes;
using layouttest::StoredLayoutTest;
using layouttest::StreamImage;
using layouttest::WriteImage;

class ParticlePropertiesLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Meta_RegisterAllTypes();
        Particles_RegisterTypes();
    }
};

namespace {

// An animation named `name` with the position range (1, 2, 3) .. (4, 5, 6).
ParticleProperties::Animation* AddAnimation(ParticleProperties& properties, const char* name) {
    ParticleProperties::Animation* animation = properties.mAnimations.AddElement();
    animation->mName = Symbol(name);
    animation->mParams.mPositionMin = Vector3(1.0f, 2.0f, 3.0f);
    animation->mParams.mPositionMax = Vector3(4.0f, 5.0f, 6.0f);
    return animation;
}

// The stored members: mName, mTextureFlags, mTextureCount, then mAnimations with each
// animation's name, parameters and data flags.
struct AnimationRow {
    const char* mpName;
    int32_t mDataFlags;
};
ByteWriter MembersBytes(const char* name, int32_t textureFlags, int32_t textureCount,
                        std::initializer_list<AnimationRow> animations) {
    ByteWriter out;
    out.I32(int32_t(8 + std::strlen(name))).Str(name);  // mName in its block
    out.I32(textureFlags);                                // mTextureFlags
    out.I32(textureCount);                                // mTextureCount
    const int32_t animationBytes = 8 + (4 + 24) + 4;
    out.I32(int32_t(8 + animationBytes * animations.size())).I32(int32_t(animations.size()));  // mAnimations
    for (const AnimationRow& row : animations) {
        out.U64(Symbol(row.mpName).GetCRC());                          // mName
        out.I32(4 + 24).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);     // mParams in its block
        out.I32(row.mDataFlags);                                       // mDataFlags
    }
    return out;
}

// The stored bytes of one object of T as its own writer gives them (the nested objects are
// other types' formats).
template <class T>
Bytes MainOf(T& object) {
    return WriteImage(object).mMain;
}

// Two samples: the first all 1, the second all 2.
ParticlePropertySamples* TwoSamples() {
    auto* samples = new ParticlePropertySamples();
    EXPECT_TRUE(samples->Resize(2));
    for (int k = 0; k < ParticlePropertySamples::kFloatsPerSample; ++k) {
        samples->GetSamples()[0].mValues[k] = 1.0f;
        samples->GetSamples()[1].mValues[k] = 2.0f;
    }
    return samples;
}

Bytes TwoSamplesBytes() {
    ByteWriter out;
    out.I32(2);  // mSampleCount
    for (float value : {1.0f, 2.0f})
        for (int k = 0; k < ParticlePropertySamples::kFloatsPerSample; ++k)
            out.F32(value);
    return out.Get();
}

// The cache name of the embedded chore of animation `animation` of `resource`: its address
// and the animation name's value, both in decimal, joined by a colon, then ".chore".
String ChoreName(const ParticleProperties& resource, const char* animation) {
    return String(std::to_string(reinterpret_cast<uintptr_t>(&resource)).c_str()) + ":" + Symbol(animation).AsString() +
           ".chore";
}

// The cache record of the embedded chore named `name`.
HandleBase FindCached(const String& name) {
    return HandleObjectCache::Get()->FindHandle(ResourceAddress(Symbol(name), ResourceAddress::eScheme_Cache));
}

// A texture with no surfaces: its stored form is its members alone.
K3Texture* EmptyTexture() {
    auto* texture = new K3Texture;
    texture->mNumMipLevels = 0;
    return texture;
}

}  // namespace

TEST_F(ParticlePropertiesLayout, NewObjectsAndLookups) {
    ParticleProperties properties;
    for (int slot = -1; slot <= 4; ++slot)
        EXPECT_EQ(properties.GetTexture(slot), nullptr) << slot;
    EXPECT_EQ(properties.mTextureCount, 4);
    EXPECT_EQ(properties.mTextureFlags.mFlags, 0);
    EXPECT_FALSE(properties.mbFlag);
    EXPECT_EQ(properties.mAnimations.GetSize(), 0);
    EXPECT_EQ(properties.FindAnimation(Symbol("a")), -1);
    EXPECT_EQ(MainOf(properties), MembersBytes("", 0, 4, {}).Get());  // no texture visited
    AddAnimation(properties, "a");
    AddAnimation(properties, "b");
    AddAnimation(properties, "a");
    EXPECT_EQ(properties.FindAnimation(Symbol("b")), 1);
    EXPECT_EQ(properties.FindAnimation(Symbol("a")), 0);  // the first of that name
    EXPECT_EQ(properties.FindAnimation(Symbol("c")), -1);
    MetaClassDescription* type = GetTypeDescription<ParticleProperties>();
    EXPECT_STREQ(type->mpExt, "particle");
    EXPECT_EQ(MemberNames(type), (std::vector<String>{"mName", "mTextureFlags", "mTextureCount", "mAnimations"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<ParticleProperties::Animation>()),
              (std::vector<String>{"mName", "mParams", "mDataFlags"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<ParticleProperties::AnimationParams>()),
              (std::vector<String>{"mPositionMin", "mPositionMax"}));
    String name("smoke.particle");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_SetName, &properties, type, nullptr, &name), eMetaOp_Succeed);
    EXPECT_EQ(properties.mName, name);
    // A handle named without an extension names a "particle" file.
    Handle<ParticleProperties> handle;
    String text("smoke");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &handle, GetTypeDescription<Handle<ParticleProperties>>(),
                                nullptr, &text),
              eMetaOp_Succeed);
    EXPECT_EQ(handle.GetObjectName(), Symbol("smoke.particle"));
}

// Textures are stored after the animations, for slot i below mTextureCount when bit i of
// mTextureFlags is set.
TEST_F(ParticlePropertiesLayout, TextureSlotsFollowFlagsAndCount) {
    ParticleProperties full;
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_TRUE(full.SetTexture(slot, EmptyTexture()));
    EXPECT_EQ(full.mTextureFlags.mFlags, 0xF);
    const StreamImage image = WriteImage(full);
    const Bytes texture = MainOf(*full.GetTexture(0));
    ByteWriter fullBytes = MembersBytes("", 0xF, 4, {});
    for (int slot = 0; slot < 4; ++slot)
        fullBytes.Append(texture);
    EXPECT_EQ(image.mMain, fullBytes.Get());
    struct Case {
        int32_t mFlags;
        int32_t mCount;
        std::vector<int> mSlots;
    };
    const Case cases[] = {
        {0x5, 4, {0, 2}},
        {0x8, 2, {}},
        {0x8, 4, {3}},
        {0x0, 4, {}},
        {0x7, 0, {}},
        {0xF, -3, {}},
        {0x12, 4, {1}},  // bit 4 has no slot
    };
    for (const Case& c : cases) {
        ByteWriter bytes = MembersBytes("", c.mFlags, c.mCount, {});
        for (size_t i = 0; i < c.mSlots.size(); ++i)
            bytes.Append(texture);
        ParticleProperties read;
        ASSERT_EQ(ReadBytes(read, image.With(bytes.Get())), eMetaOp_Succeed) << c.mFlags << " " << c.mCount;
        for (int slot = 0; slot < 4; ++slot) {
            const bool expected = std::find(c.mSlots.begin(), c.mSlots.end(), slot) != c.mSlots.end();
            EXPECT_EQ(read.GetTexture(slot) != nullptr, expected) << c.mFlags << " " << c.mCount << " slot " << slot;
        }
    }
    { // A stored count above the four slots is refused.
        ConsoleCapture console;
        ParticleProperties read;
        ByteWriter bytes = MembersBytes("", 0x1F, 5, {});
        for (int i = 0; i < 5; ++i)
            bytes.Append(texture);
        EXPECT_EQ(ReadBytes(read, image.With(bytes.Get())), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("texture slots"));
        EXPECT_EQ(read.GetTexture(0), nullptr);
    }
    { // A texture the data does not hold.
        ConsoleCapture console;
        ParticleProperties read;
        EXPECT_EQ(ReadBytes(read, image.With(MembersBytes("", 0x1, 4, {}).Get())), eMetaOp_Fail);
    }
}

// Chores (flag 0x1) and samples (0x2) follow the members, animation by animation.
TEST_F(ParticlePropertiesLayout, EmbeddedChoresAndSamples) {
    Bytes expected;
    StreamImage image;
    String smokeA, smokeB;
    {
        ParticleProperties smoke;
        smoke.mName = "smoke";
        AddAnimation(smoke, "a");
        AddAnimation(smoke, "b");
        ASSERT_TRUE(smoke.SetChore(0, new Chore));
        ASSERT_TRUE(smoke.SetChore(1, new Chore));
        smoke.SetSamples(1, TwoSamples());
        // Each embedded chore is stored under the name the resource gives it.
        smokeA = ChoreName(smoke, "a");
        smokeB = ChoreName(smoke, "b");
        Chore choreA;
        choreA.mName = smokeA;
        Chore choreB;
        choreB.mName = smokeB;
        expected = MembersBytes("smoke", 0, 4, {{"a", 0x1}, {"b", 0x3}})
                       .Append(MainOf(choreA))
                       .Append(MainOf(choreB))
                       .Append(TwoSamplesBytes())
                       .Get();
        image = WriteImage(smoke);
        EXPECT_EQ(image.mMain, expected);
        HandleBase a = FindCached(smokeA);
        ASSERT_NE(a.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(a.GetHandleObjectPointer(), smoke.mAnimations[0].mhChore.GetObject());
        EXPECT_TRUE(a.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
        EXPECT_EQ(smoke.mAnimations[0].mhChore->mName, smokeA);
    }
    // Destroying the resource flushed its chores from the cache.
    EXPECT_EQ(FindCached(smokeA).GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(FindCached(smokeB).GetHandleObjectInfo(), nullptr);

    ParticleProperties read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mAnimations.GetSize(), 2);
    EXPECT_EQ(read.mAnimations[0].mpSamples, nullptr);
    ASSERT_NE(read.mAnimations[1].mpSamples, nullptr);
    EXPECT_EQ(read.mAnimations[1].mpSamples->GetSampleCount(), 2);
    EXPECT_EQ(read.mAnimations[1].mpSamples->SampleAt(0.5f).mValues[7], 1.5f);
    EXPECT_EQ(read.mAnimations[1].mParams.mPositionMax, Vector3(4.0f, 5.0f, 6.0f));
    for (const char* name : {"a", "b"}) {
        HandleBase handle = FindCached(ChoreName(read, name));
        ASSERT_NE(handle.GetHandleObjectInfo(), nullptr) << name;
        EXPECT_TRUE(handle.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable)) << name;
    }
    EXPECT_EQ(read.mAnimations[1].mhChore.GetObject(), FindCached(ChoreName(read, "b")).GetHandleObjectPointer());
    EXPECT_EQ(read.mAnimations[1].mhChore->mName, ChoreName(read, "b"));
    { // Samples without a chore: a fresh table, no chore handle.
        ParticleProperties samplesOnly;
        const Bytes bytes = MembersBytes("fire", 0, 4, {{"a", 0x2}}).Append(TwoSamplesBytes()).Get();
        ASSERT_EQ(ReadBytes(samplesOnly, image.With(bytes)), eMetaOp_Succeed);
        EXPECT_NE(samplesOnly.mAnimations[0].mpSamples, nullptr);
        EXPECT_EQ(samplesOnly.mAnimations[0].mhChore.GetHandleObjectInfo(), nullptr);
    }
    { // Another resource of the same name keeps chores of its own in the cache.
        ConsoleCapture console;
        ParticleProperties twin;
        ASSERT_EQ(ReadBytes(twin, image.With(expected)), eMetaOp_Succeed);
        EXPECT_FALSE(console.Contains("named like another resource"));
        EXPECT_NE(twin.mAnimations[0].mhChore.GetObject(), nullptr);
        EXPECT_NE(twin.mAnimations[0].mhChore.GetObject(), read.mAnimations[0].mhChore.GetObject());
        EXPECT_EQ(FindCached(ChoreName(twin, "a")).GetHandleObjectPointer(), twin.mAnimations[0].mhChore.GetObject());
        EXPECT_EQ(FindCached(ChoreName(read, "a")).GetHandleObjectPointer(), read.mAnimations[0].mhChore.GetObject());
    }
    { // A name a resource of the cache already holds is not taken over.
        ConsoleCapture console;
        ParticleProperties taken;
        AddAnimation(taken, "a");
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(ChoreName(taken, "a")), ResourceAddress::eScheme_Cache),
                                                  new Chore, GetTypeDescription<Chore>());
        HandleBase holder = FindCached(ChoreName(taken, "a"));
        ASSERT_TRUE(taken.SetChore(0, new Chore));
        EXPECT_TRUE(console.Contains("named like another resource"));
        EXPECT_NE(taken.mAnimations[0].mhChore.GetObject(), holder.GetHandleObjectPointer());
        EXPECT_EQ(FindCached(ChoreName(taken, "a")).GetHandleObjectPointer(), holder.GetHandleObjectPointer());
    }
    { // Damaged samples: a count beyond the data, a negative count.
        for (int32_t count : {1 << 24, -1}) {
            ConsoleCapture console;
            ParticleProperties bad;
            const Bytes bytes = MembersBytes("bad", 0, 4, {{"a", 0x2}}).I32(count).Get();
            EXPECT_EQ(ReadBytes(bad, image.With(bytes)), eMetaOp_Fail) << count;
            EXPECT_EQ(bad.mAnimations[0].mpSamples->GetSampleCount(), 0) << count;
        }
    }
    { // Truncated inside the members.
        ConsoleCapture console;
        ParticleProperties bad;
        EXPECT_EQ(ReadBytes(bad, image.Truncated(20)), eMetaOp_Fail);
    }
}

// Two resources, also of the same name, with an animation of the same name give their chores
// different names, each of the object's address and the animation's value in decimal.
TEST_F(ParticlePropertiesLayout, ChoreNamesTellTheirResourcesApart) {
    ConsoleCapture console;
    ParticleProperties smoke, other;
    smoke.mName = "smoke";
    other.mName = "smoke";
    AddAnimation(smoke, "a");
    AddAnimation(other, "a");
    EXPECT_EQ(smoke.GetEmbeddedChoreName(Symbol("a")), ChoreName(smoke, "a"));
    EXPECT_NE(smoke.GetEmbeddedChoreName(Symbol("a")), other.GetEmbeddedChoreName(Symbol("a")));
    ASSERT_TRUE(smoke.SetChore(0, new Chore));
    ASSERT_TRUE(other.SetChore(0, new Chore));
    EXPECT_FALSE(console.Contains("named like another resource"));
    for (ParticleProperties* resource : {&smoke, &other}) {
        EXPECT_EQ(FindCached(ChoreName(*resource, "a")).GetHandleObjectPointer(), resource->mAnimations[0].mhChore.GetObject());
        EXPECT_EQ(resource->mAnimations[0].mhChore->mName, ChoreName(*resource, "a"));
    }
    EXPECT_NE(smoke.mAnimations[0].mhChore.GetObject(), other.mAnimations[0].mhChore.GetObject());
}

// A copy owns copies of the samples tables and shares textures and chores; each table is
// freed once and each chore deleted once, by whichever holder goes last (AddressSanitizer
// checks the frees).
TEST_F(ParticlePropertiesLayout, CopiesOwnTheirSamplesAndShareTexturesAndChores) {
    for (bool originalFirst : {true, false}) {
        SCOPED_TRACE(originalFirst);
        auto* original = new ParticleProperties;
        original->mName = "mist";
        original->mbFlag = true;
        AddAnimation(*original, "a");
        original->SetSamples(0, TwoSamples());
        ASSERT_TRUE(original->SetChore(0, new Chore));
        ASSERT_TRUE(original->SetTexture(2, EmptyTexture()));
        Chore* chore = original->mAnimations[0].mhChore.GetObject();
        const String name = ChoreName(*original, "a");
        MetaClassDescription* type = GetTypeDescription<ParticleProperties>();
        auto* copy = static_cast<ParticleProperties*>(type->CreateObject());
        type->DeleteObject(copy);
        copy = new ParticleProperties(*original);
        EXPECT_TRUE(copy->mbFlag);
        EXPECT_EQ(copy->mTextureFlags.mFlags, 0x4);
        EXPECT_EQ(copy->GetTexture(2), original->GetTexture(2));
        ASSERT_NE(copy->mAnimations[0].mpSamples, nullptr);
        EXPECT_NE(copy->mAnimations[0].mpSamples, original->mAnimations[0].mpSamples);
        EXPECT_EQ(copy->mAnimations[0].mpSamples->SampleAt(1.0f).mValues[0], 2.0f);
        EXPECT_EQ(copy->mAnimations[0].mhChore.GetObject(), chore);
        ParticleProperties* first = originalFirst ? original : copy;
        ParticleProperties* last = originalFirst ? copy : original;
        delete first;
        EXPECT_NE(last->GetTexture(2), nullptr);  // still held
        EXPECT_EQ(last->mAnimations[0].mpSamples->GetSampleCount(), 2);
        EXPECT_EQ(last->mAnimations[0].mhChore.GetObject(), chore);
        EXPECT_EQ(FindCached(name).GetHandleObjectPointer(), chore);
        delete last;
        EXPECT_EQ(FindCached(name).GetHandleObjectInfo(), nullptr);
    }
}

TEST_F(ParticlePropertiesLayout, SamplesInterpolate) {
    ParticlePropertySamples samples;
    ASSERT_TRUE(samples.Resize(3));
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < ParticlePropertySamples::kFloatsPerSample; ++k)
            samples.GetSamples()[i].mValues[k] = float(i * 10 + k);
    struct Case {
        float mT;
        float mExpected;  // value 0
    };
    for (const Case& c : {Case{1.5f, 15.0f}, Case{0.0f, 0.0f}, Case{-3.0f, 0.0f}, Case{2.0f, 20.0f}, Case{9.5f, 20.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}})
        EXPECT_EQ(samples.SampleAt(c.mT).mValues[0], c.mExpected) << c.mT;
    EXPECT_EQ(samples.SampleAt(1.5f).mValues[11], 26.0f);
    EXPECT_FALSE(samples.Resize(-1));
    EXPECT_EQ(samples.GetSampleCount(), 0);
    EXPECT_EQ(samples.SampleAt(1.0f).mValues[0], 0.0f);  // empty: a zero sample
}

TEST_F(ParticlePropertiesLayout, TheHandleMixerRowIsReal) {
    Particles_ProvideAnimatedValueTypes();
    Meta_RegisterHandleMixers();
    MetaClassDescription* handle = GetTypeDescription<Handle<ParticleProperties>>();
    EXPECT_NE(handle->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    // Its animated-value wrapper, ComputedValueDerived<Handle<ParticleProperties>>.
    EXPECT_NE(handle->FindOperation(eMetaOperation_MakeComputedValue), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("ParticleProperties")), GetTypeDescription<ParticleProperties>());
}

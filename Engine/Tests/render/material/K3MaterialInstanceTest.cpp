/*
 * Checks how a material instance turns property values into shader buffers, textures, flags and
 * dirty bits, and how it follows changes to its material. Most tests run on one fixture: a
 * hand-made material is attached to a property set, an instance is built from it, and its output
 * buffers are then pointed at plain arrays. A test sets a key on the material or agent set,
 * flushes the callbacks and reads the arrays or the instance, with Update in between where the
 * result is worked out late. The remaining tests need no fixture and cover light buffer binding,
 * line vertex counts, record defaults and render target sizes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/colour/Color.h"
#include "core/memory/LinearHeap.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderObjectInterface.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/material/K3MaterialInstance.h"
#include "render/material/MaterialSystemTables.h"
#include "render/material/MaterialTestSupport.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "render/texture/RenderTexture.h"
#include "support/engine/LayoutTestSupport.h"

namespace material_instance_test {

using namespace layouttest;
using namespace materialtest;

namespace {

// A material of one variant: a specular power, a gamma colour, a toon cutoff and a glow
// parameter in the pixel buffer, a pre-shader doubling input 0, one leaving 5 below its 7 and
// one that only ends, two texture slots, a transform.
K3MaterialData TestMaterial() {
    // The pixel buffer is laid out by hand and the tests read it by index: 0 specular power, 4 to
    // 7 tint, 8 toon cutoff, 9 to 11 pre-shader results, 12 to 15 the transform's 2x2 part, 16 and
    // 17 its move. A changed offset here must be changed in the expectations too.
    K3MaterialData data;
    data.mMaterialName = Symbol("rock");
    // Just variant 0 is filled, so an instance that is set up reports mVariant 0.
    K3MaterialCompiledData& v = data.mCompiledData[0];
    v.mFlags = Flags(0x2);
    // These two sizes match the fixture's arrays, mBuffer with 24 floats and mPreShaderInputs with
    // 4. Raising one without the other would let writes run past the array.
    v.mParameterBufferScalarSize[1] = 24;
    v.mPreShaderParameterBufferScalarSize = 4;
    AddParameter(v, "Material - Specular Power", eMaterialProperty_SpecularPower, 0, 0);
    // Flag 1 marks the colour as gamma: 0.5 arrives in the buffer as 0.5^2.2 = 0.2176376, while
    // alpha stays 0.5.
    AddParameter(v, "Tint", 77, 3, 4)->mFlags = 1;
    AddParameter(v, "", eMaterialProperty_ToonGradientCutoff, 0, 8);
    // The offset of -1 gives glow no place of its own in the pixel buffer. Its value goes to
    // pre-shader input 0 instead and shows up in the buffer only as the result of the first
    // program.
    K3MaterialParameter* glow = AddParameter(v, "Material - Glow Intensity", eMaterialProperty_GlowIntensity, 0, -1);
    glow->mPreShaderScalarOffset = 0;
    K3MaterialPreShader* pre = v.mPreShaders.AddElement();
    pre->mValueType = 0;
    pre->mPreShaderOffset = 0;
    pre->mScalarParameterOffset[1] = 9;
    for (int32_t i : {0, 1}) {
        K3MaterialPreShader* more = v.mPreShaders.AddElement();
        more->mValueType = 0;
        // These are byte positions in the program array below: the first program takes bytes 0 to
        // 3, the second 4 to 14 and the last is the single byte at 15. Editing one program moves
        // the start of those after it.
        more->mPreShaderOffset = i == 0 ? 4 : 15;
        more->mScalarParameterOffset[1] = 10 + i;
    }
    // 6 0 12 1: 2 x p[0]. 2 (5) 2 (7) 1: 7, with 5 left on the stack. 1: what the stack holds.
    const uint8_t program[] = {6, 0, 12, 1, 2, 0, 0, 0xA0, 0x40, 2, 0, 0, 0xE0, 0x40, 1, 1};
    v.mPreShaderBuffer.SetData(int32_t(sizeof(program)), program, 8);
    // The slot number differs from the place in mTextures: the first element is slot 2. Instance
    // textures are looked up by slot, so the tests use mTextures[2], [3] and [5].
    for (int32_t slot : {2, 3}) {
        K3MaterialTexture* texture = v.mTextures.AddElement();
        texture->mName = Symbol(slot == 2 ? "Diffuse Texture" : "Detail Texture");
        texture->mTextureIndex = slot;
        // The accepted type is what a by-type override matches. Slot 3 takes type 2, slot 2 takes
        // type 0.
        texture->mTextureTypes.Set(slot == 2 ? 0 : 2);
    }
    K3MaterialTexture* toon = v.mTextures.AddElement();
    toon->mName = Symbol("Material - Toon Texture");
    toon->mPropertyType = 0;
    toon->mTextureIndex = 5;
    v.mOptionalPropertyTypes.Set(0);
    K3MaterialTransform2D* transform = v.mTransforms.AddElement();
    // The prefix forms the key names the transform listens to, such as "Diffuse Scale U" and
    // "Diffuse Move V".
    transform->mParameterPrefix = Symbol("Diffuse");
    transform->mScalarOffset0[1] = 12;
    transform->mScalarOffset1[1] = 16;
    // Blend classes 0 and 2 are offered and class 3 is not. The fading test depends on that gap.
    v.mMaterialBlendModes.Set(0);
    v.mMaterialBlendModes.Set(2);
    // Comes after the last parameter, texture and transform is added, so that the lookups cover
    // them.
    v.RebuildLookups();
    return data;
}

// Fixture with a material set "rock.prop", an agent set "agent.prop" and an instance named "rock"
// that is wired to both but not yet built. Each test calls SetUpInstance itself, which lets it
// change mData first.
class MaterialInstance : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        mMaterial = MakeSet("rock.prop");
        mAgent = MakeSet("agent.prop");
        mData = AttachMaterial(mMaterial, TestMaterial());
        mInstance.mpOwner = &mOwner;
        // The name is the prefix of the agent keys that steer this instance, as in "rock -
        // Material Override".
        mInstance.mName = Symbol("rock");
        mInstance.mhAgentSet = mAgent;
        mInstance.mhBaseMaterial = mMaterial;
        // Base and current start out equal. An override replaces the current one, and the base is
        // what the instance returns to when the override is emptied.
        mInstance.mhCurrentMaterial = mMaterial;
    }
    void TearDown() override {
        // The instance is reset before the base fixture is torn down, the reverse of the order in
        // SetUp.
        mInstance.Reset();
        StoredLayoutTest::TearDown();
    }
    // Builds the instance and returns what SetUp reports: true for a build, false when the
    // existing one was kept. The buffers are redirected after SetUp, so callbacks and Update write
    // where the tests can read.
    bool SetUpInstance() {
        const bool built = mInstance.SetUp(K3MaterialInstance::SetUpSettings{}, K3MaterialTextureOverrides{});
        // Clearing after the build means a nonzero value seen later was written by a callback or
        // by Update, not left over from an earlier build.
        std::memset(mBuffer, 0, sizeof(mBuffer));
        std::memset(mPreShaderInputs, 0, sizeof(mPreShaderInputs));
        mInstance.mBuffers[1].mpData = mBuffer;
        mInstance.mPreShaderBuffer.mpData = mPreShaderInputs;
        return built;
    }
    // Registers a generated 4x4 texture under the given name. By-name overrides match on that
    // name.
    Handle<K3Texture> MakeTexture(const char* name) {
        auto* texture = new K3Texture;
        texture->mWidth = 4;
        texture->mHeight = 4;
        texture->mNumMipLevels = 1;
        return Handle<K3Texture>(
            HandleObjectCache::Get()->AddGeneratedObject(texture, GetTypeDescription<K3Texture>(), Symbol(name), false));
    }
    // Runs with null pointers and default mesh values, so what changes comes from the instance's
    // own state.
    void Update() { mInstance.Update(nullptr, nullptr, K3MaterialMeshValues{}, 0.0f); }

    // Declared before mInstance, which keeps a pointer to it, so it is destroyed after the
    // instance.
    RenderObjectInterface mOwner;
    Handle<PropertySet> mMaterial;
    Handle<PropertySet> mAgent;
    // Points into data held by mMaterial. It must not be used once the "__K3MaterialData__" key is
    // removed.
    K3MaterialData* mData = nullptr;
    K3MaterialInstance mInstance;
    float mBuffer[24];
    float mPreShaderInputs[4];
};

}  // namespace

TEST_F(MaterialInstance, ANewInstanceIsNotSetUp) {
    K3MaterialInstance fresh;
    // Variant 2 stands for "not set up". The instance returns to it when its material data goes
    // away.
    EXPECT_EQ(fresh.mVariant, 2);
    EXPECT_EQ(fresh.mRequestedBlendMode, -1);
    EXPECT_EQ(fresh.mEffectiveBlendMode, -1);
    EXPECT_EQ(fresh.mLightEnvGroup, -1);
    EXPECT_EQ(fresh.mReserved, -1);
    EXPECT_EQ(fresh.mMainTextureSlot, -1);
    EXPECT_EQ(fresh.mSharedBufferPool, -1);
    EXPECT_EQ(fresh.mSharedBufferIndex, -1);
    EXPECT_EQ(fresh.mLightModelMask, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.mOutlineColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(fresh.mFlags, 0u);
    K3MaterialTransformInstance transform;
    for (float value : transform.mValues)
        EXPECT_EQ(value, 0.0f);
}

TEST_F(MaterialInstance, SetUpLinksTheInstanceAndWritesParameters) {
    ASSERT_TRUE(SetUpInstance());
    EXPECT_EQ(mData->GetInstanceCount(), 1);
    EXPECT_EQ(mInstance.mVariant, 0);
    EXPECT_EQ(mInstance.mMainTextureSlot, 2);
    EXPECT_NE(mInstance.mParameterMask[0] & (1u << 26), 0u);
    // Texture slots take parameter ids from 83 up: slot 2 is id 85, which is bit 21 of the third
    // 32-bit mask word.
    EXPECT_NE(mInstance.mParameterMask[2] & (1u << (83 + 2 - 64)), 0u);
    // The quick path keeps the instance.
    EXPECT_FALSE(mInstance.SetUp(K3MaterialInstance::SetUpSettings{}, K3MaterialTextureOverrides{}));

    struct Case {
        const char* key;
        float value[4];
        // Index of the first float in mBuffer. A count of 1 sends the value as a float key, any
        // other count as a Color.
        int32_t offset;
        float expected[4];
        int32_t count;
    } cases[] = {
        {"Material - Specular Power", {10}, 0, {33.21928f}, 1},
        {"Tint", {0.5f, 0.5f, 0.5f, 0.5f}, 4, {0.2176376f, 0.2176376f, 0.2176376f, 0.5f}, 4},
    };
    for (const Case& c : cases) {
        if (c.count == 1)
            mMaterial.GetObject()->SetKeyValue(Symbol(c.key), c.value[0]);
        else
            mMaterial.GetObject()->SetKeyValue(Symbol(c.key), Color(c.value[0], c.value[1], c.value[2], c.value[3]));
        // The flush delivers the key change to the instance, which writes the parameter at once.
        // That is why the buffer is checked before any Update.
        mMaterial.GetObject()->FlushCallbacks(false);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_NEAR(mBuffer[c.offset + i], c.expected[i], 1e-5f) << c.key << " " << i;
    }
    // The callbacks leave this flag standing as a note that the buffers changed, and Update clears
    // it.
    EXPECT_NE(mInstance.mFlags & K3MaterialInstance::eBuffersChanged, 0u);
    Update();
    EXPECT_EQ(mInstance.mFlags & K3MaterialInstance::eBuffersChanged, 0u);

    // Glow feeds the pre-shader, which doubles it into scalar 9; the glow flag follows it.
    mMaterial.GetObject()->SetKeyValue(Symbol("Material - Glow Intensity"), 1.5f);
    mMaterial.GetObject()->FlushCallbacks(false);
    // The glow flag is set as soon as the callback runs, whereas the doubled value, 2 x 1.5 = 3,
    // is read after Update has run the pre-shaders.
    EXPECT_NE(mInstance.mFlags & K3MaterialInstance::eGlows, 0u);
    Update();
    EXPECT_EQ(mBuffer[9], 3.0f);
    // The programs of one material share a stack: the last one ends on what the second left.
    EXPECT_EQ(mBuffer[10], 7.0f);
    EXPECT_EQ(mBuffer[11], 5.0f);

    // Toon shades 4 set the cutoff to 1/4 + 1/256.
    mMaterial.GetObject()->SetKeyValue(Symbol("Material - Toon Shades"), int32_t(4));
    mMaterial.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mBuffer[8], 0.25390625f);
    // The same key also reaches the toon slot, which needs the shade count to choose its ramp.
    EXPECT_EQ(mInstance.mTextures[5].mToonShades, 4);
    { // The toon slot then draws the frame's generated ramp of four shades.
        LinearHeap heap(1 << 16);
        RenderFrame frame(heap, nullptr, 3u, 0u);
        // Passes a frame, unlike the other ResolveTexture calls here, because the ramp is
        // generated for a frame rather than taken from a texture key.
        K3Texture* ramp = mInstance.ResolveTexture(5, &frame);
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ramp->mName, String("ToonTexture_4"));
        EXPECT_EQ(ramp, DefaultRenderResources::GetToonTexture(&frame, 4));
        DefaultRenderResources::Shutdown();  // the ramp goes: the slot lets go of it
        EXPECT_EQ(mInstance.mTextures[5].mpResolved, nullptr);
        heap.Reset();
    }
}

TEST_F(MaterialInstance, FadingTakesTheAlphaVariantOfTheBlendMode) {
    ASSERT_TRUE(SetUpInstance());
    EXPECT_EQ(mInstance.mEffectiveBlendMode, -1);
    // Dirty bits are cleared before each step so that those seen afterwards come from that step
    // alone.
    mOwner.mRenderDirty = 0;
    mInstance.SetAlphaBlend(true);
    Update();
    EXPECT_EQ(mInstance.mEffectiveBlendMode, 1);  // Default becomes Alpha: class 2 is offered
    // Comparing with the whole of 0x30 requires both bits, 0x10 and 0x20, where a test for nonzero
    // would accept one.
    EXPECT_EQ(mOwner.mRenderDirty & 0x30u, 0x30u);
    // Inverse Alpha Test would fade to a class-3 mode, which is not offered: it stays itself.
    mOwner.mRenderDirty = 0;
    mMaterial.GetObject()->SetKeyValue(Symbol("Material - Blend Mode"), Blend(4));
    mMaterial.GetObject()->FlushCallbacks(false);
    Update();
    EXPECT_EQ(mInstance.mEffectiveBlendMode, 4);
    EXPECT_EQ(mOwner.mRenderDirty & 0x30u, 0x30u);
}

TEST_F(MaterialInstance, MaterialOverrideSwapsTheMaterial) {
    ASSERT_TRUE(SetUpInstance());
    Handle<PropertySet> other = MakeSet("other.prop");
    AttachMaterial(other, TestMaterial());
    mOwner.mRenderDirty = 0;
    // The key lives on the agent set, so the override belongs to this agent's use of the material
    // and leaves the material itself unchanged.
    mAgent.GetObject()->SetKeyValue(Symbol("rock - Material Override"), other);
    mAgent.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mInstance.mhCurrentMaterial, other);
    EXPECT_EQ(mOwner.mRenderDirty & 0x120u, 0x120u);
    // The callback only switched mhCurrentMaterial and marked the owner dirty; this SetUp moves
    // the instance over. It returns true because the material differs from the one built before,
    // and the old data's instance count drops to 0.
    ASSERT_TRUE(mInstance.SetUp(K3MaterialInstance::SetUpSettings{}, K3MaterialTextureOverrides{}));
    EXPECT_EQ(mData->GetInstanceCount(), 0);
    // An empty handle restores the base material.
    mOwner.mRenderDirty = 0;
    mAgent.GetObject()->SetKeyValue(Symbol("rock - Material Override"), Handle<PropertySet>());
    mAgent.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mInstance.mhCurrentMaterial, mMaterial);
    EXPECT_EQ(mOwner.mRenderDirty & 0x120u, 0x120u);
}

TEST_F(MaterialInstance, SlotsSharingATextureRegisterOneCallback) {
    ASSERT_TRUE(SetUpInstance());
    Handle<K3Texture> bark = MakeTexture("bark.d3dtx");
    mMaterial.GetObject()->SetKeyValue(Symbol("Diffuse Texture"), bark);
    mMaterial.GetObject()->SetKeyValue(Symbol("Detail Texture"), bark);
    mMaterial.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mInstance.ResolveTexture(2, nullptr), bark.GetObject());
    EXPECT_EQ(mInstance.ResolveTexture(3, nullptr), bark.GetObject());
    // Registration is per texture, not per slot: two slots showing bark give one callback.
    EXPECT_EQ(bark.GetObject()->GetDeletionCallbackCount(), 1);
    mMaterial.GetObject()->SetKeyValue(Symbol("Detail Texture"), Handle<K3Texture>());
    mMaterial.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mInstance.mTextures[3].mpResolved, nullptr);
    // Emptying slot 3 must not unregister the callback, since slot 2 still shows the texture and
    // has to hear of its end.
    EXPECT_EQ(bark.GetObject()->GetDeletionCallbackCount(), 1);
    // Called by hand to play the texture's own notice. It clears the slot pointers without
    // unregistering, so the later Reset finds no slot using bark and leaves the count at 1.
    mInstance.OnTextureDestroyed(bark.GetObject());
    EXPECT_EQ(mInstance.mTextures[2].mpResolved, nullptr);
    mInstance.Reset();
    EXPECT_EQ(bark.GetObject()->GetDeletionCallbackCount(), 1);  // the dying texture forgets it itself
}

TEST_F(MaterialInstance, OverridesRuntimeNamesAndTheLightModelMask) {
    // The tint is renamed for agents: its callback watches the agent set under the new name.
    mData->mRuntimeProperties.AddElement(K3MaterialRuntimeProperty{Symbol("Tint"), Symbol("rock Tint")});
    mData->mLightModel = 4;  // PhongGloss: feature word 1
    ASSERT_TRUE(SetUpInstance());
    // The two cleared bits leave 0xFFFFFFFC. Turning the rim light on gives back bit value 2,
    // making 0xFFFFFFFE.
    EXPECT_EQ(mInstance.mLightModelMask, ~1u & ~2u);  // rim light off clears bit value 2
    mMaterial.GetObject()->SetKeyValue(Symbol("Material - Light Rim Enable"), true);
    mMaterial.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mInstance.mLightModelMask, ~1u);
    mMaterial.GetObject()->SetKeyValue(Symbol("Tint"), Color(1.0f, 1.0f, 1.0f, 0.25f));
    mMaterial.GetObject()->FlushCallbacks(false);
    // Index 7 is the tint's alpha (offset 4 plus 3). Alpha skips the gamma step, so 0.25 can be
    // compared exactly.
    EXPECT_EQ(mBuffer[7], 0.0f);  // the material's own key is not watched
    mAgent.GetObject()->SetKeyValue(Symbol("rock Tint"), Color(1.0f, 1.0f, 1.0f, 0.25f));
    mAgent.GetObject()->FlushCallbacks(false);
    EXPECT_EQ(mBuffer[7], 0.25f);
    // Built again, the value the agent already holds arrives when the owner fires the callbacks.
    mInstance.Reset();
    ASSERT_TRUE(SetUpInstance());
    // SetUpInstance has just zeroed the array, so this is the starting point from which
    // FireMaterialCallbacks must bring back 0.25 without a new key change.
    EXPECT_EQ(mBuffer[7], 0.0f);
    mInstance.FireMaterialCallbacks();
    EXPECT_EQ(mBuffer[7], 0.25f);

    // Texture overrides: by the type a slot accepts (slot 3 takes type 2), and by the name of
    // the material's texture.
    Handle<K3Texture> bark = MakeTexture("bark.d3dtx");
    Handle<K3Texture> moss = MakeTexture("moss.d3dtx");
    Handle<K3Texture> lichen = MakeTexture("lichen.d3dtx");
    mMaterial.GetObject()->SetKeyValue(Symbol("Diffuse Texture"), bark);
    // The material is the same as before, yet SetUp returns true: these settings ask for a new
    // build where the default settings would take the quick path.
    ASSERT_TRUE(mInstance.SetUp(K3MaterialInstance::SetUpSettings{0, false, true}, K3MaterialTextureOverrides{}));
    Map<Symbol, Handle<K3Texture>> byName;
    // The name to match is that of the texture the material currently uses, "bark.d3dtx", not the
    // key "Diffuse Texture".
    byName[Symbol("bark.d3dtx")] = lichen;
    Map<int, Handle<K3Texture>> byType;
    byType[2] = moss;
    // Clears the flags so that eTexturesChanged can only come from the overrides.
    mInstance.mFlags = 0;
    mInstance.ApplyTextureOverrides(K3MaterialTextureOverrides{&byName, &byType});
    EXPECT_EQ(mInstance.mTextures[2].mhOverrideTexture, lichen);
    EXPECT_EQ(mInstance.mTextures[3].mhOverrideTexture, moss);
    EXPECT_NE(mInstance.mFlags & K3MaterialInstance::eTexturesChanged, 0u);
    EXPECT_EQ(mInstance.ResolveTexture(2, nullptr), lichen.GetObject());
    // Empty overrides take away the earlier ones instead of leaving them in place, and the slot
    // falls back to the material's bark.
    mInstance.ApplyTextureOverrides(K3MaterialTextureOverrides{});
    EXPECT_EQ(mInstance.mTextures[2].mhOverrideTexture.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(mInstance.ResolveTexture(2, nullptr), bark.GetObject());
}

TEST_F(MaterialInstance, RenderTexturesAreMadeOnDemand) {
    ASSERT_TRUE(SetUpInstance());
    EnumRenderTextureResolution resolution;
    resolution.mVal = EnumRenderTextureResolution::eDefault;
    mAgent.GetObject()->SetKeyValue(Symbol("rock - Render Resolution"), resolution);
    mAgent.GetObject()->FlushCallbacks(false);
    // The default resolution asks for no render texture of its own, so none is made.
    EXPECT_EQ(mInstance.mpRenderTexture, nullptr);
    resolution.mVal = EnumRenderTextureResolution::eSmall;
    mOwner.mRenderDirty = 0;
    mAgent.GetObject()->SetKeyValue(Symbol("rock - Render Resolution"), resolution);
    mAgent.GetObject()->FlushCallbacks(false);
    ASSERT_NE(mInstance.mpRenderTexture, nullptr);
    EXPECT_EQ(mInstance.mpRenderTexture->mResolution, 1);
    EXPECT_EQ(mOwner.mRenderDirty & 0x4u, 0x4u);
    mAgent.GetObject()->SetKeyValue(Symbol("rock - Render Camera"), Symbol("cam"));
    mAgent.GetObject()->FlushCallbacks(false);
    // The camera name is passed on to the render texture that already exists.
    EXPECT_EQ(mInstance.mpRenderTexture->mCameraName, Symbol("cam"));
}

TEST_F(MaterialInstance, TransformsBecomeShaderScalars) {
    ASSERT_TRUE(SetUpInstance());
    mMaterial.GetObject()->SetKeyValue(Symbol("Diffuse Scale U"), 2.0f);
    mMaterial.GetObject()->SetKeyValue(Symbol("Diffuse Scale V"), 1.0f);
    mMaterial.GetObject()->SetKeyValue(Symbol("Diffuse Move U"), 0.25f);
    mMaterial.GetObject()->FlushCallbacks(false);
    // The callback stores the raw scale first. The shader scalars are worked out from the stored
    // values in Update.
    EXPECT_EQ(mInstance.mTransforms[0].mValues[2], 2.0f);
    Update();
    // The first four values are the 2x2 part and the last two the move, so (u, v) becomes (2u +
    // 0.25, v).
    const float expected[6] = {2, 0, 0, 1, 0.25f, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(mBuffer[12 + i], expected[i], 1e-6f) << i;
    EXPECT_NEAR(mBuffer[16], expected[4], 1e-6f);
    EXPECT_NEAR(mBuffer[17], expected[5], 1e-6f);
}

// The rotation turns about its own origin, and its angle and origin keys are not mixed up:
// a quarter turn about (0.5, 0.5) maps (0, 0) to (1, 0) and (1, 0) to (1, 1), then the move.
TEST_F(MaterialInstance, TransformsRotateAboutTheirOrigin) {
    ASSERT_TRUE(SetUpInstance());
    PropertySet* material = mMaterial.GetObject();
    material->SetKeyValue(Symbol("Diffuse Scale U"), 1.0f);
    material->SetKeyValue(Symbol("Diffuse Scale V"), 1.0f);
    material->SetKeyValue(Symbol("Diffuse Rotate"), 1.5707963f);
    material->SetKeyValue(Symbol("Diffuse Rotate Origin U"), 0.5f);
    material->SetKeyValue(Symbol("Diffuse Rotate Origin V"), 0.5f);
    material->SetKeyValue(Symbol("Diffuse Move V"), 0.25f);
    material->FlushCallbacks(false);
    Update();
    // Read as u' = m0 u + m2 v + m4 and v' = m1 u + m3 v + m5. The point (1, 0) gives u' = 0 + 1 =
    // 1 and v' = 1 + 0.25 = 1.25, the quarter turn followed by the move. Swapped signs in m1 and
    // m2 would mean a turn the other way.
    const float expected[6] = {0, 1, -1, 0, 1, 0.25f};
    // Compared with a tolerance because the float angle is not exactly a quarter turn, so its
    // cosine is not exactly 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(mBuffer[12 + i], expected[i], 1e-6f) << i;
    EXPECT_NEAR(mBuffer[16], expected[4], 1e-6f);
    EXPECT_NEAR(mBuffer[17], expected[5], 1e-6f);
}

TEST_F(MaterialInstance, CopiesCountTheirHandlesAndMoveTheLock) {
    ASSERT_TRUE(SetUpInstance());
    Handle<K3Texture> bark = MakeTexture("bark.d3dtx");
    mInstance.mTextures[2].mhKeyTexture = bark;
    // Taken after the slot holds bark, so the copy should add exactly one reference and its end
    // should remove it.
    const int32_t references = bark.GetHandleObjectInfo()->GetRefCount();
    mInstance.mTransforms[0].mValues[0] = 7.0f;
    {
        K3MaterialInstance copy(mInstance);
        EXPECT_EQ(bark.GetHandleObjectInfo()->GetRefCount(), references + 1);
        EXPECT_EQ(copy.mhSetUpMaterial, mMaterial);
        // The set-up material handle is moved, not shared: the copy now holds it and the source is
        // left empty. The parameter group's block, by contrast, is the same one in both.
        EXPECT_EQ(mInstance.mhSetUpMaterial.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(copy.mTransforms[0].mValues[0], 7.0f);
        EXPECT_EQ(copy.mParameterGroup.mpBlock, mInstance.mParameterGroup.mpBlock);
        // Handed back before the copy ends. Otherwise mInstance would be left with an empty handle
        // for the rest of the test.
        mInstance.mhSetUpMaterial = copy.mhSetUpMaterial;
    }
    EXPECT_EQ(bark.GetHandleObjectInfo()->GetRefCount(), references);
    EXPECT_TRUE(mInstance.IsListed());  // the copy's end left the list alone
    // A material whose data goes leaves its instances not set up.
    ASSERT_TRUE(mMaterial.GetObject()->RemoveKey(Symbol("__K3MaterialData__")));
    EXPECT_EQ(mInstance.mpMaterialData, nullptr);
    EXPECT_EQ(mInstance.mVariant, 2);
}

TEST(MaterialLightEnvGroup, TheLowTechniqueBindsTwoPartsOfOneBlockAndTheOthersTheMedium2Block) {
    struct Binding {
        int32_t mId;
        uint64_t mWord;
    };
    struct Case {
        int32_t mLevel;
        uint32_t mSize;
        // The ids that must hold the buffer, each with the word stored beside it. At level 3 ids
        // 18 and 19 share one buffer and differ in that word, 0 and 128.
        std::vector<Binding> mBound;
        // An id that must hold no buffer at this level. Either a missing entry or an entry with a
        // null object will do.
        int32_t mUnbound;
    } const cases[] = {
        {3, 192, {{18, 0}, {19, 128}}, 17},
        {2, 216, {{17, 0}}, 18},
        {1, 216, {{17, 0}}, 19},
        {0, 216, {{17, 0}}, 18},
    };
    LinearHeap heap{16 * 1024};
    // One group and one light list through the levels in turn: an id the level does not read
    // lets go of the buffer an earlier level gave it (the low level's buffer is remade).
    const uint32_t mask[4] = {(1u << 17) | (1u << 18) | (1u << 19), 0, 0, 0};
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    ASSERT_NE(group, nullptr);
    K3LightEnvGroupInstance lights;
    for (const Case& c : cases) {
        ASSERT_TRUE(K3MaterialInstance::BindLightEnvGroup(*group, lights, c.mLevel)) << c.mLevel;
        ASSERT_NE(lights.mpBuffer, nullptr);
        EXPECT_EQ(lights.mpBuffer->mSize, c.mSize) << c.mLevel;
        for (const Binding& b : c.mBound) {
            K3EffectParameterEntry entry;
            ASSERT_TRUE(group->FindEntry(b.mId, &entry)) << c.mLevel << " " << b.mId;
            EXPECT_EQ(entry.mpObject, lights.mpBuffer) << c.mLevel << " " << b.mId;
            EXPECT_EQ(entry.mValue, b.mWord) << c.mLevel << " " << b.mId;
        }
        K3EffectParameterEntry none;
        if (group->FindEntry(c.mUnbound, &none)) {
            EXPECT_EQ(none.mpObject, nullptr) << c.mLevel;
        }
    }
    // A group without the slots refuses.
    K3EffectParameterGroup* other = K3EffectParameterGroup::CreateSingle(heap, 6);
    K3LightEnvGroupInstance otherLights;
    EXPECT_FALSE(K3MaterialInstance::BindLightEnvGroup(*other, otherLights, 3));
}

// Line vertices per source triangle by the kinds of line a material generates; a kind counts
// only while the material has the line-generation pass.
TEST(MaterialLines, VerticesPerTriangleFollowTheLineKinds) {
    using M = K3MaterialInstance;
    const struct {
        uint32_t mFlags;
        bool mbPass;
        int32_t mVertices;
    } cases[] = {
        {M::eGenerateSmooth, true, 12},
        {M::eGenerateCreases | M::eGenerateSmooth, true, 36},
        {M::eGenerateJagged | M::eGenerateSmooth, true, 36},
        {M::eGenerateCreases, true, 18},
        {M::eGenerateBoundaries, true, 18},
        {0, true, 18},
        {M::eGenerateCreases | M::eGenerateSmooth, false, 18},
    };
    for (const auto& c : cases) {
        K3MaterialInstance material;
        material.mFlags = c.mFlags;
        if (c.mbPass)
            material.mPasses.Set(K3MaterialInstance::kLineGenerationPassType);
        EXPECT_EQ(K3MaterialInstance::GetLineVerticesPerTriangle(material), c.mVertices) << c.mFlags << " " << c.mbPass;
    }
}

TEST(MaterialRecords, DefaultsAndDescriptions) {
    RenderObject_Mesh::LegacyTextureAnimatedValues legacy;
    // Entries 2 and 3 start at 1 and the others at 0.
    const float values[13] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(legacy.mValues[i], values[i]) << i;
        EXPECT_EQ(legacy.mpScalarMixers[i], nullptr);
    }
    EXPECT_EQ(legacy.mVisible, 1);
    EXPECT_TRUE(legacy.mName.IsEmpty());
    // Lifecycle only: no members, no operations.
    for (MetaClassDescription* type : {GetTypeDescription<K3MaterialInstance>(),
                                       GetTypeDescription<K3MaterialTransformInstance>(),
                                       GetTypeDescription<RenderObject_Mesh::LegacyTextureAnimatedValues>()}) {
        EXPECT_NE(type->mpLifecycle, nullptr);
        EXPECT_EQ(type->mpFirstMember, nullptr);
    }
    DCArray<K3MaterialTransformInstance> transforms;
    // The returned pointer is used at once and not kept, as a later AddElement may move the
    // storage. The second element must start from zeros and not repeat the 3.
    transforms.AddElement()->mValues[12] = 3.0f;
    transforms.AddElement();
    EXPECT_EQ(transforms[1].mValues[12], 0.0f);
    DCArray<K3MaterialInstance> instances;
    instances.AddElement();
    EXPECT_EQ(instances[0].mVariant, 2);
}

TEST(RenderTexture, TargetSizes) {
    struct Case {
        // Resolution 1 is a quarter of the size, 2 a half, and both 0 and 3 the full size. A side
        // does not go below 16: 50 x 30 would give about 12 x 7 and becomes 16 x 16.
        int32_t width, height, resolution, outWidth, outHeight;
    } cases[] = {{50, 30, 1, 16, 16}, {1280, 720, 2, 640, 360}, {1280, 720, 3, 1280, 720}, {1280, 720, 0, 1280, 720},
                 {1280, 720, 1, 320, 180}};
    for (const Case& c : cases) {
        int32_t width = 0, height = 0;
        RenderTexture::ComputeTargetSize(c.width, c.height, c.resolution, &width, &height);
        EXPECT_EQ(width, c.outWidth);
        EXPECT_EQ(height, c.outHeight);
    }
    // Both join the list kept for a null owner, in order of creation. The check on GetFirst holds
    // only if that list was empty before, so a test that leaves such a texture behind would break
    // this one.
    RenderTexture* first = new RenderTexture(nullptr);
    RenderTexture* second = new RenderTexture(nullptr);
    EXPECT_EQ(RenderTexture::GetFirst(nullptr), first);
    EXPECT_EQ(first->mpNext, second);
    EXPECT_EQ(first->mTargetId, -1);
    EXPECT_EQ(first->mResolution, 3);
    delete first;
    // Deleting the head takes it off the list and makes the next one the head.
    EXPECT_EQ(RenderTexture::GetFirst(nullptr), second);
    delete second;
    EXPECT_EQ(RenderTexture::GetCount(nullptr), 0);
}

}  // namespace material_instance_test

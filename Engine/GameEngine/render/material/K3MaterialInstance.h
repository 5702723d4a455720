#pragma once
// One render object's instance of a material. It binds the material set and the agent's
// property set: key callbacks write into the instance (flags, its copies of the four parameter
// buffers, the pre-shader inputs, texture slots and transforms), and the per-frame update turns
// those changes into uploads and effect parameters.
#include <cstdint>

#include "containers/BitSetBase.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class K3EffectParameterBuffer;
class K3LightEnvGroupInstance;
class K3MaterialData;
class RenderFrame;
class RenderObjectInterface;
class RenderTexture;
class BlendMode;
class EnumK3LightEnvGroup;
class EnumRenderTextureResolution;
struct K3MaterialCompiledData;

// The thirteen values of one 2D texture transform, in the order of the transform table.
struct K3MaterialTransformInstance {
    float mValues[13] = {};
};

// What a mesh owner answers for its material instances. Null members: every override is
// accepted, lighting needs no notice.
struct K3MaterialOwnerHooks {
    bool (*mpAcceptsMaterialOverride)(RenderObjectInterface* owner, const class K3MaterialInstance* instance,
                                      const Handle<PropertySet>& material) = nullptr;
    void (*mpInvalidateLighting)(RenderObjectInterface* owner) = nullptr;
};

// The mesh's texture overrides: by texture name and by texture type 0-12.
struct K3MaterialTextureOverrides {
    const Map<Symbol, Handle<K3Texture>>* mpByName = nullptr;
    const Map<int, Handle<K3Texture>>* mpByType = nullptr;
};

// Per-frame values of the owning mesh.
struct K3MaterialMeshValues {
    Color mToonOutlineColor;
    bool mbOverrideToonOutlineColor = false;
    Vector3 mLineFalloff;
    Vector3 mLineAlphaFalloff;
};

class K3MaterialInstance {
public:
    static constexpr int32_t kTextureSlotCount = 16;
    static constexpr int32_t kNotSetUp = 2;

    enum Flag : uint32_t {
        eVisible = 0x1,
        eReceivesShadows = 0x2,
        eRimLight = 0x8,
        eCastsShadows = 0x10,
        eAlphaVariant = 0x20,
        eGlows = 0x40,
        eDoubleSided = 0x80,
        eGenerateCreases = 0x100,
        eGenerateBoundaries = 0x200,
        eGenerateSmooth = 0x400,
        eGenerateJagged = 0x800,
        eSetUp = 0x1000,
        ePreShaderInputsChanged = 0x2000,
        eBuffersChanged = 0x4000,
        eTexturesChanged = 0x8000,
        eTransformsChanged = 0x10000,
        eBlendModeChanged = 0x20000,
        eOutlineColorChanged = 0x40000,
        eLineFalloffChanged = 0x80000,
        eLineAlphaFalloffChanged = 0x100000,
    };

    struct TextureSlot {
        Handle<K3Texture> mhMaterialTexture;
        Handle<K3Texture> mhKeyTexture;
        Handle<K3Texture> mhOverrideTexture;
        K3Texture* mpResolved = nullptr;
        uint32_t mTextureTypes = 0;
        int32_t mToonShades = 0;
    };

    struct ParameterBuffer {
        float* mpData = nullptr;  // owner memory
        uint32_t mScalarCount = 0;
        uint32_t mScalarOffset = 0;  // inside the owner's GPU buffer
    };

    struct SetUpSettings {
        int32_t mVariant = 0;
        bool mbAlpha = false;
        bool mbForce = false;
    };

    K3MaterialInstance();
    K3MaterialInstance(const K3MaterialInstance& other);
    K3MaterialInstance& operator=(const K3MaterialInstance& other);
    ~K3MaterialInstance();

    // Binds an object's light buffer for one light-environment group to a draw's parameter
    // group, making the buffer for technique `level` first when it lacks one of that size:
    // at the low technique (3) as the forward lights (18) at word 0 and their vertex terms
    // (19) at word 128, at the others as the medium2 lights (17) at word 0. False when the
    // parameter group has no slot for them.
    static bool BindLightEnvGroup(K3EffectParameterGroup& group, K3LightEnvGroupInstance& lights, int32_t level);
    // Clears the light-environment buffers (ids 17 to 19) of `group`, as when its entry goes.
    static void UnbindLightEnvGroup(K3EffectParameterGroup& group);
    // Line vertices the line-generation pass writes per source triangle of `material`: 36
    // when it generates crease, boundary or jagged lines and smooth ones, 12 for smooth lines
    // alone, else 18. A kind counts when its flag is set and the material has the
    // line-generation pass (type 11).
    static int32_t GetLineVerticesPerTriangle(const K3MaterialInstance& material);
    static constexpr uint32_t kLineGenerationPassType = 11;

    // Fields, in order.
    K3MaterialInstance* mpPrev = nullptr;
    K3MaterialInstance* mpNext = nullptr;
    RenderObjectInterface* mpOwner = nullptr;
    Handle<PropertySet> mhAgentSet;
    Handle<PropertySet> mhBaseMaterial;
    Handle<PropertySet> mhCurrentMaterial;
    HandleLock<PropertySet> mhSetUpMaterial;
    K3MaterialData* mpMaterialData = nullptr;
    RenderTexture* mpRenderTexture = nullptr;
    Symbol mName;
    Symbol mRenderTextureName;
    BitSetBase<1> mPasses;
    BitSetBase<2> mChannels;
    int32_t mVariant = kNotSetUp;
    int32_t mLightModel = -1;
    Symbol mLightGroupKey;
    int32_t mRequestedBlendMode = -1;
    int32_t mEffectiveBlendMode = -1;
    Color mOutlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 mLineFalloff;
    Vector3 mLineAlphaFalloff;
    uint32_t mParameterMask[4] = {0, 0, 0, 0};
    K3EffectParameterGroup mParameterGroup;
    int16_t mSharedBufferPool = -1;
    int16_t mSharedBufferIndex = -1;
    uint32_t mLightModelMask = 0xFFFFFFFFu;
    BitSetBase<1> mBlendModes;
    TextureSlot mTextures[kTextureSlotCount];
    DCArray<K3MaterialTransformInstance> mTransforms;
    ParameterBuffer mBuffers[4];
    ParameterBuffer mPreShaderBuffer;
    int32_t mLightEnvGroup = -1;
    int32_t mReserved = -1;
    int32_t mMainTextureSlot = -1;
    uint32_t mFlags = 0;
    bool mbHiddenByTexture = false;  // a texture of it is hidden by its "- Visible" key

    K3MaterialOwnerHooks mOwnerHooks;

    bool SetUp(const SetUpSettings& settings, const K3MaterialTextureOverrides& overrides);
    void Reset();
    void ApplyTextureOverrides(const K3MaterialTextureOverrides& overrides);
    K3Texture* ResolveTexture(int32_t slot, RenderFrame* frame);
    void FireMaterialCallbacks();
    void ClearKeyTextures();
    void SetAlphaBlend(bool alpha);
    void SetParameter(int32_t index, const float* value);
    void SetTexture(int32_t index, const Handle<K3Texture>& handle);
    // `gpuBuffer` holds every parameter buffer of the owner's instances; null writes nothing.
    void Update(RenderFrame* frame, K3EffectParameterBuffer* gpuBuffer, const K3MaterialMeshValues& mesh,
                float materialTime);

    // The variant set up, or null.
    const K3MaterialCompiledData* GetCompiledData() const;
    // Whether the material data's instance list holds this instance (copies are not listed).
    bool IsListed() const;
    // The number of slots whose resolved texture is `texture`.
    int32_t CountResolved(const K3Texture* texture) const;

    // Key callbacks (the switch keys).
    void OnMaterialOverride(Handle<PropertySet> material);
    void OnLightEnvGroup(EnumK3LightEnvGroup group);
    void OnRenderScene(Symbol name);
    void OnRenderCamera(Symbol name);
    void OnRenderResolution(EnumRenderTextureResolution resolution);
    void OnRenderClearColor(Color color);
    void OnLightGroupKey(Symbol key);
    void OnDoubleSided(bool value);
    void OnRimLight(bool value);
    void OnShadowCast(bool value);
    void OnShadowReceive(bool value);
    void OnVisible(bool value);
    void OnOutlineColor(Color color);
    void OnGenerateCreases(float value);
    void OnGenerateBoundaries(float value);
    void OnGenerateSmooth(float value);
    void OnGenerateJagged(float value);
    void OnLineFalloff(Vector3 value);
    void OnLineAlphaFalloff(Vector3 value);
    void OnToonShades(int value);
    void OnBlendMode(BlendMode mode);
    void OnTextureDestroyed(K3Texture* texture);

private:
    void DropResolved(int32_t slot);
    bool EnsureRenderTexture();
    void SetOwnerDirty(uint32_t bits);
    void SetFlag(uint32_t flag, bool value) { mFlags = value ? (mFlags | flag) : (mFlags & ~flag); }
    void RemoveMaterialCallbacks(PropertySet* material, int32_t variant);
    void RegisterSwitchKeys(PropertySet* material, PropertySet* agent);
    void RegisterParameters(PropertySet* material, PropertySet* agent);
    void RegisterTextures(PropertySet* material, PropertySet* agent);
    void RegisterTransforms(PropertySet* material, PropertySet* agent);
    void RecomputeLightModelMask();
    void UpdateBlendMode();
    void UpdateTransforms();
    void UpdatePreShaders(float materialTime);
    void UpdateTextures(RenderFrame* frame);
    void UploadBuffers(RenderFrame* frame, K3EffectParameterBuffer* gpuBuffer);
    void CopyFrom(const K3MaterialInstance& other);
    void ReleaseMembers();
};

KV_META_CLASS_NAME(K3MaterialInstance)
KV_META_STRUCT_NAME(K3MaterialTransformInstance)
KV_META_DECLARE_TYPE(K3MaterialInstance)
KV_META_DECLARE_TYPE(K3MaterialTransformInstance)

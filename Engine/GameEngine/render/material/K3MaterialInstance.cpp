// Material instances: construction, copy and destruction, set-up on a material and agent set,
// key registration, texture overrides and resolution.
#include "render/material/K3MaterialInstance.h"

#include <cstring>
#include <vector>

#include "core/callbacks/MethodImpl.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/core/RenderObjectInterface.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialInstanceCallbacks.h"
#include "render/material/MaterialSystemTables.h"
#include "render/overlay/BlendMode.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "render/texture/RenderTexture.h"

namespace {

// Binds a material instance to a material property set and an agent property set, so that changes
// to their keys are written into the instance. SetUp starts from a Reset, joins the instance list
// of the material data, copies what the compiled variant dictates and then registers one callback
// per watched key. Reset walks the same material, nested materials and agent to take those
// callbacks off again, so the data pointer and the variant must stay valid until that walk is
// done. FireMaterialCallbacks is a separate step that pushes the values already held by the sets
// through the callbacks. Textures are resolved lazily per slot, and the cached pointer is guarded
// by a deletion callback on the texture.
Symbol MatInstPrefixedKey(const Symbol& prefix, const char* word) {
    return prefix.Concatenated(" - ").Concatenated(word);
}

// Plain function that forwards to the instance passed as `user`. Adding and removing the deletion
// callback both use this function with the same instance pointer, so the pair identifies one
// registration.
void MatInstTextureDestroyed(K3Texture* texture, void* user) {
    static_cast<K3MaterialInstance*>(user)->OnTextureDestroyed(texture);
}

// Registers `callback` on the agent set under the runtime name `data` maps `key` to, else on
// `material` under `key`.
void MatInstRegisterByRule(K3MaterialData* data, PropertySet* material, PropertySet* agent, const Symbol& key,
                    FunctionBase* callback) {
    // The callback may come straight from a Create call, so a null one is accepted here and
    // registers nothing.
    if (callback == nullptr)
        return;
    const Symbol runtime = data != nullptr ? data->FindRuntimeProperty(key, true) : Symbol();
    // A key mapped to a runtime name is watched on the agent, where one object can override it; an
    // unmapped key is watched on the material itself. Without an agent even a mapped key falls
    // back to the material, under its original name.
    if (!runtime.IsEmpty() && agent != nullptr)
        agent->AddKeyCallback(runtime, callback);
    else
        material->AddKeyCallback(key, callback);
}

// The handler's parameter type is deduced from the method pointer, so one helper serves handlers
// taking bool, float, Color, Symbol and the rest.
template <class A>
void MatInstRegisterSwitch(K3MaterialInstance* instance, K3MaterialData* data, PropertySet* material, PropertySet* agent,
                    const Symbol& key, void (K3MaterialInstance::*method)(A)) {
    MatInstRegisterByRule(data, material, agent, key, MakeMethodCallback(instance, instance, method));
}

// The nested material sets of `variant`, depth-first, each once.
void MatInstCollectNestedSets(K3MaterialData* data, int32_t variant, std::vector<PropertySet*>& sets) {
    // `variant` indexes the compiled data unchecked from here on, so callers must pass one that is
    // in range. If A nests B and C, and B nests C as well, starting from A yields B, C: the second
    // meeting with C is skipped.
    if (data == nullptr)
        return;
    for (const K3MaterialNestedMaterial& nested : data->mCompiledData[variant].mNestedMaterials) {
        PropertySet* set = nested.mhMaterial.GetObject();
        K3MaterialData* inner = GetMaterialData(set);
        if (set == nullptr || inner == nullptr)
            continue;
        bool seen = false;
        for (PropertySet* known : sets)
            seen = seen || known == set;
        if (seen)
            continue;  // a nested cycle, or a material nested twice
        // Pushed before the recursion, so that a material which nests itself through others finds
        // its own entry and stops. With the two lines swapped a cycle would recurse without end.
        sets.push_back(set);
        MatInstCollectNestedSets(inner, variant, sets);
    }
}

}  // namespace

K3MaterialInstance::K3MaterialInstance() = default;

K3MaterialInstance::K3MaterialInstance(const K3MaterialInstance& other) { CopyFrom(other); }

K3MaterialInstance& K3MaterialInstance::operator=(const K3MaterialInstance& other) {
    // Self-assignment has to be skipped: CopyFrom clears the source's set-up lock after taking it,
    // which would empty the instance's own lock.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Every field by value but the counted ones: three set handles and the texture handles take
// new references, the set-up lock moves, the transforms are copied element by element.
void K3MaterialInstance::CopyFrom(const K3MaterialInstance& other) {
    // The cast is needed because the set-up lock is handed over: after the copy, the source no
    // longer holds it.
    auto& source = const_cast<K3MaterialInstance&>(other);
    // The list links are copied as plain pointers, but no neighbour points back at the copy.
    // IsListed is therefore the test for membership, not whether these are null.
    mpPrev = other.mpPrev;
    mpNext = other.mpNext;
    mpOwner = other.mpOwner;
    mhAgentSet = other.mhAgentSet;
    mhBaseMaterial = other.mhBaseMaterial;
    mhCurrentMaterial = other.mhCurrentMaterial;
    mhSetUpMaterial = other.mhSetUpMaterial;
    source.mhSetUpMaterial.Clear();
    mpMaterialData = other.mpMaterialData;
    mpRenderTexture = nullptr;  // owned by the original alone; a copy makes its own on demand
    mName = other.mName;
    mRenderTextureName = other.mRenderTextureName;
    mPasses = other.mPasses;
    mChannels = other.mChannels;
    mVariant = other.mVariant;
    mLightModel = other.mLightModel;
    mLightGroupKey = other.mLightGroupKey;
    mbHiddenByTexture = other.mbHiddenByTexture;
    mRequestedBlendMode = other.mRequestedBlendMode;
    mEffectiveBlendMode = other.mEffectiveBlendMode;
    mOutlineColor = other.mOutlineColor;
    mLineFalloff = other.mLineFalloff;
    mLineAlphaFalloff = other.mLineAlphaFalloff;
    std::memcpy(mParameterMask, other.mParameterMask, sizeof(mParameterMask));
    mParameterGroup = other.mParameterGroup;
    mSharedBufferPool = other.mSharedBufferPool;
    mSharedBufferIndex = other.mSharedBufferIndex;
    mLightModelMask = other.mLightModelMask;
    mBlendModes = other.mBlendModes;
    for (int32_t s = 0; s < kTextureSlotCount; ++s)
        mTextures[s] = other.mTextures[s];
    mTransforms = other.mTransforms;
    // The data pointers refer to the owner's memory, so after this the copy and the original
    // address the same floats until one of them is given other storage.
    for (int32_t j = 0; j < 4; ++j)
        mBuffers[j] = other.mBuffers[j];
    mPreShaderBuffer = other.mPreShaderBuffer;
    mLightEnvGroup = other.mLightEnvGroup;
    mReserved = other.mReserved;
    mMainTextureSlot = other.mMainTextureSlot;
    mFlags = other.mFlags;
    mOwnerHooks = other.mOwnerHooks;
}

K3MaterialInstance::~K3MaterialInstance() {
    // An instance still listed on its material (the mesh resets it first) leaves the list and
    // its callbacks before it goes; a copy, which no list holds, only drops what it counts.
    if (IsListed())
        Reset();
    ReleaseMembers();
}

void K3MaterialInstance::ReleaseMembers() {
    mTransforms.ClearElements();
    // Resize takes a change in capacity, not a new size: with a capacity of 4 this passes -4 and
    // leaves 0.
    mTransforms.Resize(-mTransforms.GetCapacity());
    for (int32_t s = kTextureSlotCount - 1; s >= 0; --s) {
        TextureSlot& slot = mTextures[s];
        slot.mhOverrideTexture.Clear();
        slot.mhKeyTexture.Clear();
        slot.mhMaterialTexture.Clear();
    }
    mpMaterialData = nullptr;
    mpRenderTexture = nullptr;
    mhSetUpMaterial.Clear();
    mhCurrentMaterial.Clear();
    mhBaseMaterial.Clear();
    mhAgentSet.Clear();
}

// Walks the material's list from its head and compares addresses. Looking at mpPrev or mpNext
// would not do, since a copy carries the links of the instance it was made from. The cost grows
// with the number of instances on the material.
bool K3MaterialInstance::IsListed() const {
    if (mpMaterialData == nullptr)
        return false;
    for (const K3MaterialInstance* listed = mpMaterialData->GetFirstInstance(); listed != nullptr;
         listed = listed->mpNext)
        if (listed == this)
            return true;
    return false;
}

// Null until SetUp has stored both the data and a variant in range. The Register methods
// dereference the result without a check, so they may run only after that point of SetUp.
const K3MaterialCompiledData* K3MaterialInstance::GetCompiledData() const {
    return mpMaterialData != nullptr && mVariant >= 0 && mVariant < K3MaterialData::kVariantCount
               ? &mpMaterialData->mCompiledData[mVariant]
               : nullptr;
}

void K3MaterialInstance::SetOwnerDirty(uint32_t bits) {
    if (mpOwner != nullptr)
        mpOwner->SetDirty(bits, 2);
}

void K3MaterialInstance::RemoveMaterialCallbacks(PropertySet* material, int32_t variant) {
    if (material == nullptr)
        return;
    material->RemoveCallbackFromKeys(this, Symbol());
    std::vector<PropertySet*> nested;
    // The nested sets are found through mpMaterialData, so this has to run before that pointer is
    // cleared. The range test protects the compiled data array, which the walk indexes directly.
    if (variant >= 0 && variant < K3MaterialData::kVariantCount)
        MatInstCollectNestedSets(mpMaterialData, variant, nested);
    for (PropertySet* set : nested)
        set->RemoveCallbackFromKeys(this, Symbol());
}

// Returns the instance to its unbound state but keeps the owner, the names, the agent set and the
// base and current materials, which is what lets SetUp call this first and then build again from
// them. Running it on an instance that is already reset does no harm: the callback part is skipped
// once the set-up material is empty.
void K3MaterialInstance::Reset() {
    if (PropertySet* material = mhSetUpMaterial.GetObject()) {
        material->RemoveCallbackFromKeys(this, Symbol());
        // Nested materials are reached through the data and the variant, so their callbacks go
        // before either is overwritten further down.
        if (mpMaterialData != nullptr) {
            RemoveMaterialCallbacks(material, mVariant);
            // A copy has the data pointer too but is not in the list, so it must not be unlinked.
            if (IsListed())
                mpMaterialData->UnlinkInstance(this);
        }
        if (PropertySet* agent = mhAgentSet.GetObject())
            agent->RemoveCallbackFromKeys(this, Symbol());
    }
    mpMaterialData = nullptr;
    mhSetUpMaterial.Clear();
    mFlags = 0;
    for (int32_t s = 0; s < kTextureSlotCount; ++s) {
        // DropResolved may call into the texture to remove the deletion callback, so it runs while
        // the slot still has its handles.
        DropResolved(s);
        TextureSlot& slot = mTextures[s];
        slot.mhMaterialTexture.Clear();
        slot.mhKeyTexture.Clear();
        slot.mhOverrideTexture.Clear();
        slot.mTextureTypes = 0;
        slot.mToonShades = 0;
    }
    mSharedBufferPool = -1;
    mSharedBufferIndex = -1;
    delete mpRenderTexture;
    mpRenderTexture = nullptr;
    mPasses.ClearAll();
    std::memset(mParameterMask, 0, sizeof(mParameterMask));
    mLightModel = -1;
    mTransforms.ClearElements();
    mMainTextureSlot = -1;
    for (ParameterBuffer& buffer : mBuffers)
        buffer = ParameterBuffer();
    mPreShaderBuffer = ParameterBuffer();
    mParameterGroup = K3EffectParameterGroup();  // its storage is the owner's, rebuilt after a set-up
    mVariant = kNotSetUp;
}

// Returns true only when a full set-up was done. False covers both an instance that was already
// set up as asked, where just the alpha flag and the overrides are refreshed, and one that could
// not be set up, so callers can't read it as an error.
bool K3MaterialInstance::SetUp(const SetUpSettings& settings, const K3MaterialTextureOverrides& overrides) {
    if (!settings.mbForce && mpMaterialData != nullptr && mhCurrentMaterial == mhSetUpMaterial &&
        settings.mVariant == mVariant) {
        SetAlphaBlend(settings.mbAlpha);
        ApplyTextureOverrides(overrides);
        return false;
    }
    // Tested before Reset, so an instance without an agent keeps whatever binding it had. A
    // material without usable data or a variant out of range is found later, and then the instance
    // stays reset.
    PropertySet* agent = mhAgentSet.GetObject();
    if (agent == nullptr)
        return false;
    // Takes off the callbacks of the previous binding first; otherwise a forced set-up on the same
    // material would register them a second time. It also zeroes the flags that are built up
    // below.
    Reset();
    PropertySet* material = mhCurrentMaterial.GetObject();
    PropertySet::KeyInfo* own = FindOwnMaterialDataKey(material);
    K3MaterialData* data = own != nullptr ? own->mValue.GetValue<K3MaterialData>() : nullptr;
    if (data == nullptr || settings.mVariant < 0 || settings.mVariant >= K3MaterialData::kVariantCount)
        return false;

    data->LinkInstance(this);
    // The data and the variant are stored before the Register calls because GetCompiledData
    // depends on both.
    mpMaterialData = data;
    mVariant = settings.mVariant;
    mhSetUpMaterial = mhCurrentMaterial;
    const K3MaterialCompiledData& variant = data->mCompiledData[mVariant];
    mLightModel = data->mLightModel;
    mRequestedBlendMode = data->mBlendMode;
    mEffectiveBlendMode = data->mBlendMode;
    mBlendModes = variant.mMaterialBlendModes;
    mPasses = variant.mMaterialPasses;
    mChannels = variant.mMaterialChannels;
    // Set-up fills in just the sizes. The data pointers are still null from Reset, since the
    // storage belongs to the owner.
    for (int32_t j = 0; j < 4; ++j)
        mBuffers[j].mScalarCount = variant.mParameterBufferScalarSize[j];
    mPreShaderBuffer.mScalarCount = variant.mPreShaderParameterBufferScalarSize;
    mFlags |= eSetUp;
    SetFlag(eAlphaVariant, settings.mbAlpha);

    std::memset(mParameterMask, 0, sizeof(mParameterMask));
    // Flag bits 0 to 3 of the variant, one per parameter buffer, move to mask bits 25 to 28. A
    // variant with flags 0 and 2 set, for instance, gets mask bits 25 and 27.
    for (int32_t j = 0; j < 4; ++j)
        if (variant.mFlags.Test(1 << j))
            mParameterMask[0] |= 1u << (25 + j);
    // Set for every variant. The bits have the same numbers as the light-environment buffer ids
    // that BindLightEnvGroup and UnbindLightEnvGroup use.
    mParameterMask[0] |= (1u << 17) | (1u << 18) | (1u << 19);

    RegisterSwitchKeys(material, agent);
    RegisterParameters(material, agent);
    RegisterTextures(material, agent);
    RegisterTransforms(material, agent);
    RecomputeLightModelMask();
    // Has to follow RegisterTextures: overrides are matched against the material texture's name
    // and the type bits that it stores in each slot.
    ApplyTextureOverrides(overrides);
    return true;
}

void K3MaterialInstance::RegisterSwitchKeys(PropertySet* material, PropertySet* agent) {
    const Symbol& prefix = mName;
    // The render keys follow the render texture's name when there is one, else the instance name.
    // With a name of "body" and no render texture name, the keys read "body - Render Scene", "body
    // - Render Camera" and so on.
    const Symbol& renderPrefix = mRenderTextureName.IsEmpty() ? mName : mRenderTextureName;
    agent->AddKeyCallback(MatInstPrefixedKey(prefix, "Material Override"),
                          MakeMethodCallback(this, this, &K3MaterialInstance::OnMaterialOverride));
    agent->AddKeyCallback(MatInstPrefixedKey(prefix, "LightEnv Group"),
                          MakeMethodCallback(this, this, &K3MaterialInstance::OnLightEnvGroup));
    agent->AddKeyCallback(MatInstPrefixedKey(renderPrefix, "Render Scene"),
                          MakeMethodCallback(this, this, &K3MaterialInstance::OnRenderScene));
    agent->AddKeyCallback(MatInstPrefixedKey(renderPrefix, "Render Camera"),
                          MakeMethodCallback(this, this, &K3MaterialInstance::OnRenderCamera));
    agent->AddKeyCallback(MatInstPrefixedKey(renderPrefix, "Render Resolution"),
                          MakeMethodCallback(this, this, &K3MaterialInstance::OnRenderResolution));
    agent->AddKeyCallback(MatInstPrefixedKey(renderPrefix, "Render Clear Color"),
                          MakeMethodCallback(this, this, &K3MaterialInstance::OnRenderClearColor));

    // From here the keys belong to the material, so each goes through the runtime-name rule
    // instead of straight to the agent as the per-object keys above do.
    K3MaterialData* data = mpMaterialData;
    MatInstRegisterSwitch(this, data, material, agent, "Material - Light Group Key", &K3MaterialInstance::OnLightGroupKey);
    MatInstRegisterSwitch(this, data, material, agent, "Material - Double Sided", &K3MaterialInstance::OnDoubleSided);
    MatInstRegisterSwitch(this, data, material, agent, "Material - Light Rim Enable", &K3MaterialInstance::OnRimLight);
    MatInstRegisterSwitch(this, data, material, agent, "Material - Shadow Cast Enable", &K3MaterialInstance::OnShadowCast);
    MatInstRegisterSwitch(this, data, material, agent, "Material - Shadow Receive Enable",
                   &K3MaterialInstance::OnShadowReceive);
    MatInstRegisterSwitch(this, data, material, agent, "Material - Visible", &K3MaterialInstance::OnVisible);
    const K3MaterialCompiledData& variant = *GetCompiledData();
    // The outline and line keys are watched only if the variant has a parameter of the matching
    // type; for other variants no callback is created for them.
    auto has = [&](int32_t type) { return variant.GetParameterIndexByType(type) >= 0; };
    if (has(eMaterialProperty_OutlineColor))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Outline Color", &K3MaterialInstance::OnOutlineColor);
    if (has(eMaterialProperty_LineGenerateCreases))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Generate Creases",
                       &K3MaterialInstance::OnGenerateCreases);
    if (has(eMaterialProperty_LineGenerateBoundaries))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Generate Boundaries",
                       &K3MaterialInstance::OnGenerateBoundaries);
    if (has(eMaterialProperty_LineGenerateSmooth))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Generate Smooth", &K3MaterialInstance::OnGenerateSmooth);
    if (has(eMaterialProperty_LineGenerateJagged))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Generate Jagged", &K3MaterialInstance::OnGenerateJagged);
    if (has(eMaterialProperty_NPRLineFalloff))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Line Falloff Overrides",
                       &K3MaterialInstance::OnLineFalloff);
    if (has(eMaterialProperty_NPRLineAlphaFalloff))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Line Alpha Falloff Overrides",
                       &K3MaterialInstance::OnLineAlphaFalloff);
    if (variant.mOptionalPropertyTypes.IsSet(0))
        MatInstRegisterSwitch(this, data, material, agent, "Material - Toon Shades", &K3MaterialInstance::OnToonShades);
    // A legacy runtime name takes precedence and is watched on the agent directly. Only without
    // one does the blend mode follow the same rule as the other switches, so the handler is
    // registered once in either case.
    if (!data->mLegacyBlendModeRuntimeProperty.IsEmpty())
        agent->AddKeyCallback(data->mLegacyBlendModeRuntimeProperty,
                              MakeMethodCallback(this, this, &K3MaterialInstance::OnBlendMode));
    else
        MatInstRegisterSwitch(this, data, material, agent, "Material - Blend Mode", &K3MaterialInstance::OnBlendMode);
}

void K3MaterialInstance::RegisterParameters(PropertySet* material, PropertySet* agent) {
    const K3MaterialCompiledData& variant = *GetCompiledData();
    for (int32_t i = 0; i < variant.mParameters.GetSize(); ++i) {
        const K3MaterialParameter& p = variant.mParameters[i];
        // An offset below zero means that the buffer does not take this parameter. One with no
        // place in the pre-shader inputs or in any of the four buffers needs no callback.
        const bool anyOffset = p.mPreShaderScalarOffset >= 0 || p.mScalarOffset[0] >= 0 || p.mScalarOffset[1] >= 0 ||
                               p.mScalarOffset[2] >= 0 || p.mScalarOffset[3] >= 0;
        if (!anyOffset || p.mName.IsEmpty())
            continue;
        // Fresh copies in each pass, because ResolveNestedMaterial may redirect both to a nested
        // material. Sharing them across passes would make the next parameter start from the wrong
        // set.
        K3MaterialData* data = mpMaterialData;
        PropertySet* set = material;
        if (!ResolveNestedMaterial(data, set, p.mNestedMaterialIndex, mVariant))
            continue;
        PropertySet::KeyInfo* info = nullptr;
        set->FindKeyInfo(p.mName, &info, nullptr, PropertySet::eFindSearchParents);
        // The type index is settled now from the value found in the set or its parents, and is -1
        // when the key is not there. The callback is registered in both cases.
        const int32_t valueType = info != nullptr ? MaterialSystemTables::GetValueTypeIndex(info->mValue.GetType()) : -1;
        MatInstRegisterByRule(data, set, agent, p.mName, MaterialParameterFunction::Create(this, int16_t(i), int16_t(valueType)));
    }
}

void K3MaterialInstance::RegisterTextures(PropertySet* material, PropertySet* agent) {
    const K3MaterialCompiledData& variant = *GetCompiledData();
    for (int32_t i = 0; i < variant.mTextures.GetSize(); ++i) {
        const K3MaterialTexture& t = variant.mTextures[i];
        const int32_t s = t.mTextureIndex;
        if (s < 0 || s >= kTextureSlotCount)
            continue;
        mTextures[s].mTextureTypes = t.mTextureTypes.mWords[0];
        // The first texture in variant order that has type 0 becomes the main one; later ones
        // don't replace it. Reset has put the field back to -1 beforehand.
        if (t.mTextureTypes.IsSet(0) && mMainTextureSlot < 0)
            mMainTextureSlot = s;
        // Texture slots take mask bits 83 to 98, which straddle two words: slot 0 is word 2, bit
        // 19, while slot 13 gives 96 and so is word 3, bit 0. The bit is set even for a texture
        // without a name, which gets no callback.
        const int32_t bit = 83 + s;
        mParameterMask[bit / 32] |= 1u << (bit % 32);
        if (t.mName.IsEmpty())
            continue;
        K3MaterialData* data = mpMaterialData;
        PropertySet* set = material;
        if (!ResolveNestedMaterial(data, set, t.mNestedMaterialIndex, mVariant))
            continue;
        if (const auto* handle = set->GetKeyValue<Handle<K3Texture>>(t.mName, true))
            mTextures[s].mhMaterialTexture = *handle;
        // The callback carries the index into the variant's texture list, not the slot number `s`;
        // the two can differ.
        MatInstRegisterByRule(data, set, agent, t.mName, MaterialTextureFunction::Create(this, uint32_t(i)));
    }
}

void K3MaterialInstance::RegisterTransforms(PropertySet* material, PropertySet* agent) {
    const K3MaterialCompiledData& variant = *GetCompiledData();
    const int32_t count = variant.mTransforms.GetSize();
    // The argument is the growth: a capacity of 2 and a count of 5 pass 3. Capacity kept from an
    // earlier set-up is reused.
    if (mTransforms.GetCapacity() < count)
        mTransforms.Resize(count - mTransforms.GetCapacity());
    for (int32_t t = 0; t < count; ++t) {
        // Added before the nested material is looked up, so that element `t` matches transform `t`
        // of the variant even when the lookup fails and the transform gets no callbacks.
        mTransforms.AddElement();
        const K3MaterialTransform2D& transform = variant.mTransforms[t];
        K3MaterialData* data = mpMaterialData;
        PropertySet* set = material;
        if (!ResolveNestedMaterial(data, set, transform.mNestedMaterialIndex, mVariant))
            continue;
        for (int32_t c = 0; c < MaterialSystemTables::kTransformParamCount; ++c) {
            // The watched key is the transform's prefix, a space and the label from the parameter
            // table. The callback gets the column `c` and the transform `t`, which together name
            // one float in mTransforms.
            const Symbol key =
                transform.mParameterPrefix.Concatenated(" ").Concatenated(MaterialSystemTables::GetTransformParam(c)->mpLabel);
            MatInstRegisterByRule(data, set, agent, key, MaterialTransform2DFunction::Create(this, int16_t(c), int16_t(t)));
        }
    }
}

void K3MaterialInstance::RecomputeLightModelMask() {
    const K3MaterialLightModelRow* row = MaterialSystemTables::GetLightModel(mLightModel);
    if (row == nullptr)
        return;  // a material without a light model keeps the mask it has
    // The mask is the complement of the row's feature word, with bit 1 also cleared while rim
    // light is off. A feature word of 5 gives 0xFFFFFFFA, or 0xFFFFFFF8 without rim light. SetUp
    // calls this with the flag still clear, so the result depends on a later change of that flag.
    mLightModelMask = ~row->mFeatureWord;
    if ((mFlags & eRimLight) == 0)
        mLightModelMask &= ~2u;
}

void K3MaterialInstance::FireMaterialCallbacks() {
    PropertySet* material = mhSetUpMaterial.GetObject();
    if (material == nullptr || mpMaterialData == nullptr)
        return;
    // The order is material, nested materials, agent. Where two of them write the same field the
    // later one stays, so the agent's values win.
    material->FireAllKeyCallbacks(this);
    std::vector<PropertySet*> nested;
    MatInstCollectNestedSets(mpMaterialData, mVariant, nested);
    for (PropertySet* set : nested)
        set->FireAllKeyCallbacks(this);
    // The agent's own keys too (its overrides under runtime names, the per-object keys): they
    // are only watched for changes otherwise, and values the agent already holds would never
    // reach the instance.
    if (PropertySet* agent = mhAgentSet.GetObject())
        agent->FireAllKeyCallbacks(this);
}

void K3MaterialInstance::ClearKeyTextures() {
    for (TextureSlot& slot : mTextures)
        slot.mhKeyTexture.Clear();
}

void K3MaterialInstance::SetAlphaBlend(bool alpha) {
    // An unchanged value must not raise eBlendModeChanged, as SetUp comes through here even when
    // nothing else has to be done.
    if (((mFlags & eAlphaVariant) != 0) == alpha)
        return;
    SetFlag(eAlphaVariant, alpha);
    mFlags |= eBlendModeChanged;
}

int32_t K3MaterialInstance::CountResolved(const K3Texture* texture) const {
    int32_t count = 0;
    // A null argument would count the empty slots, so callers pass a real texture.
    for (const TextureSlot& slot : mTextures)
        count += slot.mpResolved == texture ? 1 : 0;
    return count;
}

void K3MaterialInstance::DropResolved(int32_t slot) {
    K3Texture* texture = mTextures[slot].mpResolved;
    if (texture == nullptr)
        return;
    // Cleared before counting, so the count covers the other slots alone. If slots 2 and 5 share a
    // texture, dropping slot 2 leaves a count of 1 and keeps the callback; dropping slot 5 then
    // gives 0 and removes it.
    mTextures[slot].mpResolved = nullptr;
    if (CountResolved(texture) == 0)
        texture->RemoveDeletionCallback(&MatInstTextureDestroyed, this);
}

void K3MaterialInstance::OnTextureDestroyed(K3Texture* texture) {
    // One callback serves every slot that uses the texture, so all of them are searched. Nothing
    // is unregistered here, since the texture itself is going away.
    for (TextureSlot& slot : mTextures)
        if (slot.mpResolved == texture)
            slot.mpResolved = nullptr;
    mFlags |= eTexturesChanged;
}

void K3MaterialInstance::ApplyTextureOverrides(const K3MaterialTextureOverrides& overrides) {
    for (int32_t s = 0; s < kTextureSlotCount; ++s) {
        TextureSlot& slot = mTextures[s];
        // Starts empty for each slot, so an override that is no longer in either map is withdrawn
        // by the comparison at the end.
        Handle<K3Texture> candidate;
        if (overrides.mpByName != nullptr && !overrides.mpByName->empty() && slot.mhMaterialTexture.GetObject() != nullptr) {
            auto found = overrides.mpByName->find(slot.mhMaterialTexture.GetObjectName());
            if (found != overrides.mpByName->end())
                candidate = found->second;
        }
        // Runs after the name lookup and overwrites its result, so a type override beats a name
        // override. Among types the lowest one present in the map wins: a slot with type bits 0xA
        // tries type 1, then type 3.
        if (overrides.mpByType != nullptr && !overrides.mpByType->empty())
            for (int c = 0; c <= 12; ++c) {
                if ((slot.mTextureTypes & (1u << c)) == 0)
                    continue;
                auto found = overrides.mpByType->find(c);
                if (found != overrides.mpByType->end()) {
                    candidate = found->second;
                    break;
                }
            }
        // Only a real change drops the cached texture and raises the flag, which keeps repeated
        // calls with the same overrides cheap.
        if (candidate != slot.mhOverrideTexture) {
            DropResolved(s);
            slot.mhOverrideTexture = candidate;
            mFlags |= eTexturesChanged;
        }
    }
}

K3Texture* K3MaterialInstance::ResolveTexture(int32_t s, RenderFrame* frame) {
    if (s < 0 || s >= kTextureSlotCount)
        return nullptr;
    TextureSlot& slot = mTextures[s];
    // The cached pointer is returned without looking at the handles again, so code that changes
    // what a slot should show has to drop it first. A failed lookup is not cached and is tried
    // again on the next call.
    if (slot.mpResolved != nullptr)
        return slot.mpResolved;
    K3Texture* found = nullptr;
    if (slot.mToonShades > 0) {
        // The ramp of that many shades, made once and built on the render thread.
        found = DefaultRenderResources::GetToonTexture(frame, slot.mToonShades);
    } else {
        // Priority runs from override to key to material. A handle whose texture is missing or
        // still empty is passed over, so the next source shows through in the meantime.
        for (const Handle<K3Texture>* handle : {&slot.mhOverrideTexture, &slot.mhKeyTexture, &slot.mhMaterialTexture}) {
            K3Texture* texture = handle->GetHandleObjectInfo() != nullptr ? handle->GetObject() : nullptr;
            if (texture != nullptr && !texture->IsEmpty()) {
                found = texture;
                break;
            }
        }
    }
    if (found == nullptr)
        return nullptr;
    // Counted before the slot is filled: zero means that no slot uses this texture yet, and so the
    // callback is added once however many slots come to share it. DropResolved relies on that.
    if (CountResolved(found) == 0)
        found->AddDeletionCallback(&MatInstTextureDestroyed, this);
    slot.mpResolved = found;
    return found;
}

bool K3MaterialInstance::EnsureRenderTexture() {
    // Later calls return at once, so the owner is marked dirty only when the texture is first
    // made.
    if (mpRenderTexture != nullptr)
        return true;
    mpRenderTexture = new RenderTexture(mpOwner != nullptr ? mpOwner->mpScene : nullptr);
    if (mpRenderTexture == nullptr)
        return false;
    SetOwnerDirty(0x4);
    return true;
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialInstance>::Get() {
    // The description gets a lifecycle table but no member list, as does the one for the transform
    // instance below.
    return MetaBuildDescription<K3MaterialInstance>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<K3MaterialInstance>::kTable;
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialTransformInstance>::Get() {
    return MetaBuildDescription<K3MaterialTransformInstance>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<K3MaterialTransformInstance>::kTable;
    });
}

bool K3MaterialInstance::BindLightEnvGroup(K3EffectParameterGroup& group, K3LightEnvGroupInstance& lights,
                                           int32_t level) {
    constexpr int32_t kForwardData = 18;        // BufferLightEnvForwardData
    constexpr int32_t kForwardVertexData = 19;  // BufferLightEnvForwardVertexData
    constexpr int32_t kMedium2Data = 17;        // BufferLightEnvData_Medium2
    // Must come before the binding, which reads the buffer pointer this call may have just
    // created.
    lights.EnsureBuffer(level);
    // The ids the level does not read let go of the buffer a level before gave them.
    UnbindLightEnvGroup(group);
    // Both ids share one buffer at different offsets. If the first has no slot in the group, the
    // second is not attempted and the result is false.
    if (level == 3)
        return group.SetBuffer(kForwardData, lights.mpBuffer, 0) &&
               group.SetBuffer(kForwardVertexData, lights.mpBuffer, K3LightEnvGroupInstance::kLowVertexOffset);
    return group.SetBuffer(kMedium2Data, lights.mpBuffer, 0);
}

void K3MaterialInstance::UnbindLightEnvGroup(K3EffectParameterGroup& group) {
    for (int32_t id : {17, 18, 19})  // BufferLightEnvData_Medium2, the forward blocks
        group.SetBuffer(id, nullptr, 0);
}

int32_t K3MaterialInstance::GetLineVerticesPerTriangle(const K3MaterialInstance& material) {
    const bool generates = material.mPasses.IsSet(kLineGenerationPassType);
    // Without the line-generation pass the flags count as zero, which leads to 18. With it,
    // creases and smooth (0x500) give 36, smooth alone (0x400) gives 12, and creases alone (0x100)
    // gives 18.
    const uint32_t flags = generates ? material.mFlags : 0u;
    const bool sharp = (flags & (eGenerateCreases | eGenerateBoundaries | eGenerateJagged)) != 0;
    const bool smooth = (flags & eGenerateSmooth) != 0;
    if (sharp && smooth)
        return 36;
    return smooth ? 12 : 18;
}


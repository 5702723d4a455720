// Material instance key callbacks, parameter and texture writes, and the per-frame update that
// turns them into uploads and effect parameters.
#include <cmath>
#include <cstring>

#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector4.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderObjectInterface.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialInstance.h"
#include "render/material/K3MaterialInstanceCallbacks.h"
#include "render/material/K3MaterialPreShader.h"
#include "render/material/MaterialSystemTables.h"
#include "render/overlay/BlendMode.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "render/texture/RenderTexture.h"

namespace {

// Turns a power of ten into a power of two: 10^x equals 2^(x * 3.321928). A value of 2 becomes
// 6.643856, and 2^6.643856 is about 100.
constexpr float MatInstkLog2Of10 = 3.321928f;

// Differs, with NaN never counting as a change.
bool MatInstChanged(float stored, float value) { return stored < value || stored > value; }

// Writes `n` values at `at` when any differs; true when written.
bool MatInstWriteIfChanged(float* at, const float* values, int32_t n) {
    // One differing component is enough to copy the whole group, so the stored values stay
    // consistent with each other.
    bool changed = false;
    for (int32_t i = 0; i < n; ++i)
        changed = changed || MatInstChanged(at[i], values[i]);
    if (changed)
        std::memcpy(at, values, size_t(n) * sizeof(float));
    return changed;
}

// The key value as up to four floats (bool as 0 or 1).
bool MatInstValueAsFloats(const void* argument, int32_t valueType, float out[4]) {
    // Cleared first so that components beyond the key's width read as 0 and never as stack
    // contents.
    std::memset(out, 0, 4 * sizeof(float));
    switch (valueType) {
        case 0: out[0] = *static_cast<const bool*>(argument) ? 1.0f : 0.0f; return true;
        case 1: std::memcpy(out, argument, sizeof(float)); return true;
        case 2: std::memcpy(out, argument, 2 * sizeof(float)); return true;
        case 3: std::memcpy(out, argument, 3 * sizeof(float)); return true;
        case 4: case 5: std::memcpy(out, argument, 4 * sizeof(float)); return true;
        // Also reached for -1, the "no type" index, so the caller drops the value.
        default: return false;
    }
}

// pow(value, 2.2): colours are set every frame and mostly to the values they had, so this
// thread's recent answers are kept (exactly the same floats, a slot per hash of the value).
float MatInstGammaToLinear(float value) {
    struct Slot {
        uint32_t mBits = 0;
        bool mbSet = false;
        float mResult = 0.0f;
    };
    // Per thread, so lookups need no lock. Two values that hash to one slot simply replace each
    // other, which costs a new pow call but never gives a wrong answer.
    thread_local Slot tSlots[64];
    uint32_t bits;
    // The bit pattern is the key, so the match is exact and works even for NaN, which would not
    // compare equal to itself as a float.
    std::memcpy(&bits, &value, sizeof(bits));
    // Shifting a 32-bit product right by 26 leaves 0 to 63, exactly the slot range. Changing the
    // table size means changing the shift too.
    Slot& slot = tSlots[(bits * 0x9E3779B1u) >> 26];  // the top six bits of a multiplicative hash
    if (!slot.mbSet || slot.mBits != bits) {
        slot.mBits = bits;
        slot.mbSet = true;
        slot.mResult = std::pow(value, 2.2f);
    }
    return slot.mResult;
}

// The 2D texture-coordinate transform of an instance's thirteen values in their stored order
// (MaterialSystemTables::ReorderTransformParams: move, scale and its origin, shear and its
// origin, then the rotation's two origins before its angle), read in place: scale, then shear,
// then rotation, each about its origin, then the move. Out: the 2x2 part by columns, then the
// offset.
void MatInstBuildTexCoordTransform(const float v[13], float out[6]) {
    // The angle is in radians. Sine and cosine are taken once and shared by the three evaluations
    // below.
    const float c = std::cos(v[12]), s = std::sin(v[12]);
    // Runs the full chain on one point. Both shear lines read the scaled x and y, so neither sees
    // the other's result, and the rotation's origin is added back together with the move.
    auto apply = [v, c, s](float x, float y, float* px, float* py) {
        x = (x - v[4]) * v[2] + v[4];
        y = (y - v[5]) * v[3] + v[5];
        const float sx = x + v[6] * (y - v[9]);
        const float sy = y + v[7] * (x - v[8]);
        const float rx = sx - v[10], ry = sy - v[11];
        *px = c * rx - s * ry + v[10] + v[0];
        *py = s * rx + c * ry + v[11] + v[1];
    };
    float ox, oy, ux, uy, wx, wy;
    // The chain is affine, so three points describe it fully: the image of (0,0) is the offset,
    // and the images of the unit vectors minus that offset are the columns. With x scale 2 about
    // 0.5 and nothing else, x=0 maps to -0.5 and x=1 to 1.5, giving out[0] = 2 and out[4] = -0.5.
    apply(0.0f, 0.0f, &ox, &oy);
    apply(1.0f, 0.0f, &ux, &uy);
    apply(0.0f, 1.0f, &wx, &wy);
    out[0] = ux - ox;
    out[1] = uy - oy;
    out[2] = wx - ox;
    out[3] = wy - oy;
    out[4] = ox;
    out[5] = oy;
}

// A slot that names a texture which is not there yet (still loading, or empty).
bool MatInstSlotWaits(const K3MaterialInstance::TextureSlot& slot) {
    // A slot with a toon shade count is not held back by its texture handles.
    if (slot.mToonShades > 0)
        return false;
    // Called after ResolveTexture returned null, so a handle that names something here means the
    // texture may still arrive.
    for (const Handle<K3Texture>* handle : {&slot.mhOverrideTexture, &slot.mhKeyTexture, &slot.mhMaterialTexture})
        if (handle->GetHandleObjectInfo() != nullptr)
            return true;
    return false;
}

}  // namespace

// ---- Callback objects ------------------------------------------------------------------------

bool MaterialParameterFunction::Equals(const FunctionBase& other) const {
    // The cast gives null for another callback class, which makes the two unequal before any field
    // is read.
    const auto* same = dynamic_cast<const MaterialParameterFunction*>(&other);
    return same != nullptr && same->mpInstance == mpInstance && same->mParameterIndex == mParameterIndex &&
           same->mValueType == mValueType;
}

MetaClassDescription* MaterialParameterFunction::GetArgumentMetaClassDescription() const {
    return MaterialSystemTables::GetValueType(mValueType);
}

void MaterialParameterFunction::Call(void* argument, MetaClassDescription* type) {
    if (argument == nullptr || mpInstance == nullptr)
        return;
    // The key's type may have changed since registration; read it as what it holds now.
    const int32_t valueType = type != nullptr ? MaterialSystemTables::GetValueTypeIndex(type) : mValueType;
    // Always four floats, because SetParameter reads as many as the parameter's own type needs,
    // not the key's. A single float key of 0.5 sent to a three-component parameter therefore
    // arrives as (0.5, 0, 0).
    float values[4];
    if (MatInstValueAsFloats(argument, valueType, values))
        mpInstance->SetParameter(mParameterIndex, values);
}

bool MaterialTextureFunction::Equals(const FunctionBase& other) const {
    const auto* same = dynamic_cast<const MaterialTextureFunction*>(&other);
    return same != nullptr && same->mpInstance == mpInstance && same->mTextureIndex == mTextureIndex;
}

MetaClassDescription* MaterialTextureFunction::GetArgumentMetaClassDescription() const {
    return GetTypeDescription<Handle<K3Texture>>();
}

void MaterialTextureFunction::Call(void* argument, MetaClassDescription* type) {
    if (argument == nullptr || mpInstance == nullptr)
        return;
    // A missing type is taken as the registered one; a different type is refused because the cast
    // below would misread the argument.
    if (type != nullptr && type != GetTypeDescription<Handle<K3Texture>>())
        return;
    mpInstance->SetTexture(int32_t(mTextureIndex), *static_cast<const Handle<K3Texture>*>(argument));
}

bool MaterialTransform2DFunction::Equals(const FunctionBase& other) const {
    const auto* same = dynamic_cast<const MaterialTransform2DFunction*>(&other);
    return same != nullptr && same->mpInstance == mpInstance && same->mComponent == mComponent &&
           same->mTransformIndex == mTransformIndex;
}

MetaClassDescription* MaterialTransform2DFunction::GetArgumentMetaClassDescription() const {
    return GetTypeDescription<float>();
}

void MaterialTransform2DFunction::Call(void* argument, MetaClassDescription* type) {
    if (argument == nullptr || mpInstance == nullptr || (type != nullptr && type != GetTypeDescription<float>()))
        return;
    // The limit of 13 must stay equal to the number of values MatInstBuildTexCoordTransform reads.
    if (mTransformIndex < 0 || mTransformIndex >= mpInstance->mTransforms.GetSize() || mComponent < 0 ||
        mComponent >= 13)
        return;
    // Written straight into the stored values. The matrix depends on all thirteen, so it is
    // rebuilt once in UpdateTransforms however many components changed.
    float& stored = mpInstance->mTransforms[mTransformIndex].mValues[mComponent];
    const float value = *static_cast<const float*>(argument);
    // The NaN test covers what MatInstChanged cannot see: a number can replace a stored NaN and
    // the reverse, while NaN over NaN counts as no change.
    if (MatInstChanged(stored, value) || (std::isnan(value) != std::isnan(stored))) {
        stored = value;
        mpInstance->mFlags |= K3MaterialInstance::eTransformsChanged;
    }
}

// ---- Switch keys -------------------------------------------------------------------------------

void K3MaterialInstance::OnMaterialOverride(Handle<PropertySet> material) {
    // An empty override handle falls back to the base material, which is how an override is
    // removed.
    Handle<PropertySet> chosen = mhBaseMaterial;
    if (material.GetHandleObjectInfo() != nullptr) {
        // Without a hook every override is accepted. A refused one returns early and leaves the
        // current material in place, without falling back to the base.
        const bool accepted = mOwnerHooks.mpAcceptsMaterialOverride == nullptr ||
                              mOwnerHooks.mpAcceptsMaterialOverride(mpOwner, this, material);
        if (!accepted)
            return;
        chosen = material;
    }
    // Keys can repeat the same value, so the owner is marked dirty only on a real switch.
    if (chosen == mhCurrentMaterial)
        return;
    mhCurrentMaterial = chosen;
    SetOwnerDirty(0x120);
}

void K3MaterialInstance::OnLightEnvGroup(EnumK3LightEnvGroup group) {
    if (group.mVal == mLightEnvGroup)
        return;
    mLightEnvGroup = group.mVal;
    // The new group is stored first, so the owner's hook already sees it if it reads this
    // instance.
    if (mOwnerHooks.mpInvalidateLighting != nullptr)
        mOwnerHooks.mpInvalidateLighting(mpOwner);
}

void K3MaterialInstance::OnRenderScene(Symbol name) {
    // The render texture is created on demand. An empty name does not create one, but it is passed
    // on when one already exists, so that a name can be cleared again.
    if ((mpRenderTexture != nullptr || !name.IsEmpty()) && EnsureRenderTexture())
        mpRenderTexture->SetSceneName(name);
}

void K3MaterialInstance::OnRenderCamera(Symbol name) {
    if ((mpRenderTexture != nullptr || !name.IsEmpty()) && EnsureRenderTexture())
        mpRenderTexture->SetCameraName(name);
}

void K3MaterialInstance::OnRenderResolution(EnumRenderTextureResolution resolution) {
    // The default resolution alone is no reason to create a render texture.
    if ((mpRenderTexture != nullptr || resolution.mVal != EnumRenderTextureResolution::eDefault) &&
        EnsureRenderTexture())
        mpRenderTexture->SetResolution(resolution.mVal);
}

void K3MaterialInstance::OnRenderClearColor(Color color) {
    // Opaque black plays the part of the default here: it creates nothing, but still reaches an
    // existing render texture.
    if ((mpRenderTexture != nullptr || !(color == Color(0.0f, 0.0f, 0.0f, 1.0f))) && EnsureRenderTexture())
        mpRenderTexture->SetClearColor(color);
}

void K3MaterialInstance::OnLightGroupKey(Symbol key) {
    if (key == mLightGroupKey)
        return;
    mLightGroupKey = key;
    SetOwnerDirty(0x40);
}

void K3MaterialInstance::OnDoubleSided(bool value) {
    // Compares the flag as a bool, so a repeated key does not mark the owner dirty.
    if (((mFlags & eDoubleSided) != 0) == value)
        return;
    SetFlag(eDoubleSided, value);
    SetOwnerDirty(0x10);
}

void K3MaterialInstance::OnRimLight(bool value) {
    if (((mFlags & eRimLight) != 0) == value)
        return;
    SetFlag(eRimLight, value);
    // The light model mask is recomputed only after the flag is set, so that it can take the new
    // value into account.
    RecomputeLightModelMask();
}

void K3MaterialInstance::OnShadowCast(bool value) {
    if (((mFlags & eCastsShadows) != 0) == value)
        return;
    SetFlag(eCastsShadows, value);
    SetOwnerDirty(0x20);
}

// Receiving shadows and visibility only set their flag; unlike shadow casting they do not mark the
// owner dirty.
void K3MaterialInstance::OnShadowReceive(bool value) { SetFlag(eReceivesShadows, value); }
void K3MaterialInstance::OnVisible(bool value) { SetFlag(eVisible, value); }

void K3MaterialInstance::OnOutlineColor(Color color) {
    if (color == mOutlineColor)
        return;
    mOutlineColor = color;
    // Only noted here. Update writes the colour to the outline parameter and clears the flag.
    mFlags |= eOutlineColorChanged;
}

// These four switches are keyed as floats: 0 turns the feature off and any other value turns it
// on.
void K3MaterialInstance::OnGenerateCreases(float value) { SetFlag(eGenerateCreases, value != 0.0f); }
void K3MaterialInstance::OnGenerateBoundaries(float value) { SetFlag(eGenerateBoundaries, value != 0.0f); }
void K3MaterialInstance::OnGenerateSmooth(float value) { SetFlag(eGenerateSmooth, value != 0.0f); }
void K3MaterialInstance::OnGenerateJagged(float value) { SetFlag(eGenerateJagged, value != 0.0f); }

namespace {
// Squared to avoid the root: the callers' limit of 1e-8 corresponds to a distance of 1e-4.
float MatInstDistanceSquared(const Vector3& a, const Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
}  // namespace

void K3MaterialInstance::OnLineFalloff(Vector3 value) {
    // Measured against the stored value, not the last key, so a slow drift still registers once it
    // has added up to the limit.
    if (MatInstDistanceSquared(value, mLineFalloff) < 1e-8f)
        return;
    mLineFalloff = value;
    mFlags |= eLineFalloffChanged;
}

void K3MaterialInstance::OnLineAlphaFalloff(Vector3 value) {
    if (MatInstDistanceSquared(value, mLineAlphaFalloff) < 1e-8f)
        return;
    mLineAlphaFalloff = value;
    mFlags |= eLineAlphaFalloffChanged;
}

void K3MaterialInstance::OnToonShades(int value) {
    const K3MaterialCompiledData* variant = GetCompiledData();
    // A variant without a toon texture has no slot to hold the count, so the value is dropped.
    if (variant == nullptr || variant->mToonTextureIndex < 0)
        return;
    // Two steps: the variant's texture entry first, then the instance slot that entry uses. The
    // slot still needs its own range check before it indexes mTextures.
    const int32_t slot = variant->mTextures[variant->mToonTextureIndex].mTextureIndex;
    if (slot < 0 || slot >= kTextureSlotCount)
        return;
    // Done before the slot's inputs change, in the same order as in SetTexture.
    DropResolved(slot);
    mTextures[slot].mToonShades = value;
    const int32_t cutoff = variant->GetParameterIndexByType(eMaterialProperty_ToonGradientCutoff);
    // The test for a positive count also keeps the division below away from zero.
    if (cutoff >= 0 && value > 0) {
        // One band's width plus 1/256: four shades give 0.25 + 0.00390625 = 0.25390625.
        const float level = 1.0f / float(value) + 0.00390625f;
        SetParameter(cutoff, &level);
    }
    mFlags |= eTexturesChanged;
}

void K3MaterialInstance::OnBlendMode(BlendMode mode) {
    if (mode.mVal == mRequestedBlendMode)
        return;
    mRequestedBlendMode = mode.mVal;
    // The request is resolved later in UpdateBlendMode, so several changes before an update cost
    // one evaluation.
    mFlags |= eBlendModeChanged;
}

// ---- Writes ------------------------------------------------------------------------------------

void K3MaterialInstance::SetParameter(int32_t index, const float* value) {
    // The index is only meaningful for the current compiled variant, so it is checked against that
    // variant's parameter list on each write.
    const K3MaterialCompiledData* variant = GetCompiledData();
    if (variant == nullptr || value == nullptr || index < 0 || index >= variant->mParameters.GetSize())
        return;
    const K3MaterialParameter& p = variant->mParameters[index];
    // Must not exceed 4, the size of the working copy below. A type without scalars has nothing to
    // write.
    const int32_t n = K3MaterialValueTypeScalars(p.mValueType);
    if (n == 0)
        return;
    // A copy, because the conversions below must not alter the caller's value.
    float values[4];
    std::memcpy(values, value, size_t(n) * sizeof(float));
    if (p.mPropertyType == eMaterialProperty_SpecularPower)
        for (int32_t i = 0; i < n; ++i)
            values[i] *= MatInstkLog2Of10;
    // A negative colour channel is black: its power would be NaN, which no later value replaces.
    if ((p.mFlags & 1u) != 0)
        for (int32_t i = 0; i < n && i < 3; ++i)
            values[i] = values[i] > 0.0f ? MatInstGammaToLinear(values[i]) : 0.0f;
    // Looks at the value after the conversions above, so a glow intensity at or below 1e-6 counts
    // as off.
    if (p.mPropertyType == eMaterialProperty_GlowIntensity)
        SetFlag(eGlows, values[0] > 1e-6f);
    // A parameter can live in several of the four buffers, each with its own offset; a negative
    // offset means it is not in that one. The end of the range is checked too, since a partly
    // fitting value would run past the buffer.
    for (int32_t j = 0; j < 4; ++j) {
        const int32_t offset = p.mScalarOffset[j];
        if (offset < 0 || mBuffers[j].mpData == nullptr || uint32_t(offset + n) > mBuffers[j].mScalarCount)
            continue;
        // Unchanged values do not raise the flag, which lets callers write every frame without
        // causing an upload.
        if (MatInstWriteIfChanged(mBuffers[j].mpData + offset, values, n))
            mFlags |= eBuffersChanged;
    }
    const int32_t pre = p.mPreShaderScalarOffset;
    // The same value may also feed the pre-shaders. Raising the input flag makes the next Update
    // run them again, and their results then need an upload as well.
    if (pre >= 0 && mPreShaderBuffer.mpData != nullptr && uint32_t(pre + n) <= mPreShaderBuffer.mScalarCount) {
        if (MatInstWriteIfChanged(mPreShaderBuffer.mpData + pre, values, n))
            mFlags |= ePreShaderInputsChanged | eBuffersChanged;
    }
}

void K3MaterialInstance::SetTexture(int32_t index, const Handle<K3Texture>& handle) {
    const K3MaterialCompiledData* variant = GetCompiledData();
    if (variant == nullptr || index < 0 || index >= variant->mTextures.GetSize())
        return;
    const K3MaterialTexture& t = variant->mTextures[index];
    const int32_t s = t.mTextureIndex;
    // Setting the same handle again returns here, before the texture's parameters are zeroed.
    if (s < 0 || s >= kTextureSlotCount || handle == mTextures[s].mhKeyTexture)
        return;
    // For this property type the texture brings its own gradient cutoff, which is copied into the
    // matching parameter if the texture object can be had now.
    if (t.mPropertyType == 0) {
        const int32_t cutoff = variant->GetParameterIndexByType(eMaterialProperty_ToonGradientCutoff);
        K3Texture* texture = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
        if (texture != nullptr && cutoff >= 0)
            SetParameter(cutoff, &texture->mToonGradientCutoff);
    }
    // The texture's parameters are a contiguous run in the variant's shared list. The end test
    // inside the loop can break out, because later indices are only larger.
    for (uint32_t k = t.mFirstParamIndex; k < t.mFirstParamIndex + t.mParamCount; ++k) {
        if (k >= uint32_t(variant->mTextureParams.GetSize()))
            break;
        const K3MaterialTextureParam& param = variant->mTextureParams[int32_t(k)];
        const int32_t n = K3MaterialValueTypeScalars(param.mValueType);
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t offset = param.mScalarOffset[j];
            if (offset < 0 || mBuffers[j].mpData == nullptr || uint32_t(offset + n) > mBuffers[j].mScalarCount)
                continue;
            // Values that belonged to the previous texture are zeroed in each buffer that holds
            // them.
            std::memset(mBuffers[j].mpData + offset, 0, size_t(n) * sizeof(float));
            mFlags |= eBuffersChanged;
        }
    }
    // Must come before the new handle is stored, while the slot still describes the old texture.
    DropResolved(s);
    mTextures[s].mhKeyTexture = handle;
    mFlags |= eTexturesChanged;
}

// ---- Per-frame update --------------------------------------------------------------------------

void K3MaterialInstance::UpdateBlendMode() {
    // -1 means nothing was requested, so the material's own mode applies.
    int32_t b = mRequestedBlendMode != -1 ? mRequestedBlendMode : mpMaterialData->mBlendMode;
    // The faded mode is taken only if its class is in the instance's set; otherwise the mode
    // chosen above stays.
    if ((mFlags & eAlphaVariant) != 0) {
        const int32_t a = GetFadedBlendMode(b);
        if (mBlendModes.IsSet(uint32_t(MaterialSystemTables::GetBlendModeClass(a))))
            b = a;
    }
    if (b != mEffectiveBlendMode) {
        // Compared before the effective mode is overwritten. A change of class adds bit 0x20 to
        // the owner's dirty bits; a change within one class sets 0x10 alone.
        const bool sameClass =
            MaterialSystemTables::GetBlendModeClass(b) == MaterialSystemTables::GetBlendModeClass(mEffectiveBlendMode);
        mEffectiveBlendMode = b;
        SetOwnerDirty(sameClass ? 0x10 : 0x30);
    }
    mFlags &= ~uint32_t(eBlendModeChanged);
}

void K3MaterialInstance::UpdateTransforms() {
    // Dereferenced without a test: Update has already returned when there is no variant.
    const K3MaterialCompiledData& variant = *GetCompiledData();
    // The instance's transforms and the variant's layouts are separate lists, so only indices
    // present in both are used.
    const int32_t count = variant.mTransforms.GetSize() < mTransforms.GetSize() ? variant.mTransforms.GetSize()
                                                                                : mTransforms.GetSize();
    for (int32_t t = 0; t < count; ++t) {
        const K3MaterialTransform2D& layout = variant.mTransforms[t];
        float rows[6];
        MatInstBuildTexCoordTransform(mTransforms[t].mValues, rows);
        // The six values are written as two pieces, four for the 2x2 part and two for the offset,
        // because a layout can place them at unrelated positions or leave one out.
        const float* matrix = rows;
        const float* offset = rows + 4;
        for (int32_t j = 0; j < 4; ++j) {
            ParameterBuffer& buffer = mBuffers[j];
            if (buffer.mpData == nullptr)
                continue;
            if (layout.mScalarOffset0[j] >= 0 && uint32_t(layout.mScalarOffset0[j] + 4) <= buffer.mScalarCount) {
                // Copied without comparing, unlike SetParameter: this function runs only when a
                // transform value has changed.
                std::memcpy(buffer.mpData + layout.mScalarOffset0[j], matrix, 4 * sizeof(float));
                mFlags |= eBuffersChanged;
            }
            if (layout.mScalarOffset1[j] >= 0 && uint32_t(layout.mScalarOffset1[j] + 2) <= buffer.mScalarCount) {
                std::memcpy(buffer.mpData + layout.mScalarOffset1[j], offset, 2 * sizeof(float));
                mFlags |= eBuffersChanged;
            }
        }
        float* pre = mPreShaderBuffer.mpData;
        const uint32_t preCount = mPreShaderBuffer.mScalarCount;
        const int32_t pre0 = layout.mPreShaderScalarOffset0, pre1 = layout.mPreShaderScalarOffset1;
        if (pre != nullptr && pre0 >= 0 && uint32_t(pre0 + 4) <= preCount) {
            std::memcpy(pre + layout.mPreShaderScalarOffset0, matrix, 4 * sizeof(float));
            // Raised here so that UpdatePreShaders, which Update calls afterwards, works from the
            // new matrix in the same frame.
            mFlags |= ePreShaderInputsChanged | eBuffersChanged;
        }
        if (pre != nullptr && pre1 >= 0 && uint32_t(pre1 + 2) <= preCount) {
            std::memcpy(pre + layout.mPreShaderScalarOffset1, offset, 2 * sizeof(float));
            mFlags |= ePreShaderInputsChanged | eBuffersChanged;
        }
    }
    mFlags &= ~uint32_t(eTransformsChanged);
}

void K3MaterialInstance::UpdatePreShaders(float materialTime) {
    const K3MaterialCompiledData& variant = *GetCompiledData();
    const auto* program = static_cast<const uint8_t*>(variant.mPreShaderBuffer.mpData);
    const uint32_t programSize = uint32_t(variant.mPreShaderBuffer.mDataSize);
    // One stack for the whole batch, cleared once: the programs run one after the other on it.
    PreShaderStack stack;
    // The instance's pre-shader buffer becomes the parameter array that the programs read.
    stack.Clear(mPreShaderBuffer.mpData, mPreShaderBuffer.mScalarCount);
    for (const K3MaterialPreShader& p : variant.mPreShaders) {
        // A program that fails leaves zeros here, and those are still written to its outputs.
        float result[4];
        K3MaterialUtil::EvaluatePreShader(result, stack, program, programSize, p.mPreShaderOffset, materialTime);
        const int32_t n = K3MaterialValueTypeScalars(p.mValueType);
        // Results go to the four upload buffers and not back into the pre-shader buffer, so no
        // program reads another's output as a parameter.
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t offset = p.mScalarParameterOffset[j];
            if (offset < 0 || n == 0 || mBuffers[j].mpData == nullptr || uint32_t(offset + n) > mBuffers[j].mScalarCount)
                continue;
            std::memcpy(mBuffers[j].mpData + offset, result, size_t(n) * sizeof(float));
        }
    }
    // The inputs are now consumed, and the upload flag is raised without comparing the results to
    // the old ones.
    mFlags = (mFlags | eBuffersChanged) & ~uint32_t(ePreShaderInputsChanged);
}

void K3MaterialInstance::UpdateTextures(RenderFrame* frame) {
    // One record for each texture parameter of the effect, counted from the texture base. Slots
    // without a texture leave their record as it was constructed.
    K3EffectTextureRecord records[kK3EffectParameterCount - kK3EffectTextureParameterBase];
    bool waiting = false;
    for (int32_t s = 0; s < kTextureSlotCount; ++s) {
        if (K3Texture* texture = ResolveTexture(s, frame)) {
            // Slot s is effect parameter 83 + s; subtracting the base turns that into an index
            // into this array.
            K3EffectTextureRecord& record = records[83 + s - kK3EffectTextureParameterBase];
            record.mKind = eK3Parameter_Texture;
            record.mSampler = 0;
            record.mpTexture = texture;
        } else {
            // A slot naming no texture at all does not count as waiting, or the flag would stay
            // raised forever.
            waiting = waiting || MatInstSlotWaits(mTextures[s]);
        }
    }
    if (mParameterGroup.mpBlock != nullptr)
        mParameterGroup.SetParameters(records);
    // A texture still loading is looked for again next frame, so that it reaches the draws
    // once it is there.
    if (!waiting)
        mFlags &= ~uint32_t(eTexturesChanged);
}

void K3MaterialInstance::UploadBuffers(RenderFrame* frame, K3EffectParameterBuffer* gpuBuffer) {
    if (frame != nullptr && gpuBuffer != nullptr)
        for (int32_t j = 0; j < 4; ++j) {
            const ParameterBuffer& buffer = mBuffers[j];
            if (buffer.mScalarCount == 0 || buffer.mpData == nullptr)
                continue;
            // Offsets and counts are kept in floats, so both are multiplied by 4 for bytes: a
            // scalar offset of 16 starts at byte 64. The whole buffer is sent, not just the
            // changed part.
            void* upload = frame->QueueBufferUpload(gpuBuffer, buffer.mScalarOffset * 4u, buffer.mScalarCount * 4u, 25 + j);
            // The queued memory is filled right away from the instance's copy; a null return skips
            // this buffer.
            if (upload != nullptr)
                std::memcpy(upload, buffer.mpData, buffer.mScalarCount * 4u);
        }
    mFlags &= ~uint32_t(eBuffersChanged);
}

void K3MaterialInstance::Update(RenderFrame* frame, K3EffectParameterBuffer* gpuBuffer,
                                const K3MaterialMeshValues& mesh, float materialTime) {
    // Without a compiled variant there is no layout to write to, so the flags stay raised for a
    // later call.
    const K3MaterialCompiledData* variant = GetCompiledData();
    if (variant == nullptr)
        return;
    const int32_t outline = variant->GetParameterIndexByType(eMaterialProperty_OutlineColor);
    if (outline >= 0) {
        // The mesh's colour wins over the instance's. While it does, a pending key colour keeps
        // its flag and is applied once the mesh stops overriding.
        if (mesh.mbOverrideToonOutlineColor) {
            // Passes the address of the first channel as a float array, which relies on the
            // colour's channels lying next to each other in memory.
            SetParameter(outline, &mesh.mToonOutlineColor.r);
        } else if ((mFlags & eOutlineColorChanged) != 0) {
            SetParameter(outline, &mOutlineColor.r);
            mFlags &= ~uint32_t(eOutlineColorChanged);
        }
    }
    // Written on every call from the mesh's values; SetParameter filters out repeats, so a steady
    // value causes no upload.
    const int32_t falloff = variant->GetParameterIndexByType(eMaterialProperty_NPRLineFalloff);
    if (falloff >= 0)
        SetParameter(falloff, &mesh.mLineFalloff.x);
    const int32_t alphaFalloff = variant->GetParameterIndexByType(eMaterialProperty_NPRLineAlphaFalloff);
    if (alphaFalloff >= 0)
        SetParameter(alphaFalloff, &mesh.mLineAlphaFalloff.x);
    // The order from here on matters: transforms feed the pre-shaders, and both write the buffers
    // that are uploaded further down. Uploading earlier would send last frame's values.
    if ((mFlags & eBlendModeChanged) != 0)
        UpdateBlendMode();
    if ((mFlags & eTransformsChanged) != 0)
        UpdateTransforms();
    if ((mFlags & ePreShaderInputsChanged) != 0)
        UpdatePreShaders(materialTime);
    // Besides the instance's own flag, bit 0x4 of the owner's dirty bits forces the textures to be
    // looked up again.
    if ((mFlags & eTexturesChanged) != 0 || (mpOwner != nullptr && (mpOwner->mRenderDirty & 0x4u) != 0))
        UpdateTextures(frame);
    // Comes after each step that can raise the flag, so one upload carries all of this frame's
    // changes.
    if ((mFlags & eBuffersChanged) != 0)
        UploadBuffers(frame, gpuBuffer);
    // An invisible instance still gets its values updated, but its parameter group is not marked
    // as used by the frame.
    if ((mFlags & eVisible) != 0 && frame != nullptr && mParameterGroup.mpBlock != nullptr)
        mParameterGroup.MarkUsed(frame);
}

// Animated texture values of a mesh: binding values to the mixers of their texture, removing
// a controller's contributions and publishing the mixed values to the agent's runtime
// properties (see RenderObject_Mesh.h).
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "resource/locations/ResourceAddress.h"

namespace meshtextureanimation {

// One set of hooks serves every mesh. The methods below take a reference to it on each call and
// test each pointer before they use it, so without an installed hook the matching step is skipped
// and no null pointer is called.
RenderObject_Mesh::TextureAnimationHooks gHooks;

// Slots 0 to 12 are the scalar channels, in the order of kTextureChannelNames. The texture and
// visibility mixers follow them, so a loop from 0 to kVisibleSlot reaches all the mixers of an
// element.
constexpr int32_t kTextureSlot = 13;
constexpr int32_t kVisibleSlot = 14;
constexpr float kHalfContribution = 0.5f;

// Answers the address of the mixer pointer, not the mixer, so that callers can create one or set
// it to null in place. The slot must lie in 0 to 14: anything but 13 and 14 indexes the scalar
// array without a check.
void** MixerSlot(RenderObject_Mesh::LegacyTextureAnimatedValues& element, int32_t slot) {
    if (slot == kTextureSlot)
        return &element.mpTextureMixer;
    if (slot == kVisibleSlot)
        return &element.mpVisibleMixer;
    return &element.mpScalarMixers[slot];
}

}  // namespace meshtextureanimation

// The index of a name is also the index of its mixer and of its value in an element. The names end
// up in the keys of the runtime properties, so a changed spelling publishes under another key.
const char* const RenderObject_Mesh::kTextureChannelNames[13] = {
    "Move U",         "Move V",         "Scale U",        "Scale V",        "Scale Origin U",
    "Scale Origin V", "Shear U",        "Shear V",        "Shear Origin U", "Shear Origin V",
    "Rotate Origin U", "Rotate Origin V", "Rotate"};

// Replaces the whole set. Mixers that exist already are from then on read, emptied and deleted
// through the new hooks.
void RenderObject_Mesh::SetTextureAnimationHooks(const TextureAnimationHooks& hooks) {
    meshtextureanimation::gHooks = hooks;
}

// The codes do not follow the order of the channels, hence the separate ranges. For example 20
// gives 3 (Scale V), 30 gives 4 (Scale Origin U), 24 gives 6 (Shear U), 29 gives 11 (Rotate Origin
// V) and 21 gives 12 (Rotate). A code outside them gives -1, which ApplyTextureAnimation refuses.
int32_t RenderObject_Mesh::TextureAnimationSlot(int32_t typeCode) {
    if (typeCode >= 17 && typeCode <= 20)
        return typeCode - 17;  // move and scale
    if (typeCode == 30 || typeCode == 31)
        return typeCode - 26;  // scale origins
    if (typeCode >= 24 && typeCode <= 29)
        return typeCode - 18;  // shears and rotation origins
    if (typeCode == 21)
        return 12;  // rotation
    if (typeCode == 22)
        return meshtextureanimation::kTextureSlot;
    if (typeCode == 23)
        return meshtextureanimation::kVisibleSlot;
    return -1;
}

// Answers true only when the value has reached a mixer. The element of the texture and the mixer
// of the slot are made on first use, so a mesh without texture animation carries neither.
bool RenderObject_Mesh::ApplyTextureAnimation(void* controller, int32_t typeCode, const Symbol& target, void* value) {
    const TextureAnimationHooks& hooks = meshtextureanimation::gHooks;
    const int32_t slot = TextureAnimationSlot(typeCode);
    if (slot < 0 || value == nullptr || hooks.mpMakeMixer == nullptr || hooks.mpAddValue == nullptr)
        return false;
    PrepareToDraw();
    LegacyTextureAnimatedValues* element = nullptr;
    for (LegacyTextureAnimatedValues& candidate : mLegacyTextureAnimatedValues)
        if (candidate.mTexture == target)
            element = &candidate;
    if (element == nullptr) {
        const K3MaterialTexture* texture = nullptr;
        // The first material that knows the name supplies the texture; the null test on `texture`
        // makes the loop pass over the rest.
        for (const auto& material : mMaterials)
            if (texture == nullptr && material->mpMaterialData != nullptr)
                texture = material->mpMaterialData->FindTextureByName(target, material->mVariant);
        if (texture == nullptr)
            return false;  // no material knows the name
        element = mLegacyTextureAnimatedValues.AddElement();
        if (element == nullptr)
            return false;
        element->mTexture = texture->mTextureName;
        element->mName = texture->mName;
    }
    void** mixer = meshtextureanimation::MixerSlot(*element, slot);
    // A mixer is made from the first value bound to its slot. Later values, from whatever
    // controller, join the same mixer, which is what lets them blend. If none can be made, an
    // element added above stays in the list.
    if (*mixer == nullptr)
        *mixer = hooks.mpMakeMixer(value);
    if (*mixer == nullptr)
        return false;
    hooks.mpAddValue(*mixer, controller, value);
    return true;
}

// Takes the controller out of every mixer but keeps the mixers, the elements and their stored
// values, so the last published state remains the base for what is mixed next.
void RenderObject_Mesh::RemovePlaybackController(void* controller) {
    const TextureAnimationHooks& hooks = meshtextureanimation::gHooks;
    if (hooks.mpRemoveController == nullptr)
        return;
    for (LegacyTextureAnimatedValues& element : mLegacyTextureAnimatedValues) {
        for (void* mixer : element.mpScalarMixers)
            if (mixer != nullptr)
                hooks.mpRemoveController(mixer, controller);
        for (void* mixer : {element.mpTextureMixer, element.mpVisibleMixer})
            if (mixer != nullptr)
                hooks.mpRemoveController(mixer, controller);
    }
}

void RenderObject_Mesh::PublishAnimatedTextureValues() {
    const TextureAnimationHooks& hooks = meshtextureanimation::gHooks;
    PropertySet* runtime = mpAgent != nullptr ? mpAgent->GetRuntimeProperties() : nullptr;
    if (runtime == nullptr)
        return;
    for (LegacyTextureAnimatedValues& element : mLegacyTextureAnimatedValues) {
        for (int32_t j = 0; j < 13; ++j) {
            if (element.mpScalarMixers[j] == nullptr || hooks.mpMixFloat == nullptr)
                continue;
            float value = 0.0f, contribution = 0.0f, additive = 0.0f;
            hooks.mpMixFloat(element.mpScalarMixers[j], &value, &contribution, &additive);
            float& stored = element.mValues[j];
            // The stored value moves towards the mixed one by its contribution, then the additive
            // part is added. With 1 stored, a value of 3, a contribution of 0.25 and an additive
            // part of 0.1 the result is 1 + 2 * 0.25 + 0.1 = 1.6, and the next call starts from
            // 1.6. With contribution and additive part both 0 the value stays as it is.
            stored = stored + (value - stored) * contribution + additive;
            runtime->SetKeyValue(element.mName.Concatenated(" - ").Concatenated(kTextureChannelNames[j]), stored);
        }
        if (element.mpTextureMixer != nullptr && hooks.mpMixString != nullptr) {
            String name;
            hooks.mpMixString(element.mpTextureMixer, &name);
            // Without a name nothing is set, and the texture property keeps what it held.
            if (!name.empty()) {
                Handle<K3Texture> texture;
                texture.SetObject(ResourceAddress(name), GetTypeDescription<K3Texture>());
                runtime->SetKeyValue(element.mName.Concatenated(" - Texture"), texture);
            }
        }
        if (element.mpVisibleMixer != nullptr && hooks.mpMixBool != nullptr) {
            bool visible = true;
            float contribution = 0.0f;
            hooks.mpMixBool(element.mpVisibleMixer, &visible, &contribution);
            // A flag cannot be blended, so it changes only from half a contribution up: at 0.4 the
            // earlier flag stays, at 0.5 the mixed one is taken. The flag is published in both
            // cases.
            if (contribution >= meshtextureanimation::kHalfContribution)
                element.mVisible = visible ? 1 : 0;
            runtime->SetKeyValue(element.mName.Concatenated(" - Visible"), element.mVisible != 0);
        }
    }
}

// Folds the animation into a transform of the form coordinate * scale + offset. The old offset
// must be scaled too: offset 0.5 with an animated scale of 2 and a move of 0.1 becomes 1.1.
// Several elements whose textures belong to the material add up in list order.
void RenderObject_Mesh::ApplyAnimatedTexCoordTransform(const K3MaterialInstance& material, float& scaleU, float& scaleV,
                                                       float& offsetU, float& offsetV) const {
    if (material.mpMaterialData == nullptr)
        return;
    for (const LegacyTextureAnimatedValues& element : mLegacyTextureAnimatedValues) {
        if (material.mpMaterialData->FindTextureByName(element.mTexture, material.mVariant) == nullptr)
            continue;
        // Channels 0-3: Move U, Move V, Scale U, Scale V; the texture scales about its origin
        // and then moves.
        offsetU = offsetU * element.mValues[2] + element.mValues[0];
        offsetV = offsetV * element.mValues[3] + element.mValues[1];
        scaleU *= element.mValues[2];
        scaleV *= element.mValues[3];
    }
}

// Deletes the mixers before the list is emptied, because the elements hold them as plain pointers.
// Each pointer becomes null even when there is no delete hook.
void RenderObject_Mesh::ReleaseTextureAnimation() {
    const TextureAnimationHooks& hooks = meshtextureanimation::gHooks;
    for (LegacyTextureAnimatedValues& element : mLegacyTextureAnimatedValues) {
        for (int32_t slot = 0; slot <= meshtextureanimation::kVisibleSlot; ++slot) {
            void** mixer = meshtextureanimation::MixerSlot(element, slot);
            if (*mixer != nullptr && hooks.mpDeleteMixer != nullptr)
                hooks.mpDeleteMixer(*mixer);
            *mixer = nullptr;
        }
    }
    mLegacyTextureAnimatedValues.SetSize(0);
}

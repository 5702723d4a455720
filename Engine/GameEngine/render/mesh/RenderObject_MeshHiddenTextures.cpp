// Textures hidden through their "- Visible" keys leave their materials out of the draw (see
// RenderObject_Mesh.h).
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/mesh/RenderObject_Mesh.h"

namespace {

// False only when the key exists and holds false: a texture without a key stays visible.
bool HiddenTexVisibleKey(PropertySet& props, const Symbol& textureName) {
    if (textureName.IsEmpty())
        return true;
    const bool* visible = props.GetKeyValue<bool>(textureName.Concatenated(" - Visible"), true);
    return visible == nullptr || *visible;
}

bool HiddenTexMaterialHidden(PropertySet& props, const K3MaterialInstance& material) {
    const K3MaterialCompiledData* compiled =
        material.mpMaterialData != nullptr ? material.mpMaterialData->GetVariant(material.mVariant) : nullptr;
    if (compiled == nullptr)
        return false;
    for (const K3MaterialTexture& texture : compiled->mTextures)
        if (!HiddenTexVisibleKey(props, texture.mTextureNameWithoutExtension) ||
            !HiddenTexVisibleKey(props, texture.mName))
            return true;
    return false;
}

}  // namespace

void RenderObject_Mesh::UpdateHiddenTextures() {
    PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr;
    for (auto& material : mMaterials)
        material->mbHiddenByTexture = props != nullptr && HiddenTexMaterialHidden(*props, *material);
}

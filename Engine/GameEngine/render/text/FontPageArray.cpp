#include "render/text/FontPageArray.h"

#include <new>

#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"

FontPageArray::~FontPageArray() { Clear(); }

K3Texture* FontPageArray::AddPage() {
    auto* texture = new (std::nothrow) K3Texture();
    if (texture == nullptr)
        return nullptr;
    mPages.push_back(texture);
    Sync();
    return texture;
}

// The textures belong to the array: they are deleted here, not through the deferred list,
// as a texture held by value dies with its owner (the font waits for the render thread first).
void FontPageArray::Clear() {
    for (K3Texture* texture : mPages)
        delete texture;
    mPages.clear();
    Sync();
}

MetaClassDescription* FontPageArray::GetElementMetaClassDescription() { return GetTypeDescription<K3Texture>(); }

String FontPageArray::GetElementName(int index) {
    return index >= 0 && index < GetSize() ? String::Format("%d", index) : String();
}

void* FontPageArray::GetElement(int index) {
    return index >= 0 && index < GetSize() ? mPages[size_t(index)] : nullptr;
}

void FontPageArray::RemoveElement(int index) {
    if (index < 0 || index >= GetSize())
        return;
    delete mPages[size_t(index)];
    mPages.erase(mPages.begin() + index);
    Sync();
}

MetaClassDescription* FontPageArray::GetMetaClassDescription() { return GetTypeDescription<FontPageArray>(); }

#pragma once
// The page textures of a font, held by value in the font and stored as the engine's array of
// textures ("class DCArray<class K3Texture>": the count, then each texture's stored form).
// Textures cannot be copied, so the array is a container of its own that owns each texture
// and never copies one: a copy of the array is empty.
#include <cstdint>
#include <vector>

#include "containers/ContainerInterface.h"
#include "core/text/MetaTypeName.h"

class K3Texture;

class FontPageArray : public ContainerInterface {
public:
    FontPageArray() = default;
    FontPageArray(const FontPageArray&) : ContainerInterface() {}
    FontPageArray& operator=(const FontPageArray&) = delete;
    // Destroys the textures.
    ~FontPageArray() override;

    // Appends a new empty texture; null when it cannot be made.
    K3Texture* AddPage();
    // Destroys every texture.
    void Clear();
    int32_t GetSize() const { return int32_t(mPages.size()); }
    K3Texture& operator[](int32_t index) { return *mPages[size_t(index)]; }
    const K3Texture& operator[](int32_t index) const { return *mPages[size_t(index)]; }

    // ContainerInterface: elements are addressed by index; inserting or setting an element
    // from outside is refused (a texture is not copied).
    MetaClassDescription* GetElementMetaClassDescription() override;
    int GetNumElements() const override { return GetSize(); }
    String GetElementName(int index) override;
    void* GetElement(int index) override;
    void RemoveElement(int index) override;
    void InsertElement(int, const void*, const void*, MetaClassDescription*) override {}
    void SetElement(int, const void*, const void*, MetaClassDescription*) override {}
    MetaClassDescription* GetMetaClassDescription() override;

    // The stored description's members, kept equal to the page count.
    int32_t mSize = 0;
    int32_t mCapacity = 0;

private:
    void Sync() {
        mSize = int32_t(mPages.size());
        mCapacity = int32_t(mPages.capacity());
    }

    std::vector<K3Texture*> mPages;
};

KV_META_TYPE_NAME(FontPageArray, "class DCArray<class K3Texture>")

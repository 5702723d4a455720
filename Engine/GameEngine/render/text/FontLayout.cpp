// Font's stored layout ("font"): the type descriptions of the font, its glyph records, their
// rectangles and the page array, and the font's own operations.
#include <new>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// ---- The page array ------------------------------------------------------------------------

// 74: the int32 count, then inside the scope "DCArray" each texture's stored form in its
// element scope. Reading replaces the pages; a count the bytes left cannot hold reads nothing.
int PagesSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // One function serves both directions: the stream's mode decides whether the count and the
    // textures are written from the array or read into it.
    auto& pages = *static_cast<FontPageArray*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Starts as the current size, which is what gets written; when reading, the stored count
    // replaces it.
    int32_t count = pages.GetSize();
    const bool counted = MetaSerializeCount(stream, count);
    MetaNamedScope scope(stream, "DCArray");
    stream->SetObjectAsArrayType();
    // Tested only after the scope is opened, so a failed count still enters and leaves "DCArray".
    // The old pages are untouched at this point.
    if (!counted)
        return eMetaOp_Fail;
    MetaClassDescription* textureType = GetTypeDescription<K3Texture>();
    if (MetaIsWriting(stream)) {
        for (int32_t i = 0; i < count; ++i) {
            // Writing names the element by its address; reading passes null below, because the
            // page does not exist yet when its scope opens.
            MetaElementScope elementScope(stream, &pages[i]);
            const int result = Meta_RunOperation(eMetaOperation_Serialize, &pages[i], textureType, nullptr, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    // Comes before the tests of the count, so a stored count of zero leaves an empty array and
    // succeeds, while a refused count also leaves it empty and not with its old pages.
    pages.Clear();
    if (count <= 0)
        return eMetaOp_Succeed;
    // Checked before the first page is made, so a damaged count cannot start a long run of
    // allocations.
    if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(textureType), "DCArray"))
        return eMetaOp_Fail;
    for (int32_t i = 0; i < count; ++i) {
        MetaElementScope elementScope(stream, nullptr);
        // The page joins the array before it is read. If reading page 2 of 5 fails, the array
        // keeps pages 0 to 2, the last one perhaps half filled, and the caller learns of it only
        // from the result.
        K3Texture* texture = pages.AddPage();
        if (texture == nullptr)
            return eMetaOp_OutOfMemory;
        const int result = Meta_RunOperation(eMetaOperation_Serialize, texture, textureType, nullptr, stream);
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

// 75: every texture's second pass; 1 when each answered 1.
int PagesSerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& pages = *static_cast<FontPageArray*>(pObj);
    int answer = eMetaOp_Succeed;
    // Goes on after a failure, unlike the first pass, so one bad texture does not keep the later
    // ones from their second pass.
    for (int32_t i = 0; i < pages.GetSize(); ++i)
        if (Meta_RunOperation(eMetaOperation_SerializeFinish, &pages[i], GetTypeDescription<K3Texture>(), nullptr,
                              pUserData) != eMetaOp_Succeed)
            answer = eMetaOp_Fail;
    return answer;
}

// 9: the same number of pages with equal names and sizes.
int PagesAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& data = *static_cast<MetaAreEqualData*>(pUserData);
    const auto& a = *static_cast<const FontPageArray*>(pObj);
    const auto& b = *static_cast<const FontPageArray*>(data.mpOther);
    // The verdict goes into the user data, while the return value only says that the comparison
    // ran. Differing sizes end the loop before it starts, so b is never indexed past its end.
    // Pixels are not compared.
    data.mbEqual = a.GetSize() == b.GetSize();
    for (int32_t i = 0; data.mbEqual && i < a.GetSize(); ++i)
        data.mbEqual = a[i].mName == b[i].mName && a[i].mWidth == b[i].mWidth && a[i].mHeight == b[i].mHeight;
    return eMetaOp_Succeed;
}

// 15: the page count.
int PagesStateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Added to the running value, not mixed in: three pages raise it by 3, whatever their names or
    // content.
    static_cast<MetaStateCrcData*>(pUserData)->mCrc += uint32_t(static_cast<FontPageArray*>(pObj)->GetSize());
    return eMetaOp_Succeed;
}

// 10 (user data: the const String text): as every array of the engine, a blank text empties
// it and any other text is refused.
int PagesFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The void pointer must first be cast back to FontPageArray; the conversion to its
    // ContainerInterface base then adjusts the address if the base does not sit at the start.
    ContainerInterface* container = static_cast<FontPageArray*>(pObj);
    return ContainerInterface::SetFromString(container, GetTypeDescription<ContainerInterface>(), nullptr, pUserData);
}

// 23: arrays have no text form; the text is left as it was.
int PagesToString(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// 54: every page's preload with the caller's request; their answers are ignored.
int PagesPreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& pages = *static_cast<FontPageArray*>(pObj);
    for (int32_t i = 0; i < pages.GetSize(); ++i)
        Meta_RunOperation(eMetaOperation_Preload, &pages[i], GetTypeDescription<K3Texture>(), nullptr, pUserData);
    return eMetaOp_Succeed;
}

// Creation, copying and destruction of page arrays for code that knows them only through their
// description. Deleting and destroying use the shared container functions; the rest is written
// here because copying has a rule of its own.
struct PagesLifecycle {
    static void* Create() { return new (std::nothrow) FontPageArray(); }
    static void Construct(void* pStorage) {
        if (pStorage != nullptr)
            new (pStorage) FontPageArray();
    }
    // The source is ignored: a copy starts as a valid but empty array, and the page textures stay
    // with the original alone.
    static void CopyConstruct(void* pStorage, const void*) { Construct(pStorage); }
    static constexpr MetaLifecycleTable kTable{&Create, &Meta_DeleteContainer, &Construct, &CopyConstruct,
                                               &Meta_DestroyContainer, nullptr};
};

// The texture type is not named here; the operations ask for it when they run. The records and
// operation entries are static because they must outlast this call.
void DescribePages(MetaClassDescription* desc) {
    static MetaMemberRecord m[3];
    static MetaOperationEntry ops[7];
    desc->AddFlags(kMetaClass_Container);
    desc->mpLifecycle = &PagesLifecycle::kTable;
    MetaMemberList members(desc);
    MetaAddContainerBaseMember<FontPageArray>(members, m[0]);
    // Size and capacity are listed as members, but the stored form comes from PagesSerialize,
    // which writes the count and the textures and no capacity.
    members.Add(m[1], "mSize", KV_META_OFFSET_OF(FontPageArray, mSize), GetTypeDescription<int>());
    members.Add(m[2], "mCapacity", KV_META_OFFSET_OF(FontPageArray, mCapacity), GetTypeDescription<int>());
    MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &PagesSerialize);
    MetaAddOperation(desc, ops[1], eMetaOperation_SerializeFinish, &PagesSerializeFinish);
    MetaAddOperation(desc, ops[2], eMetaOperation_StateCrc, &PagesStateCrc);
    MetaAddOperation(desc, ops[3], eMetaOperation_AreEqual, &PagesAreEqual);
    MetaAddOperation(desc, ops[4], eMetaOperation_FromString, &PagesFromString);
    MetaAddOperation(desc, ops[5], eMetaOperation_ToString, &PagesToString);
    MetaAddOperation(desc, ops[6], eMetaOperation_Preload, &PagesPreload);
}

// ---- The font --------------------------------------------------------------------------------

// 74: the members; once read, the pages are made on the GPU where the device can be had, and
// their GPU memory counts as font textures.
int FontSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // Default handling of the members comes first, since the page array must be filled before
    // there is anything to upload. A failed read or a write stops below and touches no GPU state.
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    auto* font = static_cast<Font*>(pObj);
    if (result != eMetaOp_Succeed || static_cast<MetaStream*>(pUserData)->IsWriting())
        return result;
    // The number of pages made is ignored: without a usable device it is 0, and the font still
    // counts as read. Pages left out can be made by a later UploadPages call.
    font->UploadPages();
    // Covers every page, including those for which no texture was made just now.
    for (int32_t i = 0; i < font->mTexturePages.GetSize(); ++i)
        font->mTexturePages[i].SetMemoryCategory(Font::kPageMemoryCategory);
    return result;
}

// 75: the font and its pages are marked used by the frame being filled.
int FontSerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    // Null lets MarkUsed choose the frame; while no render thread runs there is none, and the call
    // does nothing.
    static_cast<Font*>(pObj)->MarkUsed(nullptr);
    return eMetaOp_Succeed;
}

// 72: the default registration, then the font's recorded memory.
int FontRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // The size is recorded only after the default registration has succeeded. Null user data is
    // accepted and simply leaves it out.
    if (result == eMetaOp_Succeed && pUserData != nullptr)
        static_cast<HandleObjectInfo*>(pUserData)->SetLoadedSize(static_cast<Font*>(pObj)->GetRecordedMemory());
    return result;
}

// 76: released as a render resource, after the GPU has finished with it.
int FontUnload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    // Goes through Destroy and not the lifecycle's Delete, which would run the destructor at once
    // and make the caller wait for the render thread to flush.
    K3RenderResource::Destroy(static_cast<Font*>(pObj));
    return eMetaOp_Succeed;
}

// 77: the pages' GPU memory.
int FontVramSize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Overwrites the caller's value instead of adding to it, and writes nothing when no place for
    // the answer is given.
    if (pUserData != nullptr)
        *static_cast<int32_t*>(pUserData) = int32_t(static_cast<Font*>(pObj)->GetPageMemory());
    return eMetaOp_Succeed;
}

// A font is not copied through its description.
struct FontLifecycle {
    // The non-throwing new gives null when memory for the object runs out, so callers must check
    // the result.
    static void* Create() { return new (std::nothrow) Font(); }
    static void Delete(void* pObj) { delete static_cast<Font*>(pObj); }
    static void Construct(void* pStorage) {
        if (pStorage != nullptr)
            new (pStorage) Font();
    }
    // Leaves the storage untouched: no Font exists there afterwards, so Destroy must not be run on
    // it.
    static void CopyConstruct(void*, const void*) {}
    // Ends the object without freeing its storage, the counterpart of Construct. The full
    // destructor runs, including its wait for the render thread.
    static void Destroy(void* pObj) { static_cast<Font*>(pObj)->~Font(); }
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &CopyConstruct, &Destroy, nullptr};
};

// Five operations are replaced by the font's own; Serialize and RegisterEmbedded still call the
// default version first and then add their step.
void DescribeFont(MetaClassDescription* desc) {
    static MetaMemberRecord m[9];
    static MetaOperationEntry ops[5];
    desc->mpExt = "font";
    desc->AddFlags(kMetaClass_CacheSpecial);
    desc->mpLifecycle = &FontLifecycle::kTable;
    MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &FontSerialize);
    MetaAddOperation(desc, ops[1], eMetaOperation_SerializeFinish, &FontSerializeFinish);
    MetaAddOperation(desc, ops[2], eMetaOperation_RegisterEmbedded, &FontRegisterEmbedded);
    MetaAddOperation(desc, ops[3], eMetaOperation_UnloadObject, &FontUnload);
    MetaAddOperation(desc, ops[4], eMetaOperation_GetVideoMemorySize, &FontVramSize);
    MetaMemberList l(desc);
    // Fetched once and shared by the members of the same type below.
    const auto Float = GetTypeDescription<float>();
    const auto Bool = GetTypeDescription<bool>();
    l.Add(m[0], "mName", KV_META_OFFSET_OF(Font, mName), GetTypeDescription<String>());
    l.Add(m[1], "mbUnicode", KV_META_OFFSET_OF(Font, mbUnicode), Bool);
    l.Add(m[2], "mHeight", KV_META_OFFSET_OF(Font, mHeight), Float);
    l.Add(m[3], "mBase", KV_META_OFFSET_OF(Font, mBase), Float);
    l.Add(m[4], "mWiiScale", KV_META_OFFSET_OF(Font, mWiiScale), Float);
    l.Add(m[5], "mFontScale", KV_META_OFFSET_OF(Font, mFontScale), Float);
    using GlyphMap = Map<uint32_t, Font::GlyphInfo>;
    // The glyph map comes before the pages in the stored order, so glyph records are read while
    // the pages they index are not there yet. Nothing here checks mTexturePage against the page
    // count.
    l.Add(m[6], "mGlyphInfo", KV_META_OFFSET_OF(Font, mGlyphInfo), GetTypeDescription<GlyphMap>());
    l.Add(m[7], "mTexturePages", KV_META_OFFSET_OF(Font, mTexturePages), GetTypeDescription<FontPageArray>());
    // Stored last although the class declares it before the glyph map: the order of these calls
    // counts, not the order in the class.
    l.Add(m[8], "mIsDistanceField", KV_META_OFFSET_OF(Font, mIsDistanceField), Bool);
}

// Seven 4-byte values and a rectangle of four floats make 28 + 16 = 44 bytes, the figure
// Font::kGlyphMemory counts for each glyph.
void DescribeGlyph(MetaClassDescription* desc) {
    using G = Font::GlyphInfo;
    static MetaMemberRecord m[8];
    desc->mpLifecycle = &MetaStandardLifecycle<G>::kTable;
    MetaMemberList l(desc);
    const auto Int = GetTypeDescription<int>();
    const auto Float = GetTypeDescription<float>();
    l.Add(m[0], "mTexturePage", offsetof(G, mTexturePage), Int);
    l.Add(m[1], "mChannel", offsetof(G, mChannel), Int);
    l.Add(m[2], "mGlyph", offsetof(G, mGlyph), GetTypeDescription<TRect<float>>());
    l.Add(m[3], "mWidth", offsetof(G, mWidth), Float);
    l.Add(m[4], "mHeight", offsetof(G, mHeight), Float);
    l.Add(m[5], "mXOffset", offsetof(G, mXOffset), Float);
    l.Add(m[6], "mYOffset", offsetof(G, mYOffset), Float);
    l.Add(m[7], "mXAdvance", offsetof(G, mXAdvance), Float);
}

void DescribeRect(MetaClassDescription* desc) {
    using R = TRect<float>;
    static MetaMemberRecord m[4];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<R>::kTable;
    MetaMemberList l(desc);
    const auto Float = GetTypeDescription<float>();
    // The order is left, right, top, bottom, with the horizontal pair first, and not the common
    // left, top, right, bottom. Swapping the middle two would misread every stored glyph
    // rectangle.
    l.Add(m[0], "left", offsetof(R, left), Float);
    l.Add(m[1], "right", offsetof(R, right), Float);
    l.Add(m[2], "top", offsetof(R, top), Float);
    l.Add(m[3], "bottom", offsetof(R, bottom), Float);
}

}  // namespace

// Asking for the font's description also asks for those of its member types, among them the glyph
// map and the page array, through the GetTypeDescription calls in DescribeFont.
MetaClassDescription* MetaTypeDescriptor<Font>::Get() { return MetaBuildDescription<Font>(&DescribeFont); }
MetaClassDescription* MetaTypeDescriptor<Font::GlyphInfo>::Get() {
    return MetaBuildDescription<Font::GlyphInfo>(&DescribeGlyph);
}
MetaClassDescription* MetaTypeDescriptor<TRect<float>>::Get() { return MetaBuildDescription<TRect<float>>(&DescribeRect); }
MetaClassDescription* MetaTypeDescriptor<FontPageArray>::Get() {
    return MetaBuildDescription<FontPageArray>(&DescribePages);
}

/*
 * Checks Font in memory and in its stored form. Helpers build a font of three glyphs and,
 * separately, write by hand the bytes it must be stored as, so the writer and the reader are each
 * held to a fixed layout and not merely to each other. Lookup, memory figures and deletion notices
 * are tested without a fixture, while the storage tests use one that supplies the heaps, the
 * surface format table and a headless device. Each test destroys the fonts it creates through
 * K3RenderResource.
 */
#include <gtest/gtest.h>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "gpu/HeadlessDevice.h"
#include "render/device/SurfaceFormat.h"
#include "meta/containers/ContainerDescriptions.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace font_test {

using namespace layouttest;

namespace {

// The rectangle's values go in the order left, right, top, bottom, not left, top, right, bottom.
// Passing the same left and right makes a glyph that covers nothing on its page, although mWidth
// stays 8.
Font::GlyphInfo Glyph(float left, float right, float advance) {
    Font::GlyphInfo glyph;
    glyph.mGlyph = {left, right, 0.0f, 0.5f};
    glyph.mWidth = 8.0f;
    glyph.mHeight = 16.0f;
    glyph.mXOffset = 1.0f;
    glyph.mYOffset = 2.0f;
    glyph.mXAdvance = advance;
    return glyph;
}

// A font with glyphs 0, 32 (no width on its page) and 65, and no pages.
Font* SmallFont() {
    auto* font = new Font;
    font->mName = "demo";
    font->mbUnicode = true;
    font->mHeight = 16.0f;
    font->mBase = 12.0f;
    font->mGlyphInfo[0] = Glyph(0.0f, 0.25f, 9.0f);
    // The empty rectangle is what the lookup tests rely on: the entry exists, yet GetGlyph(32)
    // must give glyph 0 with its advance of 9, not this 4.
    font->mGlyphInfo[32] = Glyph(0.25f, 0.25f, 4.0f);
    font->mGlyphInfo[65] = Glyph(0.5f, 0.75f, 10.0f);
    return font;
}

// Writes one key and glyph pair of 48 bytes: three integers (12), the rectangle (16), then five
// floats (20). SmallFontMain uses that 48 for the size of the map's block, so a member added here
// changes the figure there.
void WriteGlyph(ByteWriter& out, uint32_t key, float left, float right, float advance) {
    out.U32(key).I32(0).I32(0);                            // key, mTexturePage, mChannel
    out.F32(left).F32(right).F32(0.0f).F32(0.5f);          // mGlyph: left, right, top, bottom
    out.F32(8.0f).F32(16.0f).F32(1.0f).F32(2.0f).F32(advance);  // size, offsets, advance
}

// SmallFont's members as the tables give them.
Bytes SmallFontMain() {
    ByteWriter out;
    // A block's size counts its own four bytes. Here 8 covers the size and the string's length,
    // and 4 the characters, making 12.
    out.I32(8 + 4).Str("demo");                            // mName in its block
    // Booleans are stored as the characters '1' and '0', not as the bytes 1 and 0.
    out.U8('1');                                           // mbUnicode
    // SmallFont leaves the two scales alone, so 0.5 and 1 are the values a new Font starts with.
    out.F32(16.0f).F32(12.0f).F32(0.5f).F32(1.0f);         // mHeight, mBase, mWiiScale, mFontScale
    // The block is 8 + 144 = 152 bytes, and its pairs follow in ascending order of key.
    out.I32(8 + 3 * 48).I32(3);                            // mGlyphInfo in its block: 3 pairs
    WriteGlyph(out, 0, 0.0f, 0.25f, 9.0f);
    WriteGlyph(out, 32, 0.25f, 0.25f, 4.0f);
    WriteGlyph(out, 65, 0.5f, 0.75f, 10.0f);
    // These two integers and the flag after them are the last nine bytes; the test of stored pages
    // counts back by nine to find where the array starts.
    out.I32(8).I32(0);                                     // mTexturePages in its block: none
    out.U8('0');                                           // mIsDistanceField, last
    return out.Get();
}

// A 1 x 1 RGBA8 page.
void AddPage(Font& font, uint8_t value) {
    // Pages made here all carry the same name, so the pixel value is what tells one from another
    // after reading.
    K3Texture* page = font.mTexturePages.AddPage();
    page->mName = "demo_0.d3dtx";
    page->mWidth = page->mHeight = 1;
    page->mSurfaceFormat = 10;
    page->mRegionHeaders.AddElement({0, 0, 1, 4, 4, 4});
    page->mPendingPixelData = {value, value, value, 255};
}

// Sets up what reading a font with pages needs beyond the stored layout support: allocator, heap,
// surface formats and a graphics context on a headless device. The tests can then read a texture's
// contents back from mDevice.
class FontLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        // The context is given the address of mDevice. As a member, the device is destroyed only
        // after TearDown has run, so it outlives the context.
        GFXPlatformContext_DX11::Create(&mDevice);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp, so the context goes while the heap and the
        // allocator still exist.
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
        StoredLayoutTest::TearDown();
    }
    HeadlessDevice mDevice;
};

}  // namespace

// A code gets its own glyph only if it has an entry with some width on the page: 65 gives 10. Code
// 66 has no entry and 32 has an empty rectangle, so both give glyph 0 and its advance of 9.
TEST(Font, GlyphLookupFallsBackToGlyphZeroThenToTheEmptyGlyph) {
    Font* font = SmallFont();
    const struct {
        uint32_t mCode;
        float mAdvance;
    } cases[] = {{65, 10.0f}, {32, 9.0f}, {66, 9.0f}, {0, 9.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(font->GetGlyph(c.mCode).mXAdvance, c.mAdvance) << c.mCode;
    EXPECT_EQ(&font->GetGlyph(66), &font->mGlyphInfo[0]);

    // From here on mGlyphInfo[0] must not be written in this test, since operator[] would put a
    // glyph 0 back and end the case.
    font->mGlyphInfo.erase(0);  // without glyph 0: the shared empty glyph
    const Font::GlyphInfo& empty = font->GetGlyph(66);
    EXPECT_EQ(&empty, &Font::GetEmptyGlyph());
    EXPECT_EQ(&font->GetGlyph(32), &empty);
    EXPECT_EQ(empty, Font::GlyphInfo{});
    // The empty glyph has -1 for its advance and width, not 0, so code that adds up advances has
    // to expect a negative one.
    EXPECT_EQ(empty.mXAdvance, -1.0f);
    EXPECT_EQ(empty.mWidth, -1.0f);
    EXPECT_EQ(empty.mTexturePage, 0);
    font->MarkUsed(nullptr);  // no render thread: nothing to mark
    K3RenderResource::Destroy(font);
}

TEST(Font, RecordsItsMemoryFromGlyphsAndPages) {
    Font* font = new Font;
    for (uint32_t code = 0; code < 100; ++code)
        font->mGlyphInfo[code] = Glyph(0.0f, 0.1f, 1.0f);
    font->mTexturePages.AddPage();
    font->mTexturePages.AddPage();
    // The total is fixed for exactly 100 glyphs and two pages, so a change in how either is
    // counted, or in the size of an entry, shows up here.
    EXPECT_EQ(font->GetRecordedMemory(), 6032u);
    // Starts at -1 so that a result of 0 proves the operation wrote to it.
    int32_t vram = -1;
    font->mTexturePages.Clear();
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetVideoMemorySize, font, GetTypeDescription<Font>(), nullptr, &vram),
              eMetaOp_Succeed);
    EXPECT_EQ(vram, 0);  // no pages
    K3RenderResource::Destroy(font);
}

TEST_F(FontLayout, MembersMatchTheTablesInBothDirections) {
    MetaClassDescription* type = GetTypeDescription<Font>();
    EXPECT_STREQ(type->mpExt, "font");
    EXPECT_EQ(MetaClassDescription::FindByExtension("font"), type);
    // The order of the names matters as much as the names: it is the order in which SmallFontMain
    // lays out the bytes.
    EXPECT_EQ(MemberNames(type), (std::vector<String>{"mName", "mbUnicode", "mHeight", "mBase", "mWiiScale", "mFontScale",
                                                      "mGlyphInfo", "mTexturePages", "mIsDistanceField"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<Font::GlyphInfo>()),
              (std::vector<String>{"mTexturePage", "mChannel", "mGlyph", "mWidth", "mHeight", "mXOffset", "mYOffset",
                                   "mXAdvance"}));
    EXPECT_STREQ(GetTypeDescription<FontPageArray>()->mpTypeInfoName, "class DCArray<class K3Texture>");
    EXPECT_STREQ(GetTypeDescription<TRect<float>>()->mpTypeInfoName, "class TRect<float>");

    Font* font = SmallFont();
    const StreamImage image = WriteImage(*font);
    EXPECT_EQ(image.mMain, SmallFontMain());

    auto* read = new Font;
    // Reads the hand-written bytes instead of those just produced, so a mistake made alike in
    // writing and reading cannot cancel out.
    ASSERT_EQ(ReadBytes(*read, image.With(SmallFontMain())), eMetaOp_Succeed);
    EXPECT_EQ(read->mName, String("demo"));
    EXPECT_TRUE(read->mbUnicode);
    EXPECT_EQ(read->mHeight, 16.0f);
    EXPECT_EQ(read->mBase, 12.0f);
    ASSERT_EQ(read->mGlyphInfo.size(), 3u);
    EXPECT_EQ(read->mGlyphInfo[65], font->mGlyphInfo[65]);
    // The glyph without width is kept in the map, as the size of 3 shows; it is the lookup that
    // passes over it, after reading as before.
    EXPECT_EQ(read->GetGlyph(32).mXAdvance, 9.0f);
    EXPECT_EQ(read->mTexturePages.GetSize(), 0);

    { // Truncated inside the glyph map: refused.
        auto* cut = new Font;
        // The capture has to exist before the read, or the message would be missed. The map fills
        // bytes 29 to 180 of the 190 that SmallFontMain gives.
        ConsoleCapture console;
        EXPECT_NE(ReadBytes(*cut, image.Truncated(40)), eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains("past its section"));
        K3RenderResource::Destroy(cut);
    }
    { // An empty glyph map still loads; every lookup gives the empty glyph.
        // This alters the font that the checks above compare with, so the block has to come after
        // them.
        font->mGlyphInfo.clear();
        const StreamImage emptyImage = WriteImage(*font);
        auto* empty = new Font;
        ASSERT_EQ(ReadBytes(*empty, emptyImage.With(emptyImage.mMain)), eMetaOp_Succeed);
        EXPECT_EQ(&empty->GetGlyph(65), &Font::GetEmptyGlyph());
        K3RenderResource::Destroy(empty);
    }
    K3RenderResource::Destroy(read);
    K3RenderResource::Destroy(font);
}

// Read pages become GPU textures holding their pixel data, counted as font textures.
TEST_F(FontLayout, PagesAreStoredAsTexturesAndCountAsFontTexturesOnceRead) {
    Font* font = SmallFont();
    AddPage(*font, 0x40);
    AddPage(*font, 0x80);
    // A value set by hand on one page shows that writing does not touch the category, while
    // reading sets it on both pages.
    font->mTexturePages[0].SetMemoryCategory(3);
    const StreamImage image = WriteImage(*font);
    EXPECT_EQ(font->mTexturePages[0].mMemory.mUsage, 3);  // writing leaves it
    // The page array: its block, the count, then each texture's members and pixel data.
    const Bytes head = SmallFontMain();
    // Nine bytes are the array's size, its count and the closing flag: 190 - 9 = 181. Everything
    // before that point must be the same with pages as without.
    const size_t pagesAt = head.size() - 9;
    ASSERT_GT(image.mMain.size(), pagesAt + 8);
    int32_t count = 0;
    // The count follows the four bytes of the block's size. It is copied out because offset 185 is
    // not aligned for an int32_t.
    std::memcpy(&count, image.mMain.data() + pagesAt + 4, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Bytes(image.mMain.begin(), image.mMain.begin() + pagesAt), Bytes(head.begin(), head.begin() + pagesAt));

    auto* read = new Font;
    ASSERT_EQ(ReadBytes(*read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read->mTexturePages.GetSize(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const K3Texture& page = read->mTexturePages[i];
        EXPECT_EQ(page.mName, String("demo_0.d3dtx"));
        EXPECT_EQ(page.mSurfaceFormat, 10);
        EXPECT_EQ(page.mMemory.mUsage, Font::kPageMemoryCategory) << i;
        const uint8_t value = i == 0 ? 0x40 : 0x80;
        ASSERT_TRUE(page.HasGpuTexture()) << i;
        // Once the texture exists the pixels are no longer kept in memory, so they have to be read
        // back from the device to be compared.
        EXPECT_TRUE(page.mPendingPixelData.empty()) << i;
        EXPECT_EQ(mDevice.ReadSubresource(GpuObjectId(page.GetResource()), 0),
                  (std::vector<uint8_t>{value, value, value, 255}));
        EXPECT_GT(page.mMemory.mBytes, 0u);
    }
    int32_t vram = 0;
    Meta_RunOperation(eMetaOperation_GetVideoMemorySize, read, GetTypeDescription<Font>(), nullptr, &vram);
    // Both pages have the same size and format and so take the same memory, which lets twice the
    // first stand for the sum.
    EXPECT_EQ(uint32_t(vram), read->mTexturePages[0].mMemory.mBytes * 2);
    // Equality holds although one font has its pixels in GPU textures and the other still has them
    // pending, so where the pixels are must not count in the comparison.
    EXPECT_TRUE(MetaEqual(*read, *font));
    K3RenderResource::Destroy(read);
    K3RenderResource::Destroy(font);
}

// The page array answers the operations of every array of the engine: no text form (the
// text stays), a blank text empties it and any other is refused, and a preload that visits
// each page.
TEST_F(FontLayout, ThePageArrayAnswersTheArrayOperations) {
    Font* font = SmallFont();
    AddPage(*font, 0x40);
    AddPage(*font, 0x80);
    MetaClassDescription* type = GetTypeDescription<FontPageArray>();
    for (int32_t id : {eMetaOperation_Serialize, eMetaOperation_SerializeFinish, eMetaOperation_StateCrc,
                       eMetaOperation_AreEqual, eMetaOperation_FromString, eMetaOperation_ToString,
                       eMetaOperation_Preload})
        EXPECT_NE(type->FindOperation(id), nullptr) << id;
    // A text with content shows that ToString succeeds without writing to it; an empty one could
    // not tell that from being cleared.
    String text("kept");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &font->mTexturePages, type, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("kept"));
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &font->mTexturePages, type, nullptr, nullptr), eMetaOp_Succeed);
    const String words("two pages");
    // The refused text is tried while the array still has its two pages, so the size afterwards
    // shows that a failure changes nothing. The blank text has to come second, as it empties the
    // array.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &font->mTexturePages, type, nullptr,
                                const_cast<String*>(&words)),
              eMetaOp_Fail);
    EXPECT_EQ(font->mTexturePages.GetSize(), 2);
    const String blank("");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &font->mTexturePages, type, nullptr,
                                const_cast<String*>(&blank)),
              eMetaOp_Succeed);
    EXPECT_EQ(font->mTexturePages.GetSize(), 0);
    K3RenderResource::Destroy(font);
}

}  // namespace font_test

namespace fonttest {

// Collects the textures whose deletion was announced, in order. The callback is a plain function
// with a user pointer, so a log must stay alive until the pages it is registered with have been
// told or deleted.
struct DeletionLog {
    std::vector<K3Texture*> mTold;
    static void Record(K3Texture* texture, void* user) { static_cast<DeletionLog*>(user)->mTold.push_back(texture); }
};

}  // namespace fonttest

// Text geometry learns of every page's deletion once: when the font's destruction is
// requested, or at the latest when it is deleted.
TEST(Font, PagesAnnounceTheirDeletionOnce) {
    fonttest::DeletionLog log, removed;
    {
        auto* font = new Font;
        K3Texture* first = font->mTexturePages.AddPage();
        K3Texture* second = font->mTexturePages.AddPage();
        first->AddDeletionCallback(&fonttest::DeletionLog::Record, &log);
        first->AddDeletionCallback(&fonttest::DeletionLog::Record, &log);  // the same pair once
        second->AddDeletionCallback(&fonttest::DeletionLog::Record, &log);
        // The same function with another user pointer is a separate registration. Removing it must
        // leave the one for log in place, so both arguments identify it.
        second->AddDeletionCallback(&fonttest::DeletionLog::Record, &removed);
        second->RemoveDeletionCallback(&fonttest::DeletionLog::Record, &removed);
        font->NotifyPagesDeleted();
        // The pages are told in their order in the array, and the first appears once despite being
        // registered twice.
        EXPECT_EQ(log.mTold, (std::vector<K3Texture*>{first, second}));
        EXPECT_TRUE(first->GetFlags() & eRenderResource_BeingDeleted);
        // Announcing drops the callbacks, which is why the second call below adds nothing to the
        // log.
        EXPECT_EQ(first->GetDeletionCallbackCount(), 0);
        font->NotifyPagesDeleted();  // nothing left to tell
        EXPECT_EQ(log.mTold.size(), 2u);
        K3RenderResource::Destroy(font);
    }
    // Checked after the font is gone, so neither the announcement nor the deletion reached the
    // removed callback.
    EXPECT_TRUE(removed.mTold.empty());

    fonttest::DeletionLog late;
    auto* font = new Font;
    font->mTexturePages.AddPage()->AddDeletionCallback(&fonttest::DeletionLog::Record, &late);
    K3RenderResource::Destroy(font);  // no render thread: deleted at once
    // Only the number is checked: the page no longer exists, and the recorded pointer must not be
    // followed.
    EXPECT_EQ(late.mTold.size(), 1u);
}

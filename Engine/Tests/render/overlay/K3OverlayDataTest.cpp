/*
 * Checks the stored form of overlay data from both sides: TitleOverlay builds a sample, TitleMain
 * spells out the bytes it must produce, and the tests compare the two and read the bytes back.
 * Version4 puts the same content, with handle names as text, under an older stream head. Other
 * tests cover defaults, handles set from text or converted from another type, and chore handles.
 * The chore descriptions are static, so once built they stay for the rest of the process, and the
 * read that expects an empty chore handle has to come before that.
 */
#include <gtest/gtest.h>

#include "meta/containers/ContainerDescriptions.h"
#include "render/overlay/K3OverlayData.h"
#include "resource/handles/HandleObjectCache.h"
#include "support/engine/LayoutTestSupport.h"

namespace overlay_data_test {

using namespace layouttest;

namespace {

class OverlayDataLayout : public StoredLayoutTest {};

// A title overlay: a background, one looping sprite, one text and a chore.
K3OverlayData TitleOverlay() {
    // Members not set here keep their defaults, and TitleMain has to repeat them: sprite size 1 by
    // 1, fade time 0.5, a zero mDlgNodeName, and empty mhChore and mhDlg handles. A changed
    // default therefore changes the expected bytes as well.
    K3OverlayData data;
    data.mName = "t";
    data.mParams.mhBackgroundTexture.SetObject(Symbol("bg.d3dtx"));
    data.mParams.mMinDisplayTime = 2.0f;
    // Each array gets a single element, so the reference taken here is not exposed to a later
    // growth of the array.
    K3OverlayObjectData_Sprite& sprite = *data.mSpriteObjects.AddElement();
    sprite.mName = Symbol("logo");
    sprite.mParams.mhSprite.SetObject(Symbol("logo.sprite"));
    sprite.mParams.mInitialPosition = Vector2(0.25f, 0.5f);
    sprite.mParams.mAnimation = Symbol("spin");
    sprite.mParams.mAnimationSpeed = 2.0f;
    sprite.mParams.mFlags.Set(K3OverlaySpriteParams::eOverlaySprite_AnimationLoop);
    K3OverlayObjectData_Text& text = *data.mTextObjects.AddElement();
    text.mName = Symbol("title");
    text.mParams.mhFont.SetObject(Symbol("default.font"));
    text.mParams.mText = "Hi";
    text.mParams.mInitialPosition = Vector2(0.5f, 0.75f);
    return data;
}

// The handle names as a stream of version 5 and later stores them (their Symbols), or as a
// version-4 stream does (their text).
ByteWriter& HandleName(ByteWriter& out, const char* name, bool asText) {
    // The leading block size counts itself, then the four-byte text length, then the characters:
    // "logo.sprite" has 11, which gives 19.
    if (asText)
        return out.I32(4 + 4 + int32_t(std::strlen(name))).Str(name);
    // A Symbol takes a block of 12 bytes whatever the name's length, and an empty name is written
    // as a plain 0.
    return out.I32(4 + 8).U64(name[0] != '\0' ? Symbol(name).GetCRC() : 0);
}

// The main section of TitleOverlay(): member by member, each member in a block unless its
// type is written bare (numbers, Symbols, vectors, flags).
Bytes TitleMain(bool namesAsText) {
    // The parameter blocks are built on their own first, because a block's size stands before its
    // content and has to be known when the outer blocks are written.
    ByteWriter sprite;  // K3OverlaySpriteParams
    HandleName(sprite, "logo.sprite", namesAsText);
    // After the handle come position, size, animation name, speed and flags, all without a block
    // size. The two 1.0 values are the default size, and the final 1 is the looping flag.
    sprite.F32(0.25f).F32(0.5f).F32(1.0f).F32(1.0f).U64(Symbol("spin").GetCRC()).F32(2.0f).I32(1);
    ByteWriter text;  // K3OverlayTextParams
    HandleName(text, "default.font", namesAsText);
    HandleName(text, "", namesAsText);  // mhDlg
    // mDlgNodeName is a bare Symbol, so its 0 has no size in front, while the text "Hi" sits in a
    // block of 4 + 4 + 2 = 10 bytes.
    text.U64(0).I32(4 + 4 + 2).Str("Hi").F32(0.5f).F32(0.75f);
    ByteWriter params;  // K3OverlayParams
    HandleName(params, "bg.d3dtx", namesAsText);
    HandleName(params, "", namesAsText);  // mhChore
    params.F32(2.0f).F32(0.5f);

    const Bytes s = sprite.Get(), t = text.Get(), p = params.Get();
    ByteWriter out;
    out.I32(4 + 4 + 1).Str("t");
    // The array block counts its own size, the element count, the element's name and the nested
    // parameter block. With names as Symbols the sprite parameters take 44 bytes, so the inner
    // size is 48 and the outer one 64. A size that is off by one field would put the reader out of
    // step for what follows.
    out.I32(4 + 4 + 8 + 4 + int32_t(s.size())).I32(1).U64(Symbol("logo").GetCRC()).I32(4 + int32_t(s.size())).Append(s);
    out.I32(4 + 4 + 8 + 4 + int32_t(t.size())).I32(1).U64(Symbol("title").GetCRC()).I32(4 + int32_t(t.size())).Append(t);
    out.I32(4 + int32_t(p.size())).Append(p);
    return out.Get();
}

// A version-4 stream with the version table of `image`: its magic, no annotation, no
// payload, the table, then `main`.
Bytes Version4(const StreamImage& image, const Bytes& main) {
    ByteWriter out;
    // The magic and two zero words take the place of the first 16 bytes of the image's head; the
    // rest of that head, the version table, is reused unchanged.
    out.Text("4VSM").U32(0).U32(0);
    out.Append(Bytes(image.mHead.begin() + 16, image.mHead.end())).Append(main);
    return out.Get();
}

}  // namespace

TEST(K3OverlayData, DefaultsFollowTheTables) {
    K3OverlayData data;
    EXPECT_EQ(data.mParams.mMinDisplayTime, 0.0f);
    EXPECT_EQ(data.mParams.mFadeTime, 0.5f);
    EXPECT_EQ(data.mSpriteObjects.GetSize(), 0);
    EXPECT_EQ(data.mTextObjects.GetSize(), 0);
    K3OverlaySpriteParams sprite;
    EXPECT_EQ(sprite.mSize, Vector2(1.0f, 1.0f));
    EXPECT_EQ(sprite.mAnimationSpeed, 1.0f);
    EXPECT_FALSE(sprite.mFlags.Test(K3OverlaySpriteParams::eOverlaySprite_AnimationLoop));
    K3OverlayTextParams text;
    EXPECT_EQ(text.mInitialPosition, Vector2(0.0f, 0.0f));
    EXPECT_TRUE(text.mText.empty());
    EXPECT_EQ(sizeof(ChoreHandleByName), sizeof(Handle<K3Texture>)) << "stored bytes of the typed handle";
}

TEST_F(OverlayDataLayout, MembersMatchTheTablesAndReadBackEqual) {
    // Names are compared in order, not as a set, because the stream holds the members one after
    // another in this order. Swapping two of them would change the stored bytes.
    const struct {
        MetaClassDescription* mpType;
        std::vector<String> mMembers;
    } types[] = {
        {GetTypeDescription<K3OverlayData>(), {"mName", "mSpriteObjects", "mTextObjects", "mParams"}},
        {GetTypeDescription<K3OverlayParams>(), {"mhBackgroundTexture", "mhChore", "mMinDisplayTime", "mFadeTime"}},
        {GetTypeDescription<K3OverlaySpriteParams>(),
         {"mhSprite", "mInitialPosition", "mSize", "mAnimation", "mAnimationSpeed", "mFlags"}},
        {GetTypeDescription<K3OverlayTextParams>(),
         {"mhFont", "mhDlg", "mDlgNodeName", "mText", "mInitialPosition"}},
        {GetTypeDescription<K3OverlayObjectData_Sprite>(), {"mName", "mParams"}},
        {GetTypeDescription<K3OverlayObjectData_Text>(), {"mName", "mParams"}},
    };
    for (const auto& t : types)
        EXPECT_EQ(MemberNames(t.mpType), t.mMembers) << t.mpType->mpTypeInfoName;
    MetaClassDescription* data = GetTypeDescription<K3OverlayData>();
    EXPECT_STREQ(data->mpExt, "overlay");
    EXPECT_EQ(OperationIds(data), (std::vector<int32_t>{eMetaOperation_SetName}));
    EXPECT_EQ(data->mpFirstMember->mFlags, uint32_t(kMetaMember_Marker20));
    const MetaMemberRecord* flags = GetTypeDescription<K3OverlaySpriteParams>()->FindMember("mFlags");
    ASSERT_NE(flags->mpFirstValueName, nullptr);
    EXPECT_STREQ(flags->mpFirstValueName->mpName, "eOverlaySprite_AnimationLoop");
    EXPECT_EQ(flags->mFlags, uint32_t(kMetaMember_FlagBitNames));
    // The chore member is described under the name of a typed chore handle, and its hash is that
    // of the name without the "class" words.
    MetaClassDescription* chore = GetTypeDescription<K3OverlayParams>()->FindMember("mhChore")->mpMemberDesc;
    EXPECT_STREQ(chore->mpTypeInfoName, "class Handle<class Chore>");
    EXPECT_EQ(chore->mHash, Symbol("Handle<Chore>"));
    EXPECT_TRUE(chore->HasFlag(kMetaClass_Handle));

    K3OverlayData written = TitleOverlay();
    const StreamImage image = WriteImage(written);
    // The writer is compared with bytes made by hand, and the read below starts from those same
    // bytes, so a mistake shared by writer and reader would still show up.
    EXPECT_EQ(image.mMain, TitleMain(false));

    K3OverlayData read;
    ASSERT_EQ(ReadBytes(read, image.With(TitleMain(false))), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(read, written));
    ASSERT_EQ(read.mSpriteObjects.GetSize(), 1);
    EXPECT_EQ(read.mSpriteObjects[0].mParams.mhSprite.GetObjectName(), Symbol("logo.sprite"));
    EXPECT_EQ(read.mSpriteObjects[0].mParams.mFlags.mFlags, 1);
    ASSERT_EQ(read.mTextObjects.GetSize(), 1);
    EXPECT_EQ(read.mTextObjects[0].mParams.mText, String("Hi"));
    EXPECT_EQ(read.mParams.mMinDisplayTime, 2.0f);
    EXPECT_EQ(read.mParams.mhBackgroundTexture.GetObjectName(), Symbol("bg.d3dtx"));

    // A version-4 stream names the handles by their text.
    K3OverlayData old;
    // The text form must end in the same object as the Symbol form, so both reads are compared
    // with the same written overlay.
    ASSERT_EQ(ReadBytes(old, Version4(image, TitleMain(true))), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(old, written));
    EXPECT_EQ(old.mTextObjects[0].mParams.mhFont.GetObjectName(), Symbol("default.font"));

    // Cut short anywhere: a failure, never a crash.
    for (size_t size : {size_t(3), size_t(20), image.mMain.size() - 2}) {
        K3OverlayData cut;
        EXPECT_NE(ReadBytes(cut, image.Truncated(size)), eMetaOp_Succeed) << size;
    }
}

TEST_F(OverlayDataLayout, HandleTextsTakeTheTypesExtension) {
    MetaClassDescription* type = GetTypeDescription<Handle<K3OverlayData>>();
    const struct {
        const char* mpText;
        const char* mpName;  // null: the empty handle
    } cases[] = {{"loading", "loading.overlay"}, {"loading.overlay", "loading.overlay"}, {" (empty)", nullptr}};
    for (const auto& c : cases) {
        Handle<K3OverlayData> handle;
        // The handle starts out with another name, so the "(empty)" case shows that the text
        // clears it, and the other cases show that the old name is replaced.
        handle.SetObject(Symbol("before.overlay"));
        String text(c.mpText);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &handle, type, nullptr, &text), eMetaOp_Succeed);
        if (c.mpName == nullptr)
            EXPECT_EQ(handle.GetHandleObjectInfo(), nullptr);
        else
            EXPECT_EQ(handle.GetObjectName(), Symbol(c.mpName)) << c.mpText;
    }
    // A font handle converted to an overlay handle keeps the name and takes the type.
    Handle<Font> font;
    font.SetObject(Symbol("menu.font"));
    Handle<K3OverlayData> converted;
    MetaConvertValueData convert{};
    convert.mpFromObj = &font;
    convert.mpFromObjDesc = GetTypeDescription<Handle<Font>>();
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &convert), eMetaOp_Succeed);
    // Conversion leaves the name as it is: "menu.font" does not gain or change an extension,
    // unlike a name given as text above.
    EXPECT_EQ(converted.GetObjectName(), Symbol("menu.font"));
    EXPECT_EQ(converted.GetHandleMetaClassDescription(), GetTypeDescription<K3OverlayData>());
}

namespace {

// What the animation area describes: the chore type and its typed handle (stand-ins of the
// test, listed under the real names).
int ChoreHandleSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);

MetaClassDescription* ListedChoreType() {
    // The description is a static object filled in by BuildOnce, so every call returns the same
    // address and the test can compare pointers.
    static constinit MetaClassDescription sChore;
    sChore.BuildOnce("class Chore", 8, [](MetaClassDescription* desc) { desc->mpExt = "chore"; });
    return &sChore;
}

MetaClassDescription* ListedChoreHandle() {
    static constinit MetaClassDescription sHandle;
    sHandle.BuildOnce("class Handle<class Chore>", sizeof(HandleBase), [](MetaClassDescription* desc) {
        // The operation entry is static as well, because the description goes on using it after
        // the lambda has returned.
        static MetaOperationEntry sOp;
        desc->AddFlags(kMetaClass_Handle);
        MetaAddOperation(desc, sOp, eMetaOperation_Serialize, &ChoreHandleSerialize);
    });
    return &sHandle;
}

int ChoreHandleSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Passing the chore type here is what gives the handle its type; asking for it also builds
    // that description if nothing has done so yet.
    return HandleTypedOperations::Serialize(*static_cast<HandleBase*>(pObj), ListedChoreType(), pUserData);
}

}  // namespace

// Before the chore handle is described a stored chore name is read past and the handle stays
// empty; once it is, the same bytes resolve to a record of the chore type.
TEST_F(OverlayDataLayout, ChoreHandlesResolveOnceTheirTypeIsDescribed) {
    K3OverlayParams params;
    // 1.0 differs from the default fade time of 0.5, so finding it after the read proves that the
    // value came from the stream.
    params.mFadeTime = 1.0f;
    const StreamImage image = WriteImage(params);
    ByteWriter main;
    // An empty background handle and the named chore handle take 12 bytes each, followed by the
    // two times. The fade time comes last, so it is read correctly only if the chore's whole block
    // was passed over.
    main.I32(4 + 8).U64(0).I32(4 + 8).U64(Symbol("title.chore").GetCRC()).F32(0.0f).F32(1.0f);
    K3OverlayParams unresolved;
    ASSERT_EQ(ReadBytes(unresolved, image.With(main.Get())), eMetaOp_Succeed);
    EXPECT_EQ(unresolved.mhChore.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(unresolved.mFadeTime, 1.0f) << "the members after it are read in step";

    // This call does more than compare: it builds the chore handle's description, which the second
    // read depends on. It has to stay after the first read, and the check confirms that the new
    // description is a different object from the one for ChoreHandleByName.
    ASSERT_NE(ListedChoreHandle(), GetTypeDescription<ChoreHandleByName>());
    K3OverlayParams resolved;
    ASSERT_EQ(ReadBytes(resolved, image.With(main.Get())), eMetaOp_Succeed);
    EXPECT_EQ(resolved.mhChore.GetObjectName(), Symbol("title.chore"));
    EXPECT_EQ(resolved.mhChore.GetHandleMetaClassDescription(), ListedChoreType());
    // Writing the resolved handle gives back the bytes it was read from, so resolving loses
    // nothing of the stored name.
    EXPECT_EQ(WriteImage(resolved).mMain, main.Get());
}

}  // namespace overlay_data_test

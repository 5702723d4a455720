#include "acting/ActingTestSupport.h"
#include "acting/style/StyleGuideMapper.h"
#include "acting/style/StyleGuideMerge.h"
#include "acting/style/StyleGuideRef.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"

namespace style_guide_ref_test {

using namespace actingtest;

class StyleGuideRefTest : public ActingProjectTest {
protected:
    // A cached guide with the classes named (the first the default).
    static StyleGuide* Guide(const char* name, std::initializer_list<const char*> classes) {
        auto* guide = Cache(name, new StyleGuide());
        AddClasses(*guide, classes);
        return guide;
    }
    static void AddClasses(StyleGuide& guide, std::initializer_list<const char*> classes) {
        for (const char* className : classes)
            guide.AddPaletteClass(true)->mName = className;
    }
    static Handle<StyleGuide> GuideHandle(const char* name) { return Handle<StyleGuide>(Named<StyleGuide>(name)); }
    // "old.style" (Calm default, Angry, Happy) replaced by "new.style" (Relaxed default, ANGRY,
    // and a class whose alternate name is Happy).
    void UseOverrides() {
        mpOld = Guide("old.style", {"Calm", "Angry", "Happy"});
        mpNew = Guide("new.style", {"Relaxed", "ANGRY", "Glad"});
        mpNew->FindPaletteClassByName(String("Glad"))->mAlternateNames.AddElement(String("Happy"));
        auto* mapper = Cache("project.sgm", new StyleGuideMapper());
        mapper->mStyleGuideMap[GuideHandle("old.style")] = GuideHandle("new.style");
        SetPreference("Style Guide Override Map", String("project.sgm"));
    }
    StyleGuideRef RefTo(StyleGuide* guide, const char* guideName, const char* className) {
        StyleGuideRef ref;
        ref.SetStyleGuide(GuideHandle(guideName));
        ref.SetPaletteClassUID(guide->FindPaletteClassByName(String(className))->miUniqueID);
        return ref;
    }

    StyleGuide* mpOld = nullptr;
    StyleGuide* mpNew = nullptr;
};

TEST_F(StyleGuideRefTest, OverridesMoveToTheReplacementsClassOnce) {
    UseOverrides();
    struct Case {
        const char* from;
        const char* guide;  // where the reference ends
        const char* to;
        bool overridden;
    };
    const Case cases[] = {
        {"Calm", "new.style", "Relaxed", true},  // default to default, whatever the names
        {"Angry", "new.style", "ANGRY", true},   // same name ignoring case
        {"Happy", "old.style", "Happy", false},  // an alternate name does not count
    };
    for (const Case& c : cases) {
        StyleGuideRef ref = RefTo(mpOld, "old.style", c.from);
        ref.ApplyOverride();
        const StyleGuideRef once = ref;
        ref.ApplyOverride();
        EXPECT_EQ(ref.mhStyleGuide.GetObjectName(), Symbol(c.guide)) << c.from;
        ASSERT_NE(ref.GetPaletteClass(), nullptr) << c.from;
        EXPECT_EQ(ref.GetPaletteClass()->mName, String(c.to)) << c.from;
        EXPECT_EQ(ref.mOverridden, c.overridden) << c.from;
        EXPECT_EQ(ref.mPaletteClassUID, once.mPaletteClassUID) << c.from;  // twice is once
    }
    // A handle naming the guide in other letter case is the same key.
    EXPECT_EQ(GetStyleGuideOverride(GuideHandle("OLD.STYLE")).GetObjectName(), Symbol("new.style"));
    // A reference read as overridden is never re-mapped.
    StyleGuideRef done = RefTo(mpOld, "old.style", "Angry");
    done.mOverridden = true;
    done.ApplyOverride();
    EXPECT_EQ(done.mhStyleGuide.GetObjectName(), Symbol("old.style"));
}

TEST_F(StyleGuideRefTest, AReplacementWithoutClassesOrNoMapLeavesTheReference) {
    StyleGuide* lone = Guide("lone.style", {"Calm"});
    StyleGuideRef ref = RefTo(lone, "lone.style", "Calm");
    ref.ApplyOverride();  // no override preference
    EXPECT_FALSE(ref.mOverridden);
    Cache("bare.style", new StyleGuide());
    auto* mapper = Cache("project.sgm", new StyleGuideMapper());
    mapper->mStyleGuideMap[GuideHandle("lone.style")] = GuideHandle("bare.style");
    SetPreference("Style Guide Override Map", String("project.sgm"));
    ref.ApplyOverride();
    EXPECT_FALSE(ref.mOverridden);
    EXPECT_EQ(ref.mhStyleGuide.GetObjectName(), Symbol("lone.style"));
}

TEST_F(StyleGuideRefTest, IdsThatNameNothingBecomeMinusOne) {
    StyleGuide* guide = Guide("duo.style", {"Calm", "Angry"});
    StyleGuideRef ref;
    ref.SetStyleGuide(GuideHandle("duo.style"));
    EXPECT_EQ(ref.mPaletteClassUID, guide->mDefPaletteClassID);
    // The guide's name known, as that of a guide named by a script or loaded is.
    const bool made = !SymbolTable::Exists() && SymbolTable::Create();
    SymbolTable::RegisterName("duo.style");
    ConsoleCapture console;
    ref.SetPaletteClassUID(999);
    EXPECT_TRUE(console.Contains("Style guide \"duo.style\" has no palette class 999."));
    if (made)
        SymbolTable::Destroy();
    EXPECT_EQ(ref.mPaletteClassUID, -1);
    EXPECT_FALSE(ref.HasPaletteClass());
    ref.SetPaletteClassUID(guide->mDefPaletteClassID);
    const int32_t group = guide->GetDefaultPaletteClass()->GetDefaultPaletteGroup()->miUniqueID;
    ref.SetPaletteClassGroupUID(group);
    EXPECT_EQ(ref.mPaletteClassGroupUID, group);
    ref.SetPaletteClassGroupUID(group + 50);
    EXPECT_EQ(ref.mPaletteClassGroupUID, -1);
    // Without the class, a group id stays as given.
    ref.mPaletteClassUID = 777;
    ref.SetPaletteClassGroupUID(group + 50);
    EXPECT_EQ(ref.mPaletteClassGroupUID, group + 50);
}

TEST_F(StyleGuideRefTest, OlderReferencesConvertTheirClassIndex) {
    StyleGuide* guide = Guide("duo.style", {"Calm", "Angry"});
    StyleGuideRef stored;
    stored.mhStyleGuide = GuideHandle("duo.style");
    stored.mPaletteClassUID = 42;
    stored.mPaletteClassIndex = 1;
    stored.mPalettesUsed.AddElement(true);
    const StreamImage image = WriteImage(stored);
    // Member order as stored: the guide's name (in a block), the two ids, the flag, the
    // index, the palette flags (in a block).
    const Bytes expected = ByteWriter()
                               .Append(Block(ByteWriter().U64(Symbol("duo.style").GetCRC()).Get()))
                               .I32(42)
                               .I32(-1)
                               .Text("0")
                               .I32(1)
                               .Append(Block(ByteWriter().I32(1).Text("1").Get()))
                               .Get();
    EXPECT_EQ(image.mMain, expected);

    struct Case {
        int32_t index;
        const char* className;
    };
    for (const Case& c : {Case{1, "Angry"}, Case{2, "Calm"}, Case{-5, "Calm"}}) {
        Bytes main = expected;
        std::memcpy(main.data() + 21, &c.index, 4);
        StyleGuideRef read;
        ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed) << c.index;
        EXPECT_EQ(read.mPaletteClassIndex, -1) << c.index;
        EXPECT_EQ(read.mPaletteClassUID, guide->FindPaletteClassByName(String(c.className))->miUniqueID) << c.index;
    }
}

TEST_F(StyleGuideRefTest, ACopyTakesNoGroupAndAssignmentKeepsTheTargetsGroup) {
    StyleGuide* guide = Guide("duo.style", {"Calm", "Angry"});
    StyleGuideRef source = RefTo(guide, "duo.style", "Angry");
    source.mPaletteClassGroupUID = 31;
    source.mOverridden = true;
    source.mPalettesUsed.AddElement(true);

    const StyleGuideRef copy(source);
    EXPECT_EQ(copy.mPaletteClassGroupUID, -1);
    EXPECT_EQ(copy.mPaletteClassUID, source.mPaletteClassUID);
    EXPECT_TRUE(copy.mOverridden);
    EXPECT_EQ(copy.mPalettesUsed.GetSize(), 1);
    EXPECT_EQ(copy.mhStyleGuide.GetObject(), guide);

    StyleGuideRef target;
    target.mPaletteClassGroupUID = 77;
    target = source;
    EXPECT_EQ(target.mPaletteClassGroupUID, 77);
    EXPECT_EQ(target.mPaletteClassUID, source.mPaletteClassUID);
    StyleGuideRef fresh;
    fresh = source;
    EXPECT_EQ(fresh.mPaletteClassGroupUID, -1);
}

// The override map as stored: a count, then each key's and value's resource-name Symbol. A key
// stored twice is one entry holding the value read last.
TEST_F(StyleGuideRefTest, TheOverrideMapIsStoredAsTheTableGivesIt) {
    const auto name = [](const char* text) { return Symbol(text).GetCRC(); };
    StyleGuideMapper written;
    written.mStyleGuideMap[GuideHandle("old.style")] = GuideHandle("new.style");
    const StreamImage image = WriteImage(written);
    const Bytes expected =
        Block(ByteWriter().I32(1).U64(name("old.style")).U64(name("new.style")).Get());  // mStyleGuideMap
    EXPECT_EQ(image.mMain, expected);

    const Bytes twice = Block(ByteWriter()
                                  .I32(2)
                                  .U64(name("old.style"))
                                  .U64(name("new.style"))
                                  .U64(name("OLD.STYLE"))
                                  .U64(name("other.style"))
                                  .Get());
    auto* read = new StyleGuideMapper();
    ASSERT_EQ(ReadBytes(*read, image.With(twice)), eMetaOp_Succeed);
    ASSERT_EQ(read->mStyleGuideMap.size(), 1u);
    Cache("project.sgm", read);
    SetPreference("Style Guide Override Map", String("project.sgm"));
    EXPECT_EQ(GetStyleGuideOverride(GuideHandle("Old.Style")).GetObjectName(), Symbol("other.style"));
    EXPECT_EQ(GetStyleGuideOverride(GuideHandle("new.style")).GetHandleObjectInfo(), nullptr);
}

// ---- Copying and merging ------------------------------------------------------------------

TEST_F(StyleGuideRefTest, CopyKeepsIdsAndMergesTakeFreshOnes) {
    StyleGuide* source = Guide("source.style", {"Calm", "Angry"});
    source->mbGeneratesLookAts = false;

    StyleGuide copy;
    AddClasses(copy, {"Old"});
    copy.CopyFrom(*source);
    ASSERT_EQ(copy.mPaletteClassPtrs.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copy.mPaletteClassPtrs[i]->miUniqueID, source->mPaletteClassPtrs[i]->miUniqueID);
        EXPECT_EQ(copy.mPaletteClassPtrs[i]->mName, source->mPaletteClassPtrs[i]->mName);
        EXPECT_NE(copy.mPaletteClassPtrs[i].Get(), source->mPaletteClassPtrs[i].Get());
    }
    EXPECT_EQ(copy.mDefPaletteClassID, source->mDefPaletteClassID);
    EXPECT_FALSE(copy.mbGeneratesLookAts);
    EXPECT_EQ(copy.AddPaletteClass(false)->miUniqueID, source->miNextUniqueID);

    // A whole-guide merge: copies of every class after the guide's own, each with a new id.
    StyleGuide merged;
    AddClasses(merged, {"Calm"});
    const int32_t next = merged.miNextUniqueID;
    MergeInGuideInfo all;
    all.mhSrcGuide = GuideHandle("source.style");
    merged.MergeIn(all);
    ASSERT_EQ(merged.mPaletteClassPtrs.GetSize(), 3);
    EXPECT_EQ(merged.mPaletteClassPtrs[1]->mName, String("Calm"));  // two of that name now
    EXPECT_EQ(merged.mPaletteClassPtrs[2]->mName, String("Angry"));
    EXPECT_GE(merged.mPaletteClassPtrs[1]->miUniqueID, next);
    EXPECT_GT(merged.mPaletteClassPtrs[2]->miUniqueID, merged.mPaletteClassPtrs[1]->miUniqueID);
    EXPECT_FALSE(merged.mbGeneratesLookAts);  // the guide-level settings came along

    // Reading the merged guide back repairs a default id that names no class.
    merged.mDefPaletteClassID = 9999;
    const StreamImage image = WriteImage(merged);
    StyleGuide read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_NE(read.GetDefaultPaletteClass(), nullptr);
}

TEST_F(StyleGuideRefTest, MoodMergesTakeOnlyTheNamedClasses) {
    Guide("source.style", {"Calm", "Angry"})->mbGeneratesLookAts = false;
    struct Case {
        std::initializer_list<const char*> moods;
        int expectedClasses;
    };
    for (const Case& c : {Case{{}, 1}, Case{{"angry"}, 1}, Case{{"Angry"}, 2}, Case{{"Angry", "Calm"}, 3}}) {
        StyleGuide guide;
        AddClasses(guide, {"Mine"});
        const int32_t defaultID = guide.mDefPaletteClassID;
        MergeInMoodInfo moods;
        moods.mhSrcGuide = GuideHandle("source.style");
        for (const char* mood : c.moods)
            moods.mMoodNames.insert(String(mood));
        guide.MergeIn(moods);
        EXPECT_EQ(guide.mPaletteClassPtrs.GetSize(), c.expectedClasses);
        EXPECT_TRUE(guide.mbGeneratesLookAts);  // guide-level settings never copied
        EXPECT_EQ(guide.mDefPaletteClassID, defaultID);
    }
    StyleGuide untouched;
    AddClasses(untouched, {"Mine"});
    untouched.MergeIn(MergeInGuideInfo());  // no source guide
    EXPECT_EQ(untouched.mPaletteClassPtrs.GetSize(), 1);
    MergeInGuideInfo itself;  // a guide merged into itself stays as it was
    itself.mhSrcGuide = GuideHandle("source.style");
    itself.mhSrcGuide.GetObject()->MergeIn(itself);
    EXPECT_EQ(itself.mhSrcGuide.GetObject()->mPaletteClassPtrs.GetSize(), 2);
}

}  // namespace style_guide_ref_test

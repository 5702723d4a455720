/*
 * Checks a style guide's list of palette classes in memory and in its stored form. The in-memory
 * tests cover identifiers, names, the default class and list growth; the stored-form tests write a
 * guide to an image, compare or patch the bytes of its main section, and read them into a second
 * guide. Writing is not a passive step: it can change identifiers, the default and the flags of
 * the guide being written, so several tests inspect the source guide after the write. The last
 * test loads the resources the classes refer to.
 */
#include "acting/ActingTestSupport.h"
#include "acting/style/StyleGuide.h"
#include "animation/Animation.h"
#include "support/engine/ConsoleCapture.h"

namespace style_guide_test {

using namespace actingtest;

// Adds two helpers to the acting test base and no state of its own, so each test builds its guides
// from scratch. On a new guide AddClasses yields identifiers 1, 2, 3 in the order of the names,
// and the tests rely on those numbers.
class StyleGuideTest : public ActingDataTest {
protected:
    // A guide with the classes named, the first the default, each with an alternate name.
    static void AddClasses(StyleGuide& guide, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            ActingPaletteClass* paletteClass = guide.AddPaletteClass(true);
            paletteClass->mName = name;
            paletteClass->mAlternateNames.AddElement(String(name) + "-alt");
        }
    }
    // Offsets in a written guide's main section: the flags word and the older default index.
    struct GuideLayout {
        size_t mFlags = 0;
        size_t mEmbeddedClasses = 0;
    };
    // Finds the fields by walking the two leading blocks, each of which starts with a size that
    // counts its own four bytes. A generator block holding one int32 has size 8, so the owner
    // block starts at offset 8; if that one has size N, the flags are at 8 + N + 5. The owner
    // block varies with the property keys, so the offset can't be a constant.
    static GuideLayout Layout(const Bytes& main) {
        int32_t generatorSize = 0, ownerSize = 0;
        std::memcpy(&generatorSize, main.data(), 4);
        std::memcpy(&ownerSize, main.data() + generatorSize, 4);
        GuideLayout layout;
        layout.mFlags = size_t(generatorSize + ownerSize) + 4 + 1;  // after mDefPaletteClassID and the bool
        layout.mEmbeddedClasses = layout.mFlags + 4;
        return layout;
    }
};

TEST_F(StyleGuideTest, NewGuidesDeclareTheirActingPropertiesWithoutPreferences) {
    StyleGuide guide;
    EXPECT_EQ(guide.mDefPaletteClassID, -1);
    EXPECT_TRUE(guide.mbGeneratesLookAts);
    EXPECT_EQ(guide.GetOverrideProps()->GetNumKeys(false), 12);
    EXPECT_FLOAT_EQ(guide.GetScaleMultiplierRange().min, 1.0f);
    EXPECT_FLOAT_EQ(guide.GetContributionMultiplierRange().max, 1.0f);
    EXPECT_FLOAT_EQ(guide.GetTimeBetweenActionsMultiplierRange().max, 1.0f);
    EXPECT_EQ(guide.GetPriority(), 0);
    EXPECT_EQ(guide.GetDefaultPaletteClass(), nullptr);
    // With no classes only the label is left. Otherwise each class name, and the default's name
    // after the label, is followed by a space.
    EXPECT_EQ(guide.GetSummary(), String("Default: "));
}

TEST_F(StyleGuideTest, ClassesAreFoundByIdentifierAndByName) {
    StyleGuide guide;
    AddClasses(guide, {"Calm", "Angry", "Sad"});
    // Calm precedes Sad in the list, so a search that tried the name and alternates of each class
    // in a single pass would stop at Calm when asked for "SAD".
    guide.FindPaletteClassByUID(1)->mAlternateNames.AddElement(String("sad"));
    EXPECT_EQ(guide.mDefPaletteClassID, 1);
    EXPECT_EQ(guide.GetDefaultPaletteClass()->mName, String("Calm"));
    EXPECT_EQ(guide.FindPaletteClassByUID(2)->mName, String("Angry"));
    // A primary name beats an earlier class's alternate name; case does not matter.
    EXPECT_EQ(guide.FindPaletteClassByName(String("SAD"))->mName, String("Sad"));
    EXPECT_EQ(guide.FindPaletteClassByName(String("angry-ALT"))->mName, String("Angry"));
    EXPECT_EQ(guide.FindPaletteClassByName(String("bored")), nullptr);
    // Only 1 to 3 are in use, so 9 is refused.
    EXPECT_FALSE(guide.SetDefaultPaletteClass(9));
    EXPECT_TRUE(guide.SetDefaultPaletteClass(3));
    EXPECT_EQ(guide.GetSummary(), String("Calm Angry Sad Default: Sad "));
    // The classes hang under the guide's overrides.
    EXPECT_EQ(guide.FindPaletteClassByUID(2)->GetPriority(), guide.GetPriority());

    // The first call adds the user class to the same list, taking it from three to four; the
    // second finds that one again. Adding it must not disturb the default, which stays at 3.
    ActingPaletteClass* user = guide.GetUserPaletteClass();
    EXPECT_EQ(user->mName, String("__uSeR_pAl_cLaSS___"));
    EXPECT_EQ(guide.GetUserPaletteClass(), user);
    EXPECT_EQ(guide.mPaletteClassPtrs.GetSize(), 4);
    EXPECT_EQ(guide.mDefPaletteClassID, 3);
}

TEST_F(StyleGuideTest, RemovingTheDefaultPassesItOn) {
    StyleGuide guide;
    AddClasses(guide, {"Calm", "Angry"});
    guide.RemovePaletteClass(1);
    EXPECT_EQ(guide.mDefPaletteClassID, 2);
    // An unknown identifier removes nothing, so Angry remains.
    guide.RemovePaletteClass(7);
    EXPECT_EQ(guide.mPaletteClassPtrs.GetSize(), 1);
    // With the last class gone, the default goes back to -1, the value a new guide has.
    guide.RemovePaletteClass(2);
    EXPECT_EQ(guide.mDefPaletteClassID, -1);
    EXPECT_TRUE(guide.mPaletteClassPtrs.IsEmpty());
}

// A full class list grows by the larger of 4 and its capacity, whoever appends: a new class,
// a copy or a conversion.
TEST_F(StyleGuideTest, TheClassListGrowsByFour) {
    StyleGuide guide;
    struct Case {
        int classes;
        int capacity;
    };
    // The count runs on across the cases, so a single list grows through all of them: capacity 0 +
    // 4 = 4, then 4 + 4 = 8 at the fifth class, then 8 + 8 = 16 at the ninth.
    int added = 0;
    for (const Case& c : {Case{1, 4}, Case{4, 4}, Case{5, 8}, Case{9, 16}}) {
        while (added < c.classes) {
            guide.AddPaletteClass(false);
            ++added;
        }
        EXPECT_EQ(guide.mPaletteClassPtrs.GetCapacity(), c.capacity) << c.classes;
    }
    // Nine classes copied into an exact allocation would give a capacity of 9; 16 shows that the
    // copy grows by the same steps.
    StyleGuide copy;
    copy.CopyFrom(guide);
    EXPECT_EQ(copy.mPaletteClassPtrs.GetCapacity(), 16);
}

// The repairs of a read run on a write too, so the guide in memory is the one its file gives.
TEST_F(StyleGuideTest, WritingRepairsIdsAndTheDefaultAsReadingDoes) {
    StyleGuide written;
    AddClasses(written, {"Calm", "Angry"});
    // Zero counts as no identifier. The replacement is 3 and not the former 2, because 1 and 2
    // have already been handed out and the generator only moves forward.
    written.mPaletteClassPtrs[1]->miUniqueID = 0;
    // No class has this identifier, so the default falls back to the first class, identifier 1.
    written.mDefPaletteClassID = 9999;
    const StreamImage image = WriteImage(written);
    EXPECT_EQ(written.mDefPaletteClassID, 1);
    EXPECT_EQ(written.mPaletteClassPtrs[1]->miUniqueID, 3);

    StyleGuide read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mPaletteClassPtrs.GetSize(), 2);
    EXPECT_EQ(read.mDefPaletteClassID, written.mDefPaletteClassID);
    EXPECT_EQ(read.mPaletteClassPtrs[1]->miUniqueID, written.mPaletteClassPtrs[1]->miUniqueID);
}

TEST_F(StyleGuideTest, ASmallGuideIsStoredAsTheTableGivesIt) {
    StyleGuide guide;
    // A new guide has property keys of its own; they are cleared so that the owner block has its
    // empty form and the whole section can be spelled out below.
    guide.GetOverrideProps()->ClearKeys(true);
    guide.mbGeneratesLookAts = false;
    const StreamImage image = WriteImage(guide);
    // The order here is the file format. The bool is stored as the character '0', not as a zero
    // byte, and the class count comes last, which other tests use when they cut or overwrite the
    // final four bytes.
    const Bytes expected = ByteWriter()
                               .Append(Block(ByteWriter().I32(1).Get()))  // Baseclass_UID::Generator
                               .Append(EmptyOwnerBlock())                 // Baseclass_ActingOverridablePropOwner
                               .I32(-1)                                   // mDefPaletteClassID
                               .U8('0')                                   // mbGeneratesLookAts
                               .I32(1)                                    // mFlags
                               .Append(Block(ByteWriter().I32(0).Get()))  // mPaletteClasses, empty
                               .I32(-1)                                   // mDefPaletteClassIndex
                               .I32(0)                                    // the class count
                               .Get();
    EXPECT_EQ(image.mMain, expected);

    StyleGuide read;
    // The reader's own keys are cleared too, so that the bytes it writes back can be compared with
    // the same expected section.
    read.GetOverrideProps()->ClearKeys(true);
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_FALSE(read.mbGeneratesLookAts);
    EXPECT_EQ(read.mFlags.mFlags, 1);
    EXPECT_TRUE(read.mPaletteClassPtrs.IsEmpty());
    EXPECT_EQ(WriteImage(read).mMain, expected);
}

TEST_F(StyleGuideTest, GuidesRoundTripAndReadingKeepsTheGenerator) {
    StyleGuide written;
    AddClasses(written, {"Calm", "Angry", "Sad"});
    written.SetDefaultPaletteClass(2);
    written.SetFadeTime(0.75f);
    written.FindPaletteClassByUID(3)->AddPaletteGroup(String("Sulk"));
    // Calm goes after the default was moved to Angry, so the default is unaffected. Positions
    // shift but identifiers don't: Angry is now at index 0 with 2, Sad at index 1 with 3.
    written.RemovePaletteClass(1);
    // The write sets the flag again, as the check after it shows; a guide holding classes by
    // pointer must not be stored as the older form.
    written.mFlags.mFlags = 0;
    const StreamImage image = WriteImage(written);
    EXPECT_EQ(written.mFlags.mFlags, 1);

    StyleGuide read;
    // The stream is opened by hand because its flags are needed after the read. The conversion
    // flag must stay clear for a guide already in the current form.
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(image.mMain)), eMetaStream_Read, {}));
    ASSERT_EQ(Meta_SerializeFull(&stream, &read, GetTypeDescription<StyleGuide>()), eMetaOp_Succeed);
    EXPECT_EQ(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    stream.Close();
    // Three identifiers were handed out, so the next is 4 although two classes remain. Deriving it
    // from the list size would give 3, which Sad already has.
    EXPECT_EQ(read.miNextUniqueID, 4);
    ASSERT_EQ(read.mPaletteClassPtrs.GetSize(), 2);
    EXPECT_EQ(read.mPaletteClassPtrs[0]->miUniqueID, 2);
    EXPECT_EQ(read.mPaletteClassPtrs[1]->miUniqueID, 3);
    EXPECT_EQ(read.GetDefaultPaletteClass()->mName, String("Angry"));
    // Index 0 belongs to another group of the class, so Sulk is at 1.
    EXPECT_EQ(read.mPaletteClassPtrs[1]->mPaletteGroupPtrs[1]->mName, String("Sulk"));
    // The fade time was set on the guide and not on the class. Reading it through the class shows
    // that its link to the guide's properties is restored.
    EXPECT_FLOAT_EQ(read.mPaletteClassPtrs[1]->GetFadeTime(), 0.75f);
}

// The older form: three classes by value and the default by index, without the 0x1 flag.
TEST_F(StyleGuideTest, OlderGuidesConvertTheirEmbeddedClasses) {
    StyleGuide older;
    for (const char* name : {"Calm", "Angry", "Sad"}) {
        ActingPaletteClass* embedded = older.mPaletteClasses.AddElement();
        embedded->mName = name;
        // The size already includes the new element, so the identifiers are 11, 12 and 13.
        embedded->miUniqueID = 10 + int32_t(older.mPaletteClasses.GetSize());
        embedded->AddPalette()->mName = String(name) + " gestures";
        embedded->AddPaletteGroup(String("Fidget"));
    }
    older.miNextUniqueID = 20;
    older.mDefPaletteClassIndex = 5;
    // The write gives the current form with an empty pointer list. Clearing the flags word and
    // dropping the trailing count, which is 0 here, turns it into the older one.
    const StreamImage image = WriteImage(older);
    Bytes main = image.mMain;
    const GuideLayout layout = Layout(main);
    const int32_t noFlags = 0;
    std::memcpy(main.data() + layout.mFlags, &noFlags, 4);
    main.resize(main.size() - 4);  // no class count in the older form

    StyleGuide read;
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(main)), eMetaStream_Read, {}));
    ASSERT_EQ(Meta_SerializeFull(&stream, &read, GetTypeDescription<StyleGuide>()), eMetaOp_Succeed);
    // The flag tells the caller that the guide in memory no longer matches the form it was read
    // from.
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    stream.Close();
    EXPECT_TRUE(read.mPaletteClasses.IsEmpty());
    ASSERT_EQ(read.mPaletteClassPtrs.GetSize(), 3);
    const char* names[] = {"Calm", "Angry", "Sad"};
    for (int i = 0; i < 3; ++i) {
        ActingPaletteClass& converted = *read.mPaletteClassPtrs[i];
        EXPECT_EQ(converted.mName, String(names[i]));
        EXPECT_EQ(converted.miUniqueID, 11 + i);
        // The conversion reaches inside each class as well: the palette added by value must arrive
        // in the pointer list with its name.
        ASSERT_EQ(converted.mPalettePtrs.GetSize(), 1);
        EXPECT_EQ(converted.mPalettePtrs[0]->mName, String(names[i]) + " gestures");
        EXPECT_EQ(converted.mPaletteGroupPtrs.GetSize(), 2);
        EXPECT_EQ(converted.GetPriority(), read.GetPriority());
    }
    // Index 5 of three classes: the first.
    EXPECT_EQ(read.mDefPaletteClassID, 11);
    // The index is cleared once the identifier is known, leaving one record of the default.
    EXPECT_EQ(read.mDefPaletteClassIndex, -1);
    EXPECT_EQ(read.mFlags.mFlags, 1);

    // Written again, it takes the current form.
    const StreamImage again = WriteImage(read);
    StyleGuide current;
    ASSERT_EQ(ReadBytes(current, again.With(again.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(current.mPaletteClassPtrs.GetSize(), 3);
    EXPECT_EQ(current.mDefPaletteClassID, 11);
}

TEST_F(StyleGuideTest, DamagedClassListsAreRefused) {
    StyleGuide written;
    AddClasses(written, {"Calm"});
    const StreamImage image = WriteImage(written);
    StyleGuide empty;
    empty.GetOverrideProps()->ClearKeys(true);
    // With no classes the count is the last four bytes, so it can be overwritten with the largest
    // int32 while no class data follows it. The read has to fail and leave the list empty.
    Bytes main = WriteImage(empty).mMain;
    const int32_t many = 0x7fffffff;
    std::memcpy(main.data() + main.size() - 4, &many, 4);
    StyleGuide read;
    EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    EXPECT_TRUE(read.mPaletteClassPtrs.IsEmpty());
    // Cut short in the middle of a class.
    StyleGuide cut;
    EXPECT_NE(ReadBytes(cut, image.Truncated(image.mMain.size() - 9)), eMetaOp_Succeed);
}

TEST_F(StyleGuideTest, LoadingDependantsNamesWhatIsMissing) {
    StyleGuide empty;
    // A guide without classes has nothing to load, which counts as success.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &empty, GetTypeDescription<StyleGuide>(), nullptr, nullptr),
              eMetaOp_Succeed);
    StyleGuide guide;
    AddClasses(guide, {"Calm"});
    guide.FindPaletteClassByUID(1)->AddPalette()->AddResource(Symbol("missing_gesture.anm"),
                                                              GetTypeDescription<Animation>());
    // The capture has to exist before the operation runs, or the message would not be caught.
    ConsoleCapture console;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &guide, GetTypeDescription<StyleGuide>(), nullptr, nullptr),
              eMetaOp_Fail);
    EXPECT_TRUE(console.Contains("Failed to load all dependant resources")) << console.CountContaining("");
}

}  // namespace style_guide_test

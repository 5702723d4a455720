// Classic dialog lines and texts: the export row a line writes for the line lists, the report
// of acting commands that do not parse, record replacement, copies, the default property set
// and what the two descriptions allow.
#include <gtest/gtest.h>

#include <string>

#include "acting/mapping/ActorAgentMapper.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace dialog_line_test {

// Record 57: ANNA's line with a look, two act commands, a stop, a note and a piece that is no
// command. Record 58: a shared line without speaker. Record 59: nothing but text and a note.
// Records 60 to 62: lines whose commands fail or parse.
constexpr const char* kMarkedText = "Hello {look} there [smile] {Intensity:5} {stop} {FaceAccent3} {bogus words}";

// The fixture runs the engine with a current language database of records 57 to 62 and one
// resource in which Line() makes the lines under test. A line made here holds a record number and
// no text of its own, so speaker, text and shared flag come from that database.
class DialogLineTest : public ::testing::Test {
protected:
    // The steps build on each other: the engine has to run before handles and tables are used, and
    // the database is registered under its name before that name is made the current one.
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        // The preferences are a generated set that starts empty, so a test has no actor map unless
        // it stores one itself.
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        ResourcePatchSet::Create(Symbol("english"), 0, 0);
        auto* database = new LanguageDatabase();
        database->mName = "English.langdb";
        AddRecord(*database, 57, "ANNA", kMarkedText, false);
        AddRecord(*database, 58, "", "Hi", true);
        AddRecord(*database, 59, "ANNA", "Just words [quietly]", false);
        AddRecord(*database, 60, "ANNA", "Hi {bogus words} and {look at} then {look}", false);
        AddRecord(*database, 61, "ANNA", "Well {} then", false);
        AddRecord(*database, 62, "ANNA", "Hi {look} {pause 1.5}", false);
        const Symbol symbol("English.langdb");
        // The name registered here and the one given to SetLanguageDatabase have to match, because
        // the database is chosen by name.
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                                &symbol);
        Localization::SetLanguageDatabase(String("English.langdb"));
        // This name comes back as the second column of the exported rows.
        mResource.mName = "quay";
    }
    // Undoes SetUp while the engine still runs; Shutdown comes last because the calls before it
    // work on engine state.
    void TearDown() override {
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // Indexing the map creates the record when the id is new. The id is then stored in the record
    // as well, so that key and record agree. An empty prefix gives a record without speaker.
    static void AddRecord(LanguageDatabase& database, int id, const char* prefix, const char* text, bool shared) {
        LanguageResource& record = database.mLanguageResources[id];
        record.SetId(id);
        record.SetPrefix(String(prefix));
        record.SetText(String(text));
        record.SetShared(shared);
    }
    // Adds another line to mResource on each call, so two calls with the same record give two
    // separate lines that refer to it.
    Ptr<DialogLine> Line(int record) {
        Ptr<DialogLine> line;
        mResource.AddNewLine(&line);
        line->mLangResProxy.mLangID = record;
        return line;
    }

    // GoogleTest builds this member before SetUp and destroys it after TearDown, so the resource
    // and its lines outlast the engine's Shutdown.
    DialogResource mResource;
};

// One row of the export table. mExpected is the whole row, tabs and blanks included, so a moved
// column or a lost blank fails the comparison.
struct ExportCase {
    const char* mName;
    int mRecord;
    int mNumber;
    int mWidth;
    // When false, ExportRow gets a null pointer and mOptions is ignored, which is a different
    // input from options left at their defaults.
    bool mHasOptions;
    LineExportOptions mOptions;
    std::string mExpected;
};

// Starts from the default options and lets the function switch on what a case needs. The parameter
// is a plain function pointer, so the lambdas in the table must not capture anything.
LineExportOptions Options(void (*set)(LineExportOptions&)) {
    LineExportOptions options;
    set(options);
    return options;
}

// The width is a minimum for the number: 30 at width 6 gives 000030, while 1234567 at width 3
// stays whole. Listing and removing are separate choices: an act can be listed while the text
// keeps it, or cut without being listed.
TEST_F(DialogLineTest, ExportRowsHoldTheFixedColumnsAndTheAskedLists) {
    const std::string head = "57\tquay\tANNA\t";
    // The blanks around a removed command stay, so cutting {look} leaves two blanks between
    // "Hello" and "there". {stop} survives when only looks or only acts are removed and goes when
    // both are. {bogus words} stays in all of these texts.
    const ExportCase cases[] = {
        {"no options: markup unchanged", 57, 30, 6, false, {}, head + kMarkedText + "\t000030\tfalse"},
        {"number longer than width", 57, 1234567, 3, true, {}, head + kMarkedText + "\t1234567\tfalse"},
        {"negative width pads nothing", 57, 5, -2, true, {}, head + kMarkedText + "\t5\tfalse"},
        {"shared line without speaker", 58, 7, 0, false, {}, "58\tquay\t\tHi\t7\ttrue"},
        {"looks listed and cut", 57, 30, 6, true,
         Options([](LineExportOptions& o) { o.mbRemoveLookCommands = o.mbListLookCommands = true; }),
         head + "Hello  there [smile] {Intensity:5} {stop} {FaceAccent3} {bogus words}\t000030\tfalse\t{look}"},
        {"acts listed, joined, and cut", 57, 1, 2, true,
         Options([](LineExportOptions& o) { o.mbRemoveActCommands = o.mbListActCommands = true; }),
         head + "Hello {look} there [smile]  {stop}  {bogus words}\t01\tfalse\t{Intensity:5}, {FaceAccent3}"},
        {"both removed: plain stops go too", 57, 1, 1, true,
         Options([](LineExportOptions& o) { o.mbRemoveActCommands = o.mbRemoveLookCommands = true; }),
         head + "Hello  there [smile]    {bogus words}\t1\tfalse"},
        {"acts listed only: text kept", 57, 1, 1, true,
         Options([](LineExportOptions& o) { o.mbListActCommands = true; }),
         head + kMarkedText + "\t1\tfalse\t{Intensity:5}, {FaceAccent3}"},
        {"notes listed and stripped", 57, 1, 1, true,
         Options([](LineExportOptions& o) { o.mbStripNotes = o.mbListNotes = true; }),
         head + "Hello {look} there  {Intensity:5} {stop} {FaceAccent3} {bogus words}\t1\tfalse\t[smile]"},
        {"every column, no command in the text", 59, 2, 3, true,
         Options([](LineExportOptions& o) {
             // Four list columns mean four more tabs after the shared flag. Only the first, the
             // notes, has content; an empty column still keeps its tab, so later columns do not
             // shift.
             o.mbListNotes = o.mbListActCommands = o.mbListLookCommands = o.mbCheckVoiceFile = true;
         }),
         "59\tquay\tANNA\tJust words [quietly]\t002\tfalse\t[quietly]\t\t\t"},
        {"voice file that no location holds", 58, 3, 1, true,
         Options([](LineExportOptions& o) { o.mbCheckVoiceFile = true; }), "58\tquay\t\tHi\t3\ttrue\t"},
        {"known actors only: ANNA plays no agent", 57, 1, 1, true,
         Options([](LineExportOptions& o) { o.mbKnownActorsOnly = true; }), ""},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // The old content must be gone from the result even when the line is filtered out, as in
        // the last case, where an empty string is expected.
        String out("stale");
        Line(c.mRecord)->ExportRow(out, c.mNumber, c.mWidth, c.mHasOptions ? &c.mOptions : nullptr);
        EXPECT_EQ(std::string(out.c_str()), c.mExpected);
    }
}

// The map reaches ExportRow through the preferences, not as an argument. With ANNA mapped, record
// 59 gives a row; record 58 has no speaker to look up and gives an empty one.
TEST_F(DialogLineTest, KnownActorsOnlyExportsTheLinesOfMappedSpeakers) {
    auto* mapper = new ActorAgentMapper();
    ActorAgentMapper::SetAgent(mapper->mActorAgentMap, String("ANNA"), String("anna"));
    // The address used here must equal the value stored under "Actor to Agent Map" below. The
    // non-purgable flag keeps the mapper in the cache, as this test writes no file to load it
    // from.
    HandleObjectCache::Get()
        ->SetCachedObject(ResourceAddress(Symbol("project.aam")), mapper, GetTypeDescription<ActorAgentMapper>())
        .GetHandleObjectInfo()
        ->SetNonPurgable(true);
    (*GameEngine::GetPreferences())->SetKeyValue(Symbol("Actor to Agent Map"), String("project.aam"));
    // The same option as in the last case of the export table, where ANNA's line gave an empty row
    // for want of a map.
    LineExportOptions options;
    options.mbKnownActorsOnly = true;
    const struct {
        int mRecord;
        const char* mExpected;
    } cases[] = {{59, "59\tquay\tANNA\tJust words [quietly]\t04\tfalse"}, {58, ""}};
    for (const auto& c : cases) {
        String out;
        Line(c.mRecord)->ExportRow(out, 4, 2, &options);
        EXPECT_EQ(std::string(out.c_str()), c.mExpected) << c.mRecord;
    }
}

// Only text between braces is checked, so the bracketed note of record 59 does not count. Failing
// pieces are listed in the order of the text: record 60 reports "bogus words" and "look at" but
// not its valid {look}. Without a failure even the heading is left out.
TEST_F(DialogLineTest, ActingCommandReportsListThePiecesThatFailToParse) {
    const std::string heading = "The following acting commands failed to parse:\n" + std::string(53, '-') + "\n";
    struct Case {
        const char* mName;
        int mRecord;
        bool mValid;
        std::string mReport;
    } cases[] = {
        {"no piece between braces", 59, true, ""},
        {"every piece parses", 62, true, ""},
        {"two failing pieces among one that parses", 60, false, heading + "- bogus words\n- look at\n"},
        {"an empty piece fails", 61, false, heading + "- \n"},
        {"a piece that is no command", 57, false, heading + "- bogus words\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Filled beforehand so that the valid cases prove the report is emptied and not just left
        // alone.
        String report("stale");
        EXPECT_EQ(Line(c.mRecord)->ValidateActingCommands(report), c.mValid);
        EXPECT_EQ(std::string(report.c_str()), c.mReport);
    }
}

TEST_F(DialogLineTest, ReplacingARecordIdChangesOnlyTheLineThatNamesTheOldOne) {
    struct Case {
        int mCurrent, mOld, mNew, mExpected;
    } cases[] = {{57, 57, 58, 58}, {57, 59, 58, 57}, {-1, -1, 58, 58}, {57, -1, 58, 57}};
    // -1, the number of a line without a record, is compared like any other: such a line takes 58
    // when the old id is -1, while the line on 57 ignores the same call.
    for (const Case& c : cases) {
        Ptr<DialogLine> line = Line(c.mCurrent);
        line->ReplaceLangResID(c.mOld, c.mNew);
        EXPECT_EQ(line->mLangResProxy.mLangID, c.mExpected) << c.mCurrent << " " << c.mOld;
    }
}

TEST_F(DialogLineTest, CopiesTakeTheRecordAndTheSharedPartButKeepTheirOwnIdentity) {
    Ptr<DialogLine> source = Line(57);
    source->mDependentVisBranch = "harbour";
    source->mDescriptiveName = "greeting";
    source->mParentUID = 77;
    // The copy has the same owner but is not entered in it, hence UID, parent UID and ID of 0 and
    // no descriptive name, although the source has a parent UID of 77 and a name.
    DialogLine copy(*source);
    EXPECT_EQ(copy.mDialogElemType, DialogBase::eLine);
    EXPECT_EQ(copy.GetOwner(), &mResource);
    EXPECT_EQ(copy.mLangResProxy.mLangID, 57);
    EXPECT_EQ(std::string(copy.mDependentVisBranch.c_str()), "harbour");
    EXPECT_EQ(copy.mUID, 0u);
    EXPECT_EQ(copy.mParentUID, 0u);
    EXPECT_TRUE(copy.mDescriptiveName.empty());
    EXPECT_EQ(copy.GetID(), 0);  // not in the resource's map

    Ptr<DialogLine> target = Line(58);
    // Read before the assignment, which must change the record from 58 to 57 and leave this UID as
    // it was.
    const uint32_t targetUID = target->mUID;
    *target = *source;
    EXPECT_EQ(target->mLangResProxy.mLangID, 57);
    EXPECT_EQ(target->mUID, targetUID);

    Ptr<DialogText> text;
    mResource.CreateResText(&text, String("Sign"));
    text->mLangResProxy.mLangID = 58;
    // Unlike a line's descriptive name, the name of a text goes along with the copy.
    DialogText textCopy(*text);
    EXPECT_EQ(textCopy.mDialogElemType, DialogBase::eText);
    EXPECT_EQ(std::string(textCopy.mName.c_str()), "Sign");
    EXPECT_EQ(textCopy.GetLangResProxy().mLangID, 58);
    // A text is shown by its name even when its record holds text.
    EXPECT_EQ(std::string(text->GetLangResProxy().GetText(true).c_str()), "Hi");
    EXPECT_EQ(std::string(text->GetDisplayName(true).c_str()), "Sign");
}

TEST_F(DialogLineTest, TheDefaultLinePropertiesAreOnlyLookedUp) {
    EXPECT_FALSE(DialogLine::GetDefaultProps().GetHandleObjectInfo());
    // The lookup before this call finds nothing and creates nothing. After it, the lookup must
    // return the very same handle info, so both functions have to agree on the object's name.
    Handle<PropertySet> made = DialogLine::CreateDefaultProps();
    ASSERT_TRUE(made.GetHandleObjectInfo());
    EXPECT_TRUE(made.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    EXPECT_EQ(DialogLine::GetDefaultProps().GetHandleObjectInfo(), made.GetHandleObjectInfo());
}

TEST_F(DialogLineTest, LinesAreMadeThroughTheirDescriptionAndTextsAreNot) {
    MetaClassDescription* lineType = GetTypeDescription<DialogLine>();
    ASSERT_NE(lineType->mpLifecycle, nullptr);
    // Creates a line outside any resource, which therefore starts without a record (-1) and has to
    // be given back through mpDelete below.
    void* made = lineType->mpLifecycle->mpCreate();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<DialogLine*>(made)->mLangResProxy.mLangID, -1);
    lineType->mpLifecycle->mpDelete(made);

    MetaClassDescription* textType = GetTypeDescription<DialogText>();
    ASSERT_NE(textType->mpLifecycle, nullptr);
    // The lifecycle entry exists for texts too, but its create function returns null, so generic
    // code has to check the result. A text can still be constructed directly, as the next line
    // does.
    EXPECT_EQ(textType->mpLifecycle->mpCreate(), nullptr);
    DialogText text;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_DeclareSupport, &text, textType, nullptr, nullptr), eMetaOp_Succeed);
}

}  // namespace dialog_line_test

// The classic dialog system's line records and language databases: the record rules, the
// lookups and the switch of the current database.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreResource.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/LanguageResourceProxy.h"
#include "voice/language/Localization.h"

// Covers which fields count for equality, what an assignment leaves behind and what a masked copy
// takes over. Each part starts from records whose fields are set apart on purpose, so a field
// copied or compared by mistake shows up.
TEST(LanguageResource, EqualityAssignmentAndMaskedCopies) {
    LanguageResource a;
    a.SetId(7);
    a.SetText(String("Hello"));
    LanguageResource b = a;
    EXPECT_TRUE(a == b);
    b.SetChanged(false);
    // The flag is set and then cleared again, so both records end with equal flags. What still
    // differs from a is the change state and what GetLength stored while it looked for the length.
    b.SetFlags(Flags(LanguageResource::kIsSilent));
    b.SetFlags(Flags());
    b.GetLength();
    EXPECT_TRUE(a == b) << "change state and length fields take no part";
    b.mbNoAnim = true;
    EXPECT_FALSE(a == b);

    // The lip-sync animation object is never shared by an assignment.
    a.mpLipsyncAnimation = new Animation();
    // Constructed first and assigned afterwards, so the assignment operator runs and not the copy
    // constructor. The target ends with a null animation while the source keeps its own.
    LanguageResource c;
    c = a;
    EXPECT_EQ(c.mpLipsyncAnimation.Get(), nullptr);
    EXPECT_NE(a.mpLipsyncAnimation.Get(), nullptr);

    // Mask 34: text (normalised) and shared; nothing else, the destination marked changed.
    LanguageResource source, target;
    source.SetPrefix(String("MARINA"));
    // Written straight to the field, because SetText would already normalise it. The "\r\n" turned
    // into "\n" and the dropped trailing space seen in the target are therefore the work of
    // CopyMasked.
    source.mText = String("Line\r\none ");
    source.mShared = true;
    source.mAllowSharing = false;
    source.SetFlags(Flags(LanguageResource::kIsVoiced));
    target.SetPrefix(String("BOSUN"));
    target.SetChanged(false);
    // An empty mask is a true no-op: the target is not even marked changed.
    LanguageResource::CopyMasked(&source, &target, 0);
    EXPECT_FALSE(target.IsChanged());
    LanguageResource::CopyMasked(&source, &target, 34);
    EXPECT_EQ(target.GetText(), String("Line\none"));
    EXPECT_TRUE(target.GetShared());
    // The source holds false here and the target its default true, so true proves that this field
    // was left out of the copy. The prefix and the flags are told apart in the same way.
    EXPECT_TRUE(target.GetAllowSharing());
    EXPECT_EQ(target.GetPrefix(), String("BOSUN"));
    EXPECT_EQ(target.mFlags, Flags());
    EXPECT_TRUE(target.IsChanged());
    EXPECT_FALSE(target.IsLengthScanned());

    // An edit copy owns a record of its own; copying one copies its record.
    LanguageResourceEditCopy* edit = source.GetEditCopy(false);
    ASSERT_NE(edit, nullptr);
    edit->mpRecord->SetText(String("draft"));
    // The copy constructor has to duplicate the record, since each edit copy owns the one it
    // points to. The draft text is equal in both, but the pointers differ.
    LanguageResourceEditCopy copy(*edit);
    EXPECT_NE(copy.mpRecord, edit->mpRecord);
    EXPECT_EQ(copy.mpRecord->GetText(), String("draft"));
    EXPECT_NE(source.GetEditCopy(true), nullptr);
    source.DeleteEditCopy();
}

// Gives each test a running engine, an empty preference set and patch sets for two languages. The
// databases come from the tests themselves through AddDatabase, so no language file is needed.
class LanguageDatabaseSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        // The preference set is a generated object in the handle cache, so the preferences handle
        // resolves without a file. It has to be in place before a test switches languages, because
        // the game language and the database name are kept in it.
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        for (const char* language : {"english", "french"})
            ResourcePatchSet::Create(Symbol(language), 0, 0);
    }
    // Undoes the setup with the engine shut down last. The current database is let go first, while
    // the handle cache that holds it is still there.
    void TearDown() override {
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // A database held by the cache under `name`, with line 123 ("Hello" in its language).
    static void AddDatabase(const char* name, const char* text) {
        auto* database = new LanguageDatabase();
        database->mName = name;
        // Indexing the map creates the record under key 123, but the record keeps a number of its
        // own. SetId has to give it the same number, because the record derives its resource and
        // file names from that one.
        LanguageResource& line = database->mLanguageResources[123];
        line.SetId(123);
        line.SetText(String(text));
        const Symbol symbol(name);
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                                &symbol);
    }
};

TEST_F(LanguageDatabaseSwitch, TheCurrentDatabaseSetsTheGameLanguage) {
    AddDatabase("English.langdb", "Hello");
    AddDatabase("French.langdb", "Bonjour");
    AddDatabase("FrenchCanadian.langdb", "Allo");
    // Kept as a std::string, since a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);

    EXPECT_EQ(Localization::GetGameLanguageDatabaseName(), String("english.langdb"));  // written when absent
    const struct {
        const char* mpDatabase;
        const char* mpLocale;
        const char* mpLanguage;
    } cases[] = {
        {"French.langdb", "french", "french"},
        {"English.langdb", "english", "english"},
        {"FrenchCanadian.langdb", "english", "english"},  // not a classic language: no such patch set
        {"French.langdb", "french", "french"},
    };
    // The rows run in order and build on each other. FrenchCanadian, for example, is expected to
    // show "english", which is also what the row before it left, and the last row shows that
    // French can become current a second time.
    for (const auto& c : cases) {
        GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguageDatabase, String(c.mpDatabase));
        Localization::SetLanguageDatabase(String(c.mpDatabase));
        EXPECT_STREQ(LanguageDatabase::GetCurrentLocaleName(), c.mpLocale) << c.mpDatabase;
        EXPECT_EQ(Localization::GetGameLanguage(), String(c.mpLanguage)) << c.mpDatabase;
        LanguageDatabase* current = LanguageDatabase::GetCurrent().GetObject();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->mName, String(c.mpDatabase));
        // The current database is held non-purgable, so the cache may not drop it while records
        // are looked up in it. The mark moves along with each switch.
        EXPECT_TRUE(LanguageDatabase::GetCurrent().GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    }
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), locale) << "the process locale is never changed";

    // The current one again changes nothing; one that does not load is current and empty.
    GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String("english"));
    Localization::SetLanguageDatabase(String("French.langdb"));
    EXPECT_EQ(Localization::GetGameLanguage(), String("english"));
    // This handle keeps the French entry within reach after it stops being current, so that its
    // non-purgable mark can be checked below.
    Handle<LanguageDatabase> french = LanguageDatabase::GetCurrent();
    {
        ConsoleCapture console;
        Localization::SetLanguageDatabase(String("Gullish.langdb"));
        EXPECT_EQ(LanguageDatabase::GetCurrent().GetObject(), nullptr);
        EXPECT_EQ(console.GetLineCount(), 0u) << "a missing database is no console line";
    }
    EXPECT_FALSE(french.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    // A database that does not load brings no locale, so the name set by the French one stays.
    EXPECT_STREQ(LanguageDatabase::GetCurrentLocaleName(), "french");
}

TEST_F(LanguageDatabaseSwitch, RecordsAreFoundByNumberNameAndFile) {
    AddDatabase("English.langdb", "Hello");
    Localization::SetLanguageDatabase(String("English.langdb"));
    LanguageDatabase* database = LanguageDatabase::GetCurrent().GetObject();
    ASSERT_NE(database, nullptr);
    // Record 5 names "123.wav" explicitly, while record 123 would match the same file by its
    // number. This makes two candidates for one file name, and the explicit one has to win.
    LanguageResource& other = database->mLanguageResources[5];
    other.SetId(5);
    Handle<SoundData> voice;
    voice.SetObject(Symbol("123.wav"));
    other.SetVoiceData(voice);  // names the file explicitly: found before record 123
    ASSERT_NE(database->GetResource(123), nullptr);
    EXPECT_EQ(database->GetResource(123)->GetText(), String("Hello"));
    EXPECT_EQ(database->GetResource(9), nullptr);
    EXPECT_EQ(database->FindResourceByName(Symbol("123.langres")), database->GetResource(123));
    EXPECT_EQ(database->FindResourceByFile(String("123.wav")), &other);
    // No record names "123.anm" explicitly, so the search falls back to the number in the file
    // name and finds record 123. "0.wav" takes the same path and ends with null, as there is no
    // record 0.
    EXPECT_EQ(database->FindResourceByFile(String("123.anm")), database->GetResource(123));
    EXPECT_EQ(database->FindResourceByFile(String("0.wav")), nullptr);
    float length = 0.0f;
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_GetLength, database->GetResource(123),
                                GetTypeDescription<LanguageResource>(), nullptr, &length),
              eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 1.0f);  // five letters: the timed-text minimum
    EXPECT_FALSE(voice.HasLoadFailed()) << "a voice no file holds is not loaded to find the length";
}

TEST_F(LanguageDatabaseSwitch, RecordsOfTheCurrentDatabaseAreResources) {
    AddDatabase("English.langdb", "Hello");
    AddDatabase("French.langdb", "Bonjour");
    // Both databases have a "123.langres", so the name alone does not tell which text is meant.
    // Going back to "Hello" in the third pass shows that an earlier lookup does not pin the result
    // to one database.
    for (const char* text : {"Hello", "Bonjour", "Hello"}) {
        Localization::SetLanguageDatabase(String(text[0] == 'H' ? "English.langdb" : "French.langdb"));
        Handle<LanguageResource> record;
        record.SetObject(Symbol("123.langres"));
        ASSERT_NE(record.GetObject(), nullptr) << text;
        // The record inside the database itself, not a copy.
        EXPECT_EQ(record.GetObject(), LanguageDatabase::GetCurrent().GetObject()->GetResource(123));
        EXPECT_EQ(record.GetObject()->GetText(), String(text));
    }
    // With no current database the record's name has nothing to resolve against, and the new
    // handle stays unloaded.
    LanguageDatabase::ReleaseCurrent();
    Handle<LanguageResource> record;
    record.SetObject(Symbol("123.langres"));
    EXPECT_FALSE(record.IsLoaded());
}

TEST_F(LanguageDatabaseSwitch, RecordSettersNormaliseAndMarkTheRecordChanged) {
    LanguageResource record;
    EXPECT_TRUE(record.GetAllowSharing());
    record.SetText(String("One\r\nTwo\rThree \t\n"));
    EXPECT_EQ(record.GetText(), String("One\nTwo\nThree"));
    EXPECT_TRUE(record.IsChanged());
    // A prefix is trimmed at both ends like a text, but its inner line break stays "\r\n", where
    // SetText would make it "\n".
    record.SetPrefix(String(" Bosun\r\nTidewell\r\n"));
    EXPECT_EQ(record.GetPrefix(), String("Bosun\r\nTidewell"));

    record.SetId(42);
    // With nothing set explicitly, the names come from the number: 42 gives "42.langres" and
    // "42.anm". The animation handle carries its name even though no such file was set up, whereas
    // the voice handle stays empty unless the file is found.
    EXPECT_EQ(record.GetResourceName(), Symbol("42.langres"));
    EXPECT_EQ(record.GetAnimation().GetObjectName(), Symbol("42.anm"));
    EXPECT_EQ(record.GetVoiceData().GetHandleObjectInfo(), nullptr);  // "42.wav" is nowhere
    Handle<Animation> explicitAnimation;
    explicitAnimation.SetObject(Symbol("wave.anm"));
    record.SetAnimation(explicitAnimation);
    EXPECT_EQ(record.GetAnimation().GetObjectName(), Symbol("wave.anm"));
    // The no-animation mark outranks the explicit name: "wave.anm" was set just before, and the
    // getter still returns an empty handle.
    record.SetNoAnim(true);
    EXPECT_EQ(record.GetAnimation().GetHandleObjectInfo(), nullptr);

    // Clearing the mark keeps the length as found; marking makes it be looked for again.
    record.SetFlags(Flags(LanguageResource::kIsSilent));
    // For a line flagged silent the length is read from the tag in its text, here 2.5. Setting the
    // text also marks the record changed, so GetLength has to look for the length anew.
    record.SetText(String("{silent 2.5} ..."));
    EXPECT_FLOAT_EQ(record.GetLength(), 2.5f);
    EXPECT_TRUE(record.IsLengthScanned());
    record.SetChanged(false);
    EXPECT_FALSE(record.IsChanged());
    EXPECT_TRUE(record.IsLengthScanned());
    record.SetChanged(true);
    EXPECT_FALSE(record.IsLengthScanned());
}

TEST_F(LanguageDatabaseSwitch, ProxiesFollowTheCurrentDatabaseWhenAskedToRefresh) {
    AddDatabase("English.langdb", "Hello");
    AddDatabase("French.langdb", "Bonjour");
    Localization::SetLanguageDatabase(String("English.langdb"));
    LanguageResourceProxy proxy;
    EXPECT_EQ(proxy.GetText(true), String(""));  // -1: nothing
    proxy.mLangID = 123;
    EXPECT_EQ(proxy.GetText(true), String("Hello"));
    Localization::SetLanguageDatabase(String("French.langdb"));
    // Passing false returns the text cached by the last refresh, even though the current database
    // is now the French one. Only the call with true fetches record 123 again.
    EXPECT_EQ(proxy.GetText(false), String("Hello"));  // the cache
    EXPECT_EQ(proxy.GetText(true), String("Bonjour"));

    const LanguageResourceProxy copy = proxy;
    EXPECT_EQ(copy.mLangID, 123);
    EXPECT_EQ(copy.GetCache().mText, String("Bonjour"));
    EXPECT_EQ(proxy.GetDisplayText(), String("\"Bonjour\""));
    proxy.SetPrefix(String("  marina "));
    EXPECT_EQ(proxy.GetCache().mPrefix, String("MARINA"));
    // The prefix was trimmed and upper-cased into the cache, but no modification was noted. That
    // is why ApplyModifications further down leaves its target unmarked until SetNoAnim is called.
    EXPECT_EQ(proxy.GetCache().mModifications, 0);
    EXPECT_EQ(proxy.GetDisplayText(), String("\"MARINA: Bonjour\""));

    // A shared record differing from the cache only in the prefix's case is no change.
    LanguageResource* record = proxy.GetResource();
    // This is the database's own record, not a copy, so the direct field writes below change what
    // the next refresh of the proxy will read.
    ASSERT_NE(record, nullptr);
    record->mShared = true;
    record->mPrefix = String("Marina");
    String prefix, text;
    EXPECT_FALSE(proxy.GetSharedChange(&prefix, &text));
    record->mText = String("Salut");
    EXPECT_TRUE(proxy.GetSharedChange(&prefix, &text));
    EXPECT_EQ(text, String("Salut"));

    // Modifications reach a record only where they were made.
    LanguageResource target;
    target.SetChanged(false);
    proxy.ApplyModifications(target);
    EXPECT_FALSE(target.IsChanged());
    proxy.SetNoAnim(true);
    proxy.ApplyModifications(target);
    EXPECT_TRUE(target.mbNoAnim);

    // Detaching: nothing for a number the database lacks; else refresh and forget the number.
    LanguageResourceProxy missing;
    missing.mLangID = 999;
    missing.Detach();
    EXPECT_EQ(missing.mLangID, 999);
    // Detach has to refresh before it drops the number, since no record can be found afterwards.
    // The cache still held "Bonjour" and ends with "Salut", the text written to the record above.
    proxy.Detach();
    EXPECT_EQ(proxy.mLangID, -1);
    EXPECT_TRUE(proxy.IsDetached());
    EXPECT_EQ(proxy.GetCache().mText, String("Salut"));
}

// A chore that plays a line drives it by the chore's time only: the line gets no "time" or
// "contribution" curves of its own, which, empty, would hold it at its start with no weight.
TEST_F(LanguageDatabaseSwitch, ALineInAChoreHasNoControlCurves) {
    AddDatabase("English.langdb", "Hello");
    // The database must be current before the resource is added, because "123.langres" resolves
    // through it.
    Localization::SetLanguageDatabase(String("English.langdb"));
    Chore chore;
    const int index = chore.AddResource(Symbol("123.langres"), GetTypeDescription<LanguageResource>(), 0);
    Ptr<ChoreResource> resource = chore.GetResource(index);
    ASSERT_TRUE(resource);
    // Makes sure the line was really found, so that the empty curve list below is not just the
    // result of a resource without an object.
    ASSERT_NE(resource->mhObject.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(resource->GetControlAnimation().mValues.GetSize(), 0);
}

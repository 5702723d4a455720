// Dialog-node text for text layouts: the demo's dialog read from the built game-data archive,
// its greeting in English and in French across language switches, the fallbacks, and a
// right-to-left language.
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"
#include "core/text/SymbolTable.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/text/DlgNodeTextLookup.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/files/PlatformFile.h"
#include "render/overlay/K3OverlayObject.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "resource/archive/KVArchive2.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/engine/ConsoleCapture.h"
#include "voice/language/Localization.h"

namespace dlg_node_text_lookup_test {

namespace {

class DlgNodeTextLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        DlgRegisterNodeAndChildClasses();
        GameEngine::GetPreferenceSet()->SetKeyValue<bool>(Symbol("Enable Dialog System 2.0"), true);
        DlgNodeTextLookup::Install();
    }
    void TearDown() override {
        DialogTextLookup::Uninstall();
        K3OverlayObject_Text::SetDialogTextFinder(nullptr);
        DlgUnregisterNodeAndChildClasses();
        Localization::Reset();
        GameEngine::Shutdown();
    }

    static void SetLanguage(const char* name) {
        GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String(name));
    }

    // The demo's dialog, read from the built archive and entered in the cache as
    // "demo_intro.dlog".
    static Handle<Dlg> LoadIntro(const char* cachedName) {
        Ptr<DataStream> file =
            DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
        if (!file)
            return Handle<Dlg>();
        std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
        Ptr<DataStream> stream =
            archive && archive->IsLoaded() ? archive->OpenResource(Symbol("demo_intro.dlog")) : nullptr;
        MetaStream meta;
        if (!stream || !meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
            return Handle<Dlg>();
        auto* dlg = new Dlg;
        const int result = Meta_SerializeFull(&meta, dlg, GetTypeDescription<Dlg>());
        meta.Close();
        if (result != eMetaOp_Succeed) {
            delete dlg;
            return Handle<Dlg>();
        }
        return Handle<Dlg>(
            HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(), Symbol(cachedName), false));
    }
};

}  // namespace

TEST_F(DlgNodeTextLookupTest, TheGreetingInEnglishAndTheFallbacks) {
    SetLanguage("english");
    const Handle<Dlg> english = LoadIntro("demo_intro.dlog");
    ASSERT_NE(english.GetObject(), nullptr) << PLAYHOST_DEMO_ARCHIVE;
    String text;
    EXPECT_TRUE(DialogTextLookup::FindNodeText(english, Symbol("greeting"), &text));
    EXPECT_EQ(text, String("Welcome to the harbour."));

    // Through a layout, as a text object asks.
    TextLayout layout;
    layout.SetText("plain");
    layout.SetDialog(english);
    layout.SetDialogNodeName("greeting");
    EXPECT_EQ(layout.GetText(), String("Welcome to the harbour."));

    const struct {
        const char* mpNode;
        bool mbDialog;
    } misses[] = {
        {"", true},          // no name
        {"nowhere", true},   // no such node
        {"begin", true},     // a start node, not a text node
        {"farewell", true},  // a text node whose line the dialog does not hold
        {"greeting", false}, // no dialog
    };
    for (const auto& m : misses) {
        String kept("kept");
        EXPECT_FALSE(DialogTextLookup::FindNodeText(m.mbDialog ? english : Handle<Dlg>(), Symbol(m.mpNode), &kept))
            << m.mpNode;
        EXPECT_EQ(kept, String("kept"));
        layout.SetDialog(m.mbDialog ? english : Handle<Dlg>());
        layout.SetDialogNodeName(m.mpNode);
        EXPECT_EQ(layout.GetText(), String("plain")) << m.mpNode;
    }
    // A handle of another type is no dialog.
    Handle<Dlg> notADialog(HandleObjectCache::Get()->AddGeneratedObject(new PropertySet, GetTypeDescription<PropertySet>(),
                                                                         Symbol("not_a.dlog"), false));
    EXPECT_FALSE(DialogTextLookup::FindNodeText(notADialog, Symbol("greeting"), &text));
    // Nor is a dialog that does not load.
    Handle<Dlg> missing;
    missing.SetObject(Symbol("missing.dlog"));
    EXPECT_FALSE(DialogTextLookup::FindNodeText(missing, Symbol("greeting"), &text));

}

// A start node named like the text node, ahead of it in the dialog: a layout still shows the
// text node's line, and says nothing about the shared name.
TEST_F(DlgNodeTextLookupTest, ATextNodeSharingItsNameWithAnotherNode) {
    SetLanguage("english");
    const Handle<Dlg> intro = LoadIntro("demo_intro.dlog");
    Dlg* dlg = intro.GetObject();
    ASSERT_NE(dlg, nullptr) << PLAYHOST_DEMO_ARCHIVE;
    DlgNode* start = dlg->FindNodeByName(Symbol("begin"));
    ASSERT_NE(start, nullptr);
    // Renamed and indexed again, as a dialog stored so is read: the start node comes first.
    start->mName = Symbol("greeting");
    dlg->mNodesByName.clear();
    dlg->IndexNode(start);
    for (const Ptr<DlgNode>& node : dlg->mNodes)
        if (node.Get() != start)
            dlg->IndexNode(node.Get());
    ASSERT_EQ(dlg->mNodesByName[Symbol("greeting").GetCRC()].GetSize(), 2);

    ConsoleCapture console;
    TextLayout layout;
    layout.SetText("plain");
    layout.SetDialog(intro);
    layout.SetDialogNodeName("greeting");
    EXPECT_EQ(layout.GetText(), String("Welcome to the harbour."));
    EXPECT_EQ(console.CountContaining("more than one node"), 0);
}

// The dialog area's start-up gives overlay text objects the same finder: an entry without a
// literal text shows its dialog node's text; one whose node is missing shows nothing and says
// so in one line, however often it is shown.
TEST_F(DlgNodeTextLookupTest, AnOverlayTextShowsItsDialogNode) {
    SetLanguage("english");
    const Handle<Dlg> english = LoadIntro("demo_intro.dlog");
    ASSERT_NE(english.GetObject(), nullptr) << PLAYHOST_DEMO_ARCHIVE;
    auto makeText = [&](const char* name, const char* node) {
        K3OverlayObjectData_Text entry;
        entry.mName = Symbol(name);
        entry.mParams.mhDlg = DlgHandleByName(english);
        entry.mParams.mDlgNodeName = Symbol(node);
        return std::make_unique<K3OverlayObject_Text>(entry, entry.mParams);
    };
    // Names the console line prints as text once the engine has seen them.
    for (const char* name : {"caption2", "nowhere", "demo_intro.dlog"})
        SymbolTable::RegisterName(name);
    ConsoleCapture console;
    const auto greeting = makeText("caption", "greeting");
    greeting->Acquire();
    EXPECT_EQ(greeting->mDisplayText, String("Welcome to the harbour."));
    greeting->Release();
    EXPECT_EQ(console.CountContaining("Overlay:"), 0);

    const auto missing = makeText("caption2", "nowhere");
    for (int shown = 0; shown < 2; ++shown) {
        missing->Acquire();
        EXPECT_TRUE(missing->mDisplayText.empty());
        missing->Release();
    }
    EXPECT_EQ(console.CountContaining("Overlay: text \"caption2\" finds no text node \"nowhere\" in dialog \"demo_intro.dlog\""), 1);
    EXPECT_EQ(console.CountContaining("Overlay:"), 1);
}

// The same loaded dialog answers in each language the game switches to, once the change of
// "Game Language" has reached the dialogs.
TEST_F(DlgNodeTextLookupTest, TheLoadedGreetingFollowsTheLanguageSwitch) {
    PropertySet& prefs = *GameEngine::GetPreferenceSet();
    Dlg::AttachToPreferences(prefs);
    SetLanguage("english");
    const Handle<Dlg> intro = LoadIntro("demo_intro.dlog");
    ASSERT_NE(intro.GetObject(), nullptr) << PLAYHOST_DEMO_ARCHIVE;
    const struct {
        const char* mpLanguage;
        const char* mpGreeting;
    } kSwitches[] = {{"english", "Welcome to the harbour."},
                     {"french", "Bienvenue au port."},
                     {"english", "Welcome to the harbour."}};
    for (const auto& s : kSwitches) {
        SetLanguage(s.mpLanguage);
        PropertySet::FlushPendingCallbacks();
        String text;
        EXPECT_TRUE(DialogTextLookup::FindNodeText(intro, Symbol("greeting"), &text)) << s.mpLanguage;
        EXPECT_EQ(text, String(s.mpGreeting)) << s.mpLanguage;
        TextLayout layout;
        layout.SetText("plain");
        layout.SetDialog(intro);
        layout.SetDialogNodeName("greeting");
        EXPECT_EQ(layout.GetText(), String(s.mpGreeting)) << s.mpLanguage;
        EXPECT_FALSE(layout.IsRightToLeft());
    }
    GameEngine::RemovePreferenceCallbacks(prefs);
}

// A legacy text object that shows the greeting shows it in each language the game switches
// to, through the dialog area's own follower of "Game Language".
TEST_F(DlgNodeTextLookupTest, ALegacyTextShowsTheGreetingInTheNewLanguage) {
    PropertySet& prefs = *GameEngine::GetPreferenceSet();
    Dlg::AttachToPreferences(prefs);
    DlgNodeTextLookup::AttachToPreferences(prefs);
    SetLanguage("english");
    PropertySet::FlushPendingCallbacks();
    const Handle<Dlg> intro = LoadIntro("demo_intro.dlog");
    ASSERT_NE(intro.GetObject(), nullptr) << PLAYHOST_DEMO_ARCHIVE;
    RenderObject_Text text(nullptr);
    text.OnString(String("plain"));
    text.OnDlgFile(intro);
    text.OnDlgNodeName(String("greeting"));
    EXPECT_EQ(text.GetText(), String("Welcome to the harbour."));
    for (const auto& [language, greeting] : {std::pair{"french", "Bienvenue au port."},
                                             std::pair{"english", "Welcome to the harbour."}}) {
        SetLanguage(language);
        PropertySet::FlushPendingCallbacks();
        EXPECT_EQ(text.GetText(), String(greeting)) << language;
    }
    GameEngine::RemovePreferenceCallbacks(prefs);
}

TEST_F(DlgNodeTextLookupTest, ARightToLeftLanguageReversesTheLayout) {
    Localization::Language arabic;
    arabic.mName = "arabic";
    arabic.mDisplayText = "Arabic";
    arabic.mFlags = Flags(Localization::Language::kRightToLeft);
    arabic.Register();
    SetLanguage("arabic");
    ASSERT_TRUE(Localization::IsGameLanguageRightToLeft());

    TextLayout layout;
    layout.SetText("ab");
    EXPECT_EQ(layout.GetText(), String("ab"));
    EXPECT_TRUE(layout.IsRightToLeft());
    SetLanguage("english");
    layout.GetText();
    EXPECT_FALSE(layout.IsRightToLeft());
}

}  // namespace dlg_node_text_lookup_test

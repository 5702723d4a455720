/*
 * Checks that the shared text constants hold their exact characters, that they can already be read
 * while another file's globals are being built, and that a key made from a text equals the
 * matching key constant. The two globals here read constants before any test runs, and a later
 * test compares what they captured. Texts compare with letter case, keys without it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/text/KeySymbols.h"
#include "core/text/TextConstants.h"

namespace {

// Globals of a file that includes the header may read its texts while they are built.
const String gCopyAtStartup = kMaximumPerSecondAngleIncrement;
const size_t gLengthAtStartup = kDlgId.size();

}  // namespace

TEST(TextConstants, SampleOfEachAreaHoldsItsText) {
    struct Case {
        const String& text;
        const char* expected;
    };
    const Case cases[] = {
        {kKVG, "KVG"},
        {kRuntimeVisible, "Runtime: Visible"},
        {kChoredMovementStop, "ChoredMovement Stop"},
        {kChoreClipFilterAll, "Chore Clip Filter All"},
        {kSpace, " "},
        {kStartTransition, ":Start Transition"},
        {kDlgId, "dlg_id: "},
        {kOpenBrace, "{"},
        {kCloseBracket, "]"},
        {kStripDirectorsComments, "Strip director's comments"},
        {kDefaultBranchBackgroundChorePersistAcrossJumps, "Default Branch Background Chore Persist Across Jumps"},
        {kLanguageRegisterName, "Language Register Name"},
        {kSfx, "sfx"},
        {kUnknown, "unknown"},
        {kGarbageCollectedScriptObjectMetaTable, "GarbageCollectedScriptObjectMetaTable"},
        {kEnginePostUpdate, "EnginePostUpdate"},
        {kPlatformProp, "platform.prop"},
        {kModuleLogicGroupLogicItemDlgNodeProp, "module_logicGroup_logicItem_dlgNode.prop"},
        {kDefaultDialogDialogProp, "Default_Dialog_Dialog.prop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The length is checked too because the C string comparison stops at the first NUL and
        // would miss characters stored behind it.
        EXPECT_EQ(c.text.size(), std::strlen(c.expected));
        EXPECT_STREQ(c.text.c_str(), c.expected);
    }
    EXPECT_TRUE(kDefaultWebServiceAddress.empty());  // configured, never built in
}

TEST(TextConstants, ReadableByStartupInitialisers) {
    EXPECT_EQ(gCopyAtStartup, "Maximum Per Second Angle Increment");
    // Six characters of the name, the colon and the trailing space make eight.
    EXPECT_EQ(gLengthAtStartup, 8u);
}

TEST(TextConstants, KeysMadeFromTextsEqualKeysMadeFromLiterals) {
    const struct {
        const String& bus;
        Symbol key;
    } buses[] = {{kMaster, kSymMaster}, {kVoice, kSymVoice}, {kMusic, kSymMusic}, {kAmbient, kSymAmbient}, {kSfx, kSymSfx}};
    for (const auto& b : buses) {
        SCOPED_TRACE(b.bus.c_str());
        // The key is built here from the text at run time, so a spelling that differs between the
        // two constants by more than letter case shows up.
        EXPECT_EQ(Symbol(b.bus), b.key);
    }
    // "Style Guide" is both a text and a key; other cases of it are other texts, the same key.
    EXPECT_EQ(Symbol(kStyleGuide), kSymStyleGuide);
    EXPECT_NE(kStyleGuide, String("style guide"));
    EXPECT_EQ(Symbol(String("style guide")), kSymStyleGuide);
}

// Style idles started while a classic dialog runs belong to it: the crab's line sets its style
// keys (as a line's chore does), the palette-class idle that starts is filed under the running
// dialog's id, and the dialog's end fades it out, switches the crab's style idles off and
// clears its style keys. An idle started outside the dialog is left alone.
#include <gtest/gtest.h>

#include "acting/classes/ActingPaletteClass.h"
#include "acting/status/PaletteClassStatus.h"
#include "acting/style/StyleGuide.h"
#include "acting/styleidles/Style.h"
#include "animation/Animation.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "engine/GameEngine.h"
#include "app/prefs/ModulePropertySets.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/manager/DialogInstance.h"
#include "dialog/manager/DialogManager.h"
#include "resource/handles/HandleObjectCache.h"

namespace dialog_style_idles_test {

using Status = ActingPaletteClass::PaletteClassStatus;

// The fixture builds everything in memory: two agents carrying the style module, one style guide
// with the palette class "Calm", and a dialog "Quay" whose single branch offers one item. Nothing
// selects that item, so a running instance stays until the test stops it, leaving a stable window
// in which to start an idle.
class DialogStyleIdlesTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        Style::ResetSwitches();
        Style::SetPersistentBehavior(true, 0);  // layer 1 follows its keys
        CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        // The attach routine and the hook below are set before OpenBeach adds the records that
        // name the style module.
        AgentModuleAttach::SetRoutine(Style::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &Style::AttachToAgent);
        // The palette class code reaches Style through this hook when it has to switch an agent's
        // idles off. The test's check that "Style Idles On" ends up false depends on it, and
        // TearDown sets it back to null.
        ActingPaletteClass::SetStyleIdlesOffHook([](PropertySet& props) { Style::SetStyleIdlesOn(props, false); });
        PropertySet& module = CachedSet(Style::kModuleFile);
        CreateStyleModuleDefaults(module);
        for (const char* key : {"Style Idle Props 1", "Style Idle Props 2", "Style Idle Props 3", "Style Idle Props 4",
                                "Style Idle Props 5"})
            module.RemoveKey(Symbol(key));
        // The animations last 2 seconds, while the test plays only 0.3 seconds after the dialog
        // ends, so an idle that has stopped by then was stopped by the fade and not by running
        // out.
        for (const char* name : {"calm.anm", "nap.anm"}) {
            auto* animation = new Animation();
            animation->mLength = 2.0f;
            HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), animation,
                                                                          GetTypeDescription<Animation>());
            // The animation was made here and not loaded, so it is kept from being purged out of
            // the cache.
            handle.GetHandleObjectInfo()->SetNonPurgable(true);
        }
        mpGuide = new StyleGuide();
        ActingPaletteClass* calm = mpGuide->AddPaletteClass(true);
        calm->mName = "Calm";
        calm->GetDefaultPaletteGroup()->mIdle.SetFromText(String("calm.anm"));
        HandleBase guide = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("crab.style")), mpGuide,
                                                                     GetTypeDescription<StyleGuide>());
        guide.GetHandleObjectInfo()->SetNonPurgable(true);
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {Style::kModuleFile});
            AddRecord(beach, "lobster", {Style::kModuleFile});
        });
        // A failed ASSERT leaves SetUp at once, but gtest still runs TearDown, which dereferences
        // mpGuide; that pointer is already set by this point.
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);

        DialogItem::CreateDefaultProps();
        mpManager = std::make_unique<DialogManager>();
        mpRes = new DialogResource();
        mpRes->mName = "harbour.dlg";
        const Symbol name("harbour.dlg");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(mpRes, GetTypeDescription<DialogResource>(), true,
                                                                &name);
        // The handle finds the resource by name, so it is set only after the resource has been
        // registered under that name.
        mhRes.SetObject(name);
        Ptr<DialogDialog> dialog;
        mpRes->mDialogs.AddElement(mpRes->CreateResDialog(&dialog));
        dialog->mName = "Quay";
        dialog->mUID = 1;
        Ptr<DialogBranch> branch;
        dialog->mBranches.AddElement(mpRes->CreateResBranch(&branch));
        branch->mName = "START";
        branch->mUID = 2;
        Ptr<DialogItem> item;
        // CreateResItem returns an id and hands the object back through the Ptr; the branch's list
        // stores the id, not the pointer.
        const int itemID = mpRes->CreateResItem(&item, String("Ask"));
        item->mUID = 3;
        branch->GetItemList(DialogBranch::ItemRole::eRoleNormal)->AddElement(itemID);  // waits for a choice
    }
    // The manager goes first, while the agents, the palette statuses and the hook still exist. The
    // base class takes the scene down only after the statuses are deleted.
    void TearDown() override {
        mpManager.reset();
        mhRes = Handle<DialogResource>();
        ActingPaletteClass::DeleteAllStatuses();
        ActingPaletteClass::SetStyleIdlesOffHook(nullptr);
        Style::ResetSwitches();
        // The guide is marked non-purgable and can outlive the test in the cache, so its groups
        // let go of their animations here.
        for (Ptr<ActingPaletteClass>& paletteClass : mpGuide->mPaletteClassPtrs)
            for (Ptr<ActingPaletteGroup>& group : paletteClass->mPaletteGroupPtrs)
                group->mIdle.Clear();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    // Flushing delivers the key's change callbacks at once, so the style code has reacted before
    // the next key is set and the test can look for a status without playing a frame.
    static void Set(Agent* agent, const char* key, const String& value) {
        agent->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    // This key holds a bool, so it cannot go through Set, which stores a String.
    static void SetOn(Agent* agent) {
        agent->GetAgentProperties()->SetKeyValue(Symbol("Style Idles On"), true);
        PropertySet::FlushPendingCallbacks();
    }

    Agent* mpCrab = nullptr;
    StyleGuide* mpGuide = nullptr;
    std::unique_ptr<DialogManager> mpManager;
    DialogResource* mpRes = nullptr;
    Handle<DialogResource> mhRes;
};

TEST_F(DialogStyleIdlesTest, AnIdleTheDialogsLineStartsFadesOutAtTheDialogsEnd) {
    EXPECT_EQ(Style::CurrentDialogID(), -1);  // no dialog runs
    // The lobster's idle starts before the dialog: it belongs to no dialog.
    Agent* lobster = Find("lobster");
    // "crab" names the guide cached as "crab.style", which both agents share, and "Calm" is a
    // class inside it, so the guide key is set before the idle key.
    SetOn(lobster);
    Set(lobster, "Style Guide", String("crab"));
    Set(lobster, "Style Idle", String("Calm"));
    const Status* outside = ActingPaletteClass::FindLatestStatus(1, lobster);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->mDialogInstanceID, -1);

    const int32_t id = mpManager->Run(mhRes, String("Quay"), String());
    ASSERT_GT(id, 0);
    mpManager->Update();
    ASSERT_NE(mpManager->GetDialogInstance(id), nullptr);
    EXPECT_EQ(Style::CurrentDialogID(), id);  // the only running instance
    SetOn(mpCrab);
    Set(mpCrab, "Style Guide", String("crab"));
    Set(mpCrab, "Style Idle", String("Calm"));
    const Status* started = ActingPaletteClass::FindLatestStatus(1, mpCrab);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->mDialogInstanceID, id);
    // This Ptr keeps the controller alive for the checks below, even if its status is deleted when
    // the dialog ends.
    const Ptr<PlaybackController> idle(started->mpController);
    ASSERT_TRUE(idle);

    ASSERT_TRUE(mpManager->Stop(id));
    mpManager->Update();  // the ended instance goes, and with it the idles it started
    EXPECT_EQ(mpManager->GetDialogInstance(id), nullptr);
    EXPECT_EQ(Style::CurrentDialogID(), -1);
    // Either state is accepted here, because the fade may need more frames; the last check demands
    // a full stop.
    EXPECT_TRUE(idle->IsStopped() || (idle->mFlags.Test(ePlaybackFadingOut)));  // fading out
    PropertySet& crab = *mpCrab->GetAgentProperties();
    EXPECT_FALSE(*crab.GetKeyValue<bool>(Symbol("Style Idles On"), true));
    // Cleared means an empty string: the lookup result is dereferenced directly, so the key must
    // still be found.
    EXPECT_TRUE(crab.GetKeyValue<String>(Symbol("Style Idle"), true)->empty());
    EXPECT_TRUE(crab.GetKeyValue<String>(Symbol("Style Guide"), true)->empty());
    // The lobster's idle plays on.
    EXPECT_EQ(ActingPaletteClass::FindLatestStatus(1, lobster), outside);
    EXPECT_TRUE(*lobster->GetAgentProperties()->GetKeyValue<bool>(Symbol("Style Idles On"), true));
    // Three steps of 0.1 give the fade 0.3 seconds to finish.
    for (int i = 0; i < 3; ++i)
        PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_TRUE(idle->IsStopped());
}

}  // namespace dialog_style_idles_test

#pragma once
// Shared by the tests of the node instances that run sub-runs: a dialog "org.dlog" held by the
// cache, with a script state running, a recorder of the node instances a run reaches, and
// builders of chains and of a chore that plays until the test finishes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "core/text/SymbolTable.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/execution/DlgVisibilityScripts.h"
#include "resource/handles/HandleObjectCache.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"

namespace dlg_organizer_support {

using namespace dlgtest;

// The names of the node instances shown to the run's visitors, in order.
class OrganizerNameRecorder : public DlgContextVisitor {
public:
    void VisitNodeInstance(const Ptr<DlgNodeInstance>& node) override {
        if (node->GetNode() != nullptr)
            mNames.push_back(SymbolTable::NameOf(node->GetNode()->mName).c_str());
    }
    std::vector<std::string> mNames;
};
class OrganizerNameRecorderFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override {
        return Ptr<DlgContextVisitor>(mpRecorder = new OrganizerNameRecorder());
    }
    OrganizerNameRecorder* mpRecorder = nullptr;
};

class DlgOrganizerTest : public DlgResourceTest {
protected:
    void SetUp() override {
        DlgResourceTest::SetUp();
        mbOwnSymbolTable = !SymbolTable::Exists() && SymbolTable::Create();
        ScriptManager::Initialize(false, false);
        mpDlg = NewDialog("org.dlog", mHandle);
        mpFolder = mpDlg->AddFolder(Symbol("f"), ID("f"), false);
    }
    void TearDown() override {
        PlaybackController::StopAll();
        DlgVisibilityScripts::Clear();
        mHandle.Clear();
        mOther.Clear();
        ScriptManager::Shutdown();
        if (mbOwnSymbolTable)
            SymbolTable::Destroy();
        DlgResourceTest::TearDown();
    }
    static Dlg* NewDialog(const char* name, Handle<Dlg>& handle) {
        auto* dlg = new Dlg();
        dlg->mName = name;
        handle = Handle<Dlg>(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(), Symbol(name),
                                                                          false));
        return dlg;
    }
    // A node of class T named and identified by `name` (its name known to the symbol table,
    // so that messages and recorders show it).
    template <class T>
    T* Node(const char* name, Dlg* dlg = nullptr) {
        SymbolTable::RegisterName(name);
        return AddNode<T>(dlg != nullptr ? *dlg : *mpDlg, name, name);
    }
    // A chain of `nodes` headed by a folder child named `chain` (of `folder`, or the dialog's).
    void MakeChain(const char* chain, std::initializer_list<DlgNode*> nodes, DlgFolder* folder = nullptr) {
        AddChild<DlgFolderChild>(folder != nullptr ? *folder : *mpFolder, chain, *nodes.begin());
        Chain(nodes, ID(chain));
    }
    // Links `nodes` one after the other as the chain of child `head` (no folder child).
    static void SubChain(const DlgObjID& head, std::initializer_list<DlgNode*> nodes) { Chain(nodes, head); }
    Ptr<DlgContext> Root(int32_t mode) {
        return Ptr<DlgContext>(new DlgContext(mHandle, mode, nullptr, Ptr<PropertySet>(&mState)));
    }
    int32_t Count(const char* node) { return GetExecutionCount(&mState, ID(node)); }
    // A chore of `seconds` held by the cache; its controller plays until stopped.
    static Handle<Chore> LongChore(const char* name, float seconds = 100.0f) {
        auto* chore = new Chore();
        chore->SetLength(seconds);
        return Handle<Chore>(
            HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol(name), false));
    }
    static void Lua(const char* text) { ScriptManager::RunString(String(text)); }
    static double LuaNumber(const char* global) {
        DCArray<String> results = ScriptManager::RunString(String("return ") + global);
        return results.GetSize() > 0 ? std::atof(results[0].c_str()) : -1.0;
    }

    Handle<Dlg> mHandle;
    Handle<Dlg> mOther;
    Dlg* mpDlg = nullptr;
    DlgFolder* mpFolder = nullptr;
    PropertySet mState;
    bool mbOwnSymbolTable = false;
};

}  // namespace dlg_organizer_support

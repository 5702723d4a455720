#pragma once
// Shared by the graph dialog tests: a fixture with the node and child classes registered and
// the stream and resource operations, and builders of small dialogs.
#include <gtest/gtest.h>

#include <initializer_list>

#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "support/engine/LayoutTestSupport.h"

// The node and child classes registered for one test, emptied again at its end.
class DlgResourceTest : public layouttest::StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        DlgRegisterNodeAndChildClasses();
        GetTypeDescription<Dlg>();
    }
    void TearDown() override {
        DlgUnregisterNodeAndChildClasses();
        StoredLayoutTest::TearDown();
    }
};

namespace dlgtest {

// `body` inside a block: its int32 size (counting itself) first.
inline metatest::Bytes Block(const metatest::Bytes& body) {
    return metatest::ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

inline DlgObjID ID(const char* text) { return DlgObjID(Symbol(text)); }

// A node of class T with identifier `id` and name `name`, added to `dlg`.
template <class T>
T* AddNode(Dlg& dlg, const char* id, const char* name = "") {
    auto* node = new T();
    node->mDlgObjID = ID(id);
    node->mName = Symbol(name);
    dlg.AddNode(node);
    return node;
}

// Links `chain` one after the other; the first is first in its chain, headed by `head`.
inline void Chain(std::initializer_list<DlgNode*> chain, const DlgObjID& head) {
    DlgNode* previous = nullptr;
    for (DlgNode* node : chain) {
        if (previous == nullptr) {
            node->mFlags.Set(DlgNode::kFirstInChain);
            node->mPrev.SetID(head);
        } else {
            node->mPrev.SetID(previous->mDlgObjID);
            previous->mNext.SetID(node->mDlgObjID);
        }
        previous = node;
    }
}

// A child of class T heading the chain that starts at `first` (none for null), added to `set`.
template <class T>
T* AddChild(DlgChildSet& set, const char* id, DlgNode* first, const char* name = "") {
    auto* child = new T();
    child->mDlgObjID = ID(id);
    child->mName = Symbol(name);
    if (first != nullptr)
        child->SetLink(first->mDlgObjID);
    set.AddChild(child);
    return child;
}

}  // namespace dlgtest

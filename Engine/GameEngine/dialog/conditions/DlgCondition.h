#pragma once
// The authored conditions a wait node waits for and a choice is taken on: a game rule, a time
// span and the player's input, grouped in a DlgConditionSet that owns them. Their runtime
// state lives in the condition instances the dialog runtime makes for them.
//
// Stored layouts, in member order:
//   DlgCondition       Baseclass_DlgObjIDOwner (0x10)
//   DlgConditionRule   Baseclass_DlgCondition (0x10), mRule (Rule)
//   DlgConditionTime   Baseclass_DlgCondition (0x10), mDurationClass (int32, 0x40), mSeconds (float)
//   DlgConditionInput  Baseclass_DlgCondition (0x10)
//   DlgConditionSet    (its own operation 74) int32 count, then per condition the Symbol of its
//                      class's type name and the condition. A count that the bytes left cannot
//                      hold is refused; a condition of a type that is not a condition class
//                      ends the read with a console line (nothing tells its size), so the set
//                      never holds an empty entry.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "script/rules/Rules.h"

class DlgCondition : public WeakPointerID, public DlgObjIDOwner {
public:
    DlgCondition() = default;
    // A copy keeps the identifier and starts without a weak-pointer slot.
    DlgCondition(const DlgCondition&) = default;
    DlgCondition& operator=(const DlgCondition&) = default;
    ~DlgCondition() override = default;

    // A copy of the same class (a condition set copies its conditions this way).
    virtual DlgCondition* Clone() const = 0;
};

class DlgConditionRule : public DlgCondition {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }
    DlgCondition* Clone() const override { return new DlgConditionRule(*this); }

    Rule mRule;
};

class DlgConditionTime : public DlgCondition {
public:
    enum DurationClass : int32_t { eTimed = 1, eIndefinitely = 2 };

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }
    DlgCondition* Clone() const override { return new DlgConditionTime(*this); }

    int32_t mDurationClass = eTimed;
    float mSeconds = 1.0f;
};

class DlgConditionInput : public DlgCondition {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }
    DlgCondition* Clone() const override { return new DlgConditionInput(*this); }
};

class DlgConditionSet {
public:
    DlgConditionSet() = default;
    // A copy holds copies of the conditions: two sets never own one condition.
    DlgConditionSet(const DlgConditionSet& other);
    DlgConditionSet& operator=(const DlgConditionSet& other);
    virtual ~DlgConditionSet() { ClearConditions(); }

    // Answer for the complete object when the set is a base of one (a choice, a wait node).
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetSelf() { return this; }

    // Appends `condition`, which the set then owns (null is refused).
    bool AddCondition(DlgCondition* condition);
    void ClearConditions();
    DlgCondition* FindCondition(const DlgObjID& id) const;
    int GetNumConditions() const { return mConditions.GetSize(); }

    DCArray<Ptr<DlgCondition>> mConditions;
};

KV_META_CLASS_NAME(DlgCondition)
KV_META_CLASS_NAME(DlgConditionRule)
KV_META_CLASS_NAME(DlgConditionTime)
KV_META_CLASS_NAME(DlgConditionInput)
KV_META_CLASS_NAME(DlgConditionSet)
KV_META_DECLARE_TYPE(DlgCondition)
KV_META_DECLARE_TYPE(DlgConditionRule)
KV_META_DECLARE_TYPE(DlgConditionTime)
KV_META_DECLARE_TYPE(DlgConditionInput)
KV_META_DECLARE_TYPE(DlgConditionSet)

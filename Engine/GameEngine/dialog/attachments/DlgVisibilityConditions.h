#pragma once
// The authored conditions under which a dialog node or child may be entered or offered: a
// game-logic rule over the game-logic properties, a script condition, a look-ahead requirement
// (the chain ahead must reach a node of certain classes within a budget of node evaluations)
// and a switch that lets the visibility die off once shown. The runtime observes them through
// weak pointers and evaluates them; this is their data.
//
// Stored layouts, in member order:
//   DlgDownstreamVisibilityConditions  mNodeTypeFlags (Flags: class n as bit 1 << (n - 1)),
//                                      mMaxNumNodeEvals (int32, -999 = no budget)
//   DlgVisibilityConditions            mbDiesOff (bool), mFlags (Flags, 0x20),
//                                      mDownstreamVisCond, mScriptVisCond (String); then, when
//                                      mFlags has 0x1, the Rule. An empty rule is not written.
//   DlgVisibilityConditionsOwner       mVisCond
#include <cstdint>

#include "core/base/Flags.h"
#include "core/base/WeakPtr.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Rule;

class DlgDownstreamVisibilityConditions {
public:
    static constexpr int32_t kNoBudget = -999;

    // The bit of node class `classID` (1 to 19); 0 for any other id.
    static int32_t GetClassBit(int32_t classID);

    // Adds `bits` to the class bits; answers `bits`.
    int32_t AddNodeTypeFlags(int32_t bits) {
        mNodeTypeFlags.Set(bits);
        return bits;
    }
    // Whether the bit of node class `classID` is set.
    bool HasClass(int32_t classID) const;
    // Sets or clears the bit of node class `classID`; answers classID.
    int32_t SetClass(int32_t classID, bool on);

    Flags mNodeTypeFlags;
    int32_t mMaxNumNodeEvals = kNoBudget;
};

class DlgVisibilityConditions : public WeakPointerID {
public:
    // Bit of mFlags: the conditions hold a rule.
    static constexpr int32_t kHasRule = 0x1;

    DlgVisibilityConditions() = default;
    // The copy owns a rule of its own with the source's contents, and no weak-pointer slot.
    DlgVisibilityConditions(const DlgVisibilityConditions& other);
    DlgVisibilityConditions& operator=(const DlgVisibilityConditions& other);
    ~DlgVisibilityConditions() override;

    // The rule, made on first request over the game-logic properties (rule flag 0x2 cleared,
    // 0x4 set) and marked in mFlags.
    Rule* GetRule();
    // The rule when there is one; never makes one.
    Rule* FindRule() const { return mpRule; }
    // Deletes the rule and clears its bit.
    void DeleteRule();
    void ClearRule() { DeleteRule(); }
    // Whether the conditions hold a rule; with requireContent, only a rule that is not empty.
    bool HasRule(bool requireContent) const;
    // Everything replaced by `other`'s values.
    void CopyFrom(const DlgVisibilityConditions& other);
    // Adds `other`'s conditions: its rule when not empty, its dies-off switch when set (never
    // cleared), its script text when not empty, its class bits (not its budget). Answers the
    // merged class bits.
    int32_t MergeFrom(const DlgVisibilityConditions& other);

    Flags mFlags;
    DlgDownstreamVisibilityConditions mDownstreamVisCond;
    bool mbDiesOff = false;
    String mScriptVisCond;

private:
    friend struct DlgVisibilityConditionsAccess;
    Rule* mpRule = nullptr;
};

class DlgVisibilityConditionsOwner {
public:
    DlgVisibilityConditions mVisCond;
};

KV_META_CLASS_NAME(DlgDownstreamVisibilityConditions)
KV_META_CLASS_NAME(DlgVisibilityConditions)
KV_META_CLASS_NAME(DlgVisibilityConditionsOwner)
KV_META_DECLARE_TYPE(DlgDownstreamVisibilityConditions)
KV_META_DECLARE_TYPE(DlgVisibilityConditions)
KV_META_DECLARE_TYPE(DlgVisibilityConditionsOwner)

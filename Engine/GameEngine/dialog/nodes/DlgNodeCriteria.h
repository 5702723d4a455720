#pragma once
// A declarative test of whether a dialog node qualifies: a set of node class ids and a mask of
// node type flags, whether a match is required or forbidden, how the mask matches and how many
// of the two parts must match. Look-ahead searches, chain-context rules and node finders say
// what they look for with one.
//
// Stored layout, in member order: mTestType, mFlagsThreshold, mCriteriaThreshold,
// mDefaultResult (int32 enumerations), mClassFlags (Flags), mClassIDs (Set<int>).
#include <cstdint>

#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class DlgNode;

class DlgNodeCriteria {
public:
    enum EnumTestT : int32_t { eRequired = 1, eForbidden = 2 };
    enum EnumThresholdT : int32_t { eAny = 1, eAll = 2 };
    enum EnumDefaultResultT : int32_t {
        eDefaultToPass = 1,
        eDefaultToNotPass = 2,
        eDefaultToNotPassUnlessTransparent = 3,
    };
    // The class id that matches every node.
    static constexpr int32_t kAllNodes = 22;

    void AddClassID(int32_t id) { mClassIDs.insert(id); }
    // No class ids and no flags; the rest stays.
    void Reset() {
        mClassFlags = Flags();
        mClassIDs.clear();
    }
    // Whether `node` qualifies; a null node does not.
    bool Test(const Ptr<DlgNode>& node) const;

    int32_t mTestType = eRequired;
    int32_t mFlagsThreshold = eAny;
    int32_t mCriteriaThreshold = eAny;
    int32_t mDefaultResult = eDefaultToNotPass;
    Flags mClassFlags;
    Set<int> mClassIDs;
};

KV_META_CLASS_NAME(DlgNodeCriteria)
KV_META_DECLARE_TYPE(DlgNodeCriteria)

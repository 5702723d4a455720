#pragma once
// A declarative test of whether a dialog node qualifies: a set of node class ids and a mask of
// node type flags, whether a match is required or forbidden, how the mask matches and how many
// of the two parts must match. Look-ahead searches, chain-context rules and node finders say
// what they look for with one.
//
// Stored layout, in member order: mTestType, mFlagsThreshold, mCriteriaThreshold,
// mDefaultResult (each as its enum wrapper, below), mClassFlags (Flags), mClassIDs (Set<int>).
#include <cstdint>

#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/EnumBase.h"

class DlgNode;

class DlgNodeCriteria {
public:
    // The settings' values as enum wrappers, which name them; the members below keep the 32-bit
    // value that each wrapper holds, and the description stores each member as its wrapper.
    struct EnumTestT : public EnumBase {
        enum : int32_t { eRequired = 1, eForbidden = 2 };
        int32_t mVal = eRequired;
    };
    struct EnumThresholdT : public EnumBase {
        enum : int32_t { eAny = 1, eAll = 2 };
        int32_t mVal = eAny;
    };
    struct EnumDefaultResultT : public EnumBase {
        enum : int32_t {
            eDefaultToPass = 1,
            eDefaultToNotPass = 2,
            eDefaultToNotPassUnlessTransparent = 3,
        };
        int32_t mVal = eDefaultToPass;
    };
    enum : int32_t { eRequired = EnumTestT::eRequired, eForbidden = EnumTestT::eForbidden };
    enum : int32_t { eAny = EnumThresholdT::eAny, eAll = EnumThresholdT::eAll };
    enum : int32_t {
        eDefaultToPass = EnumDefaultResultT::eDefaultToPass,
        eDefaultToNotPass = EnumDefaultResultT::eDefaultToNotPass,
        eDefaultToNotPassUnlessTransparent = EnumDefaultResultT::eDefaultToNotPassUnlessTransparent,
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
KV_META_TYPE_NAME(DlgNodeCriteria::EnumTestT, "struct DlgNodeCriteria::EnumTestT")
KV_META_TYPE_NAME(DlgNodeCriteria::EnumThresholdT, "struct DlgNodeCriteria::EnumThresholdT")
KV_META_TYPE_NAME(DlgNodeCriteria::EnumDefaultResultT, "struct DlgNodeCriteria::EnumDefaultResultT")
KV_META_DECLARE_TYPE(DlgNodeCriteria)
KV_META_DECLARE_TYPE(DlgNodeCriteria::EnumTestT)
KV_META_DECLARE_TYPE(DlgNodeCriteria::EnumThresholdT)
KV_META_DECLARE_TYPE(DlgNodeCriteria::EnumDefaultResultT)

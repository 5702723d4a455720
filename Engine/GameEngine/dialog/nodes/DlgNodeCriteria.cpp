#include "dialog/nodes/DlgNodeCriteria.h"

#include <cstddef>

#include "dialog/graph/DlgNode.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"

bool DlgNodeCriteria::Test(const Ptr<DlgNode>& node) const {
    if (!node)
        return false;
    int parts = 0;
    int matched = 0;
    if (!mClassIDs.empty()) {
        ++parts;
        if (mClassIDs.contains(node->GetClassID()) || mClassIDs.contains(kAllNodes))
            ++matched;
    }
    if (mClassFlags.mFlags != 0) {
        ++parts;
        const int32_t flags = *node->GetNodeTypeFlags();
        if (mFlagsThreshold == eAny && (flags & mClassFlags.mFlags) != 0)
            ++matched;
        else if (mFlagsThreshold == eAll && (flags & mClassFlags.mFlags) == mClassFlags.mFlags)
            ++matched;
    }
    bool enough = false;
    bool notEnough = false;
    if (mCriteriaThreshold == eAny) {
        enough = matched > 0;
        notEnough = parts > 0 && matched == 0;
    } else if (mCriteriaThreshold == eAll) {
        enough = parts > 0 && matched == parts;
        notEnough = parts > 0 && matched < parts;
    }
    if (mTestType == eRequired) {
        switch (mDefaultResult) {
        case eDefaultToPass: return !notEnough;
        case eDefaultToNotPass: return enough;
        case eDefaultToNotPassUnlessTransparent: {
            const auto* jump = dynamic_cast<const DlgNodeJump*>(node.Get());
            if (jump != nullptr && jump->mChoiceTransparency != 0)
                return false;
            return enough;
        }
        default: return false;
        }
    }
    if (mTestType == eForbidden) {
        if (mDefaultResult == eDefaultToPass)
            return !enough;
        if (mDefaultResult == eDefaultToNotPass)
            return notEnough;
    }
    return false;
}

namespace {

void DlgCriteriaDescribe(MetaClassDescription* desc) {
    using T = DlgNodeCriteria;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    // The settings are stored as their wrappers (each in a block of its own) and named by them.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTestType", KV_META_OFFSET_OF(T, mTestType), GetTypeDescription<T::EnumTestT>());
    members.Add(sMembers[1], "mFlagsThreshold", KV_META_OFFSET_OF(T, mFlagsThreshold),
                GetTypeDescription<T::EnumThresholdT>());
    members.Add(sMembers[2], "mCriteriaThreshold", KV_META_OFFSET_OF(T, mCriteriaThreshold),
                GetTypeDescription<T::EnumThresholdT>());
    members.Add(sMembers[3], "mDefaultResult", KV_META_OFFSET_OF(T, mDefaultResult),
                GetTypeDescription<T::EnumDefaultResultT>());
    members.Add(sMembers[4], "mClassFlags", KV_META_OFFSET_OF(T, mClassFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[5], "mClassIDs", KV_META_OFFSET_OF(T, mClassIDs), GetTypeDescription<Set<int>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgNodeCriteria>::Get() {
    return MetaBuildDescription<DlgNodeCriteria>(&DlgCriteriaDescribe);
}

namespace {

// One wrapper's description: its value names in declaration order.
template <class T, size_t N>
MetaClassDescription* DlgCriteriaDescribeWrapper(const char* const (&names)[N], const int32_t (&numbers)[N]) {
    static const char* const* sNames = names;
    static const int32_t* sNumbers = numbers;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[N];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, sNames, sNumbers, int32_t(N));
    });
}

constexpr const char* kDlgCriteriaTestNames[] = {"eRequired", "eForbidden"};
constexpr int32_t kDlgCriteriaTestNumbers[] = {DlgNodeCriteria::eRequired, DlgNodeCriteria::eForbidden};
constexpr const char* kDlgCriteriaThresholdNames[] = {"eAny", "eAll"};
constexpr int32_t kDlgCriteriaThresholdNumbers[] = {DlgNodeCriteria::eAny, DlgNodeCriteria::eAll};
constexpr const char* kDlgCriteriaDefaultNames[] = {"eDefaultToPass", "eDefaultToNotPass",
                                                    "eDefaultToNotPassUnlessTransparent"};
constexpr int32_t kDlgCriteriaDefaultNumbers[] = {DlgNodeCriteria::eDefaultToPass, DlgNodeCriteria::eDefaultToNotPass,
                                                  DlgNodeCriteria::eDefaultToNotPassUnlessTransparent};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgNodeCriteria::EnumTestT>::Get() {
    return DlgCriteriaDescribeWrapper<DlgNodeCriteria::EnumTestT>(kDlgCriteriaTestNames, kDlgCriteriaTestNumbers);
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeCriteria::EnumThresholdT>::Get() {
    return DlgCriteriaDescribeWrapper<DlgNodeCriteria::EnumThresholdT>(kDlgCriteriaThresholdNames,
                                                                       kDlgCriteriaThresholdNumbers);
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeCriteria::EnumDefaultResultT>::Get() {
    return DlgCriteriaDescribeWrapper<DlgNodeCriteria::EnumDefaultResultT>(kDlgCriteriaDefaultNames,
                                                                           kDlgCriteriaDefaultNumbers);
}

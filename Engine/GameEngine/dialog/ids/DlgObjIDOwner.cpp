/*
 * Mints dialog identifiers and gives the objects inside a structure new ones through the meta
 * system. A recursive walk follows the described members; at a DlgObjIDOwner it meets a registered
 * operation that writes a fresh identifier, while a type with an operation of its own, such as a
 * link, decides for itself.
 */
#include "dialog/ids/DlgObjIDOwner.h"

#include <cstdio>
#include <random>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

DlgObjID GenerateDlgObjID() {
    // One generator per thread, seeded from the system: dialogs are edited on the main
    // thread, but nothing here needs a lock.
    thread_local std::mt19937_64 sDlgObjIDRandom{std::random_device{}()};
    const uint64_t high = sDlgObjIDRandom();
    const uint64_t low = sDlgObjIDRandom();
    char text[39];
    // The 128 random bits are cut 32, 16, 16 from `high` and 16, 48 from `low`: a `high` of
    // 0x1B4E28BA2FA111D2 gives 1B4E28BA-2FA1-11D2. The text is 38 characters, 32 digits, four
    // hyphens and two braces, so 39 bytes hold it with its terminator.
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return DlgObjID(Symbol(text));
}

MetaClassDescription* DlgObjIDOwner::GetMetaClassDescription() const { return GetTypeDescription<DlgObjIDOwner>(); }

// A type without described members ends the recursion with success. A failing member is remembered
// but does not stop the walk, so the members after it still take their new identifiers.
int MetaOperation_RegenerateDlgObjIDs(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                      void* pUserData) {
    bool allDone = true;
    for (MetaMemberRecord* member = pClassDesc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        MetaClassDescription* memberType = member->mpMemberDesc;
        if (memberType == nullptr)
            continue;
        void* memberObj = static_cast<char*>(pObj) + member->mOffset;
        const MetaOperation op = memberType->FindOperation(eMetaOperation_RegenerateDlgObjIDs);
        const int result = op != nullptr ? op(memberObj, memberType, member, pUserData)
                                         : MetaOperation_RegenerateDlgObjIDs(memberObj, memberType, member, pUserData);
        if (result != eMetaOp_Succeed)
            allDone = false;
    }
    return allDone ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Dlg_InstallRegenerateDefault() {
    Meta_SetDefaultOperation(eMetaOperation_RegenerateDlgObjIDs, &MetaOperation_RegenerateDlgObjIDs);
}

namespace {

// 31 of DlgObjIDOwner: a fresh identifier, then the members.
int DlgObjIDOwnerRegenerate(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData) {
    // Because a registered operation is called in place of the default walk, this one has to call
    // the walk itself. That reaches mDlgObjID too, whose type registers no operation, so the new
    // identifier is left as it is.
    static_cast<DlgObjIDOwner*>(pObj)->mDlgObjID = GenerateDlgObjID();
    return MetaOperation_RegenerateDlgObjIDs(pObj, pClassDesc, pMember, pUserData);
}

void DlgObjIDDescribeID(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgObjID>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(DlgObjID, mID), GetTypeDescription<Symbol>());
}

void DlgObjIDDescribeOwner(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgObjIDOwner>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mDlgObjID", KV_META_OFFSET_OF(DlgObjIDOwner, mDlgObjID), GetTypeDescription<DlgObjID>(),
                kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_RegenerateDlgObjIDs, &DlgObjIDOwnerRegenerate);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgObjID>::Get() {
    return MetaBuildDescription<DlgObjID>(&DlgObjIDDescribeID);
}
MetaClassDescription* MetaTypeDescriptor<DlgObjIDOwner>::Get() {
    return MetaBuildDescription<DlgObjIDOwner>(&DlgObjIDDescribeOwner);
}

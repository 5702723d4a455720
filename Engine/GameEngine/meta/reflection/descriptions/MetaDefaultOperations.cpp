/*
 * Supplies fallback behaviour for types that registered no operation of their own. Equality and
 * the state CRC walk the member list and go back through Meta_RunOperation for each member, so a
 * member type's own operation takes over wherever there is one and nested types recurse. The
 * remaining functions give fixed answers.
 */
#include "meta/reflection/descriptions/MetaDefaultOperations.h"

#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaOperation.h"

int MetaOperation_AreEqual(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    if (pClassDesc->mpFirstMember == nullptr) {
        // The recursion ends here. All mClassSize bytes count, padding included, so a memberless
        // type whose equal values can differ in bytes needs its own operation 9.
        data->mbEqual = std::memcmp(pObj, data->mpOther, pClassDesc->mClassSize) == 0;
        // This 0 does not mean unequal; it is returned for equal bytes too.
        return eMetaOp_Fail;
    }
    data->mbEqual = true;
    for (MetaMemberRecord* member = pClassDesc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        // A fresh record per member starts with mbEqual false, so a member operation that never
        // writes it makes the whole object unequal.
        MetaAreEqualData memberData;
        memberData.mpOther = static_cast<const char*>(data->mpOther) + member->mOffset;
        Meta_RunOperation(eMetaOperation_AreEqual, static_cast<char*>(pObj) + member->mOffset, member->mpMemberDesc,
                          member, &memberData);
        if (!memberData.mbEqual) {
            data->mbEqual = false;
            break;
        }
    }
    return eMetaOp_Succeed;
}

// A printing state CRC starts and ends with the console at level 0 and no channel; it prints
// nothing itself.
void ResetConsoleForPrinting(const MetaStateCrcData& data) {
    if (data.mbPrint) {
        ConsoleBase& console = ConsoleBase::Get();
        console.SetLevel(0);
        console.SetChannel(nullptr);
    }
}

int MetaOperation_StateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    if (pClassDesc->HasFlag(kMetaClass_SkipStateCrc) ||
        (pMember != nullptr && (pMember->mFlags & kMetaMember_SkipStateCrc) != 0))
        return eMetaOp_Succeed;
    ResetConsoleForPrinting(*static_cast<const MetaStateCrcData*>(pUserData));
    bool ok = true;
    for (MetaMemberRecord* member = pClassDesc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        // Tested here as well as on entry, because a member type with its own operation 15 does
        // not pass through this function's entry test.
        if ((member->mFlags & kMetaMember_SkipStateCrc) != 0 || member->mpMemberDesc->HasFlag(kMetaClass_SkipStateCrc))
            continue;
        // Each member gets the same record, so the CRC runs on from one member to the next and
        // depends on list order.
        const int answer = Meta_RunOperation(eMetaOperation_StateCrc, static_cast<char*>(pObj) + member->mOffset,
                                             member->mpMemberDesc, member, pUserData);
        // A failing member does not stop the loop; later ones are still folded in. Answers 2 and 3
        // do not count as failure.
        ok = ok && answer != eMetaOp_Fail;
    }
    ResetConsoleForPrinting(*static_cast<const MetaStateCrcData*>(pUserData));
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int MetaOperation_ToString(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Fail; }

int MetaOperation_FromString(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Fail; }

int MetaOperation_GetName(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<String*>(pUserData) = "K3 Object";
    // The String has already been assigned, so 0 here does not mean it was left alone.
    return eMetaOp_Fail;
}

int MetaOperation_Preload(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_NotHandled; }

/*
 * Plugs PhonemeKey into the reflection system by building its class description from a lifecycle
 * table, four operations and five member records. Text conversion works one way: a key can be
 * parsed from a line of text, but asking for its text form reports failure. Parsing and comparison
 * are written by hand here, while serialization goes to the shared member routine, so a new field
 * has to be added in several places.
 */
#include "voice/PhonemeKey.h"

#include <cstdio>

#include "core/text/String.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"

namespace {

PhonemeKey& AsKey(void* pObj) {
    return *static_cast<PhonemeKey*>(pObj);
}

int PhonemeKeyToString(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Fail;
}

// Expects a name, then up to four numbers: fade in, hold, fade out, contribution. "AA 0.1 0.2"
// sets the first two times, leaves fade out at its default and contribution at 1.
int PhonemeKeyFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const String& text = *static_cast<const String*>(pUserData);
    char name[256] = {};
    PhonemeKey read;
    read.mTargetContribution = 1.0f;
    const int fields = std::sscanf(text.c_str(), "%255s %f %f %f %f", name, &read.mFadeInTime, &read.mHoldTime,
                                   &read.mFadeOutTime, &read.mTargetContribution);
    // Empty or blank text makes sscanf return EOF, which is negative, so it fails here too, with
    // the target key still untouched.
    if (fields < 1)
        return eMetaOp_Fail;
    read.mPhoneme = Symbol(name);
    AsKey(pObj) = read;
    return eMetaOp_Succeed;
}

// The answer goes into mbEqual; the return value says only that the comparison ran, even for
// unequal keys.
int PhonemeKeyAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    const PhonemeKey& a = AsKey(pObj);
    const PhonemeKey& b = *static_cast<const PhonemeKey*>(data->mpOther);
    // Floats count as different only when one is ordered below or above the other: a NaN on
    // either side matches anything.
    const auto differs = [](float x, float y) { return x < y || x > y; };
    data->mbEqual = a.mPhoneme == b.mPhoneme && !differs(a.mFadeInTime, b.mFadeInTime) &&
                    !differs(a.mHoldTime, b.mHoldTime) && !differs(a.mFadeOutTime, b.mFadeOutTime) &&
                    !differs(a.mTargetContribution, b.mTargetContribution);
    return eMetaOp_Succeed;
}

void DescribePhonemeKey(MetaClassDescription* desc) {
    // Array sizes match the entries registered below; grow them when adding a member or operation.
    static MetaMemberRecord sMembers[5];
    static MetaOperationEntry sOps[4];
    desc->mpLifecycle = &MetaStandardLifecycle<PhonemeKey>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &PhonemeKeyToString);
    MetaAddOperation(desc, sOps[1], eMetaOperation_Serialize, &MetaOperation_SerializeMembers);
    MetaAddOperation(desc, sOps[2], eMetaOperation_FromString, &PhonemeKeyFromString);
    MetaAddOperation(desc, sOps[3], eMetaOperation_AreEqual, &PhonemeKeyAreEqual);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPhoneme", KV_META_OFFSET_OF(PhonemeKey, mPhoneme), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mFadeInTime", KV_META_OFFSET_OF(PhonemeKey, mFadeInTime), GetTypeDescription<float>());
    members.Add(sMembers[2], "mHoldTime", KV_META_OFFSET_OF(PhonemeKey, mHoldTime), GetTypeDescription<float>());
    members.Add(sMembers[3], "mFadeOutTime", KV_META_OFFSET_OF(PhonemeKey, mFadeOutTime), GetTypeDescription<float>());
    members.Add(sMembers[4], "mTargetContribution", KV_META_OFFSET_OF(PhonemeKey, mTargetContribution),
                GetTypeDescription<float>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PhonemeKey>::Get() {
    return MetaBuildDescription<PhonemeKey>(&DescribePhonemeKey);
}

#include "voice/LanguageRes.h"

#include <cstddef>

#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PointerTypes.h"

using RecordingUtils::EnumRecordingStatus;

static_assert(offsetof(EnumRecordingStatus, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

constexpr const char* kStatusNames[] = {"Not Recorded", "Sent To Studio", "Recorded", "Delivered"};
constexpr int32_t kStatusNumbers[] = {0, 1, 2, 3};

// Bit names of the flag words, in declaration order; LanguageResource leaves out the last.
constexpr const char* kFlagNames[] = {"Synthesized", "Lipsync ignore text", "Hide Subtitles",
                                      "Is Voiced",   "Is Silent",           "No Anim"};
constexpr int32_t kFlagBits[] = {eLanguageRes_Synthesized, eLanguageRes_LipsyncIgnoreText, eLanguageRes_HideSubtitles,
                                 eLanguageRes_IsVoiced,    eLanguageRes_IsSilent,          eLanguageRes_NoAnim};

void AddFlagNames(MetaMemberRecord& member, MetaValueName* values, int count) {
    for (int i = 0; i < count; ++i)
        MetaMemberList::AddValueName(member, values[i], kFlagNames[i], kFlagBits[i]);
}

void DescribeStatus(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[4];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumRecordingStatus>::kTable,
                            offsetof(EnumRecordingStatus, mVal), MetaBaseClassOffset<EnumRecordingStatus, EnumBase>(),
                            sValues, kStatusNames, kStatusNumbers, 4);
}

void DescribeLocal(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageResLocal>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPrefix", KV_META_OFFSET_OF(LanguageResLocal, mPrefix), GetTypeDescription<String>());
    members.Add(sMembers[1], "mText", KV_META_OFFSET_OF(LanguageResLocal, mText), GetTypeDescription<String>());
    members.Add(sMembers[2], "mLocalInfo", KV_META_OFFSET_OF(LanguageResLocal, mLocalInfo),
                GetTypeDescription<LocalizeInfo>(), kMetaMember_Marker20);
}

void DescribeLanguageRes(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[10];
    static MetaValueName sFlagNames[6];
    desc->AddFlags(kMetaClass_NoAsyncLoad | kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageRes>::kTable;
    desc->mpExt = "lang";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResName", KV_META_OFFSET_OF(LanguageRes, mResName), GetTypeDescription<Symbol>(),
                kMetaMember_Marker20);
    members.Add(sMembers[1], "mID", KV_META_OFFSET_OF(LanguageRes, mID), GetTypeDescription<uint32_t>(),
                kMetaMember_Marker20);
    members.Add(sMembers[2], "mIDAlias", KV_META_OFFSET_OF(LanguageRes, mIDAlias), GetTypeDescription<uint32_t>());
    members.Add(sMembers[3], "mhAnimation", KV_META_OFFSET_OF(LanguageRes, mhAnimation),
                GetTypeDescription<Handle<Animation>>());
    members.Add(sMembers[4], "mhVoiceData", KV_META_OFFSET_OF(LanguageRes, mhVoiceData),
                GetTypeDescription<Handle<SoundData>>());
    members.Add(sMembers[5], "mLocalData", KV_META_OFFSET_OF(LanguageRes, mLocalData),
                GetTypeDescription<DCArray<LanguageResLocal>>(), kMetaMember_Marker20);
    members.Add(sMembers[6], "mLengthOverride", KV_META_OFFSET_OF(LanguageRes, mLengthOverride),
                GetTypeDescription<float>(), kMetaMember_Marker20);
    members.Add(sMembers[7], "mResolvedLocalData", KV_META_OFFSET_OF(LanguageRes, mResolvedLocalData),
                GetTypeDescription<LanguageResLocal>(), kMetaMember_Marker20);
    members.Add(sMembers[8], "mRecordingStatus", KV_META_OFFSET_OF(LanguageRes, mRecordingStatus),
                GetTypeDescription<EnumRecordingStatus>(), kMetaMember_Marker20);
    MetaMemberRecord& flags = members.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(LanguageRes, mFlags),
                                          GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    AddFlagNames(flags, sFlagNames, 6);
}

void DescribeLanguageResource(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[10];
    static MetaValueName sFlagNames[5];
    desc->AddFlags(kMetaClass_NoAsyncLoad);
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageResource>::kTable;
    desc->mpExt = "langres";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mId", KV_META_OFFSET_OF(LanguageResource, mId), GetTypeDescription<int>());
    members.Add(sMembers[1], "mPrefix", KV_META_OFFSET_OF(LanguageResource, mPrefix), GetTypeDescription<String>());
    members.Add(sMembers[2], "mText", KV_META_OFFSET_OF(LanguageResource, mText), GetTypeDescription<String>());
    members.Add(sMembers[3], "mhAnimation", KV_META_OFFSET_OF(LanguageResource, mhAnimation),
                GetTypeDescription<Handle<Animation>>());
    members.Add(sMembers[4], "mhVoiceData", KV_META_OFFSET_OF(LanguageResource, mhVoiceData),
                GetTypeDescription<Handle<SoundData>>());
    members.Add(sMembers[5], "mShared", KV_META_OFFSET_OF(LanguageResource, mShared), GetTypeDescription<bool>());
    members.Add(sMembers[6], "mAllowSharing", KV_META_OFFSET_OF(LanguageResource, mAllowSharing),
                GetTypeDescription<bool>());
    members.Add(sMembers[7], "mbNoAnim", KV_META_OFFSET_OF(LanguageResource, mbNoAnim), GetTypeDescription<bool>());
    members.Add(sMembers[8], "mpLipsyncAnimation", KV_META_OFFSET_OF(LanguageResource, mpLipsyncAnimation),
                GetTypeDescription<Ptr<PtrBase>>());
    MetaMemberRecord& flags = members.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(LanguageResource, mFlags),
                                          GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    AddFlagNames(flags, sFlagNames, 5);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumRecordingStatus>::Get() {
    return MetaBuildDescription<EnumRecordingStatus>(&DescribeStatus);
}
MetaClassDescription* MetaTypeDescriptor<LanguageResLocal>::Get() {
    return MetaBuildDescription<LanguageResLocal>(&DescribeLocal);
}
MetaClassDescription* MetaTypeDescriptor<LanguageRes>::Get() {
    return MetaBuildDescription<LanguageRes>(&DescribeLanguageRes);
}
MetaClassDescription* MetaTypeDescriptor<LanguageResource>::Get() {
    return MetaBuildDescription<LanguageResource>(&DescribeLanguageResource);
}

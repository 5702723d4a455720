/*
 * Describes ChorecorderParameters to the reflection system, so that generic code can handle its
 * members by name, offset and type. Get passes the describe function to MetaBuildDescription,
 * which supplies the description to fill in. The describe function sets the lifecycle table, adds
 * the members in their stored order and hangs the flag names on the first of them.
 */
#include "animation/chores/ChorecorderParameters.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"

namespace {

struct ChorecorderFlagName {
    const char* mpName;
    // A mask, not a bit index: "Record Camera" holds 0x4, not 2.
    int32_t mBit;
};

// In bit order; each is linked in front of the last, so the list runs from 0x400 down.
constexpr ChorecorderFlagName kChorecorderFlagNames[] = {
    {"Select Agents to Chorecord", ChorecorderParameters::eSelectAgentsToChorecord},
    {"Create New Cut", ChorecorderParameters::eCreateNewCut},
    {"Record Camera", ChorecorderParameters::eRecordCamera},
    {"Split Anims At Camera Cuts", ChorecorderParameters::eSplitAnimsAtCameraCuts},
    {"Check in files", ChorecorderParameters::eCheckInFiles},
    {"Make Jira Polish Task", ChorecorderParameters::eMakeJiraPolishTask},
    {"Dynamics Only", ChorecorderParameters::eDynamicsOnly},
    {"Add Camera Anims to Chore", ChorecorderParameters::eAddCameraAnimsToChore},
    {"Add Anims To Chore", ChorecorderParameters::eAddAnimsToChore},
    {"Set new cut as Master", ChorecorderParameters::eSetNewCutAsMaster},
    {"Extend time keys to the start and end of each block", ChorecorderParameters::eExtendTimeKeys},
};

void ChorecorderParametersDescribe(MetaClassDescription* desc) {
    using P = ChorecorderParameters;
    // Static because the description goes on referring to these records after the function
    // returns. Indices 0 to 6 are each used once; a new member needs a larger array and an index
    // of its own.
    static MetaMemberRecord sMembers[7];
    static MetaValueName sFlagNames[std::size(kChorecorderFlagNames)];
    desc->mpLifecycle = &MetaStandardLifecycle<P>::kTable;
    MetaMemberList members(desc);
    MetaMemberRecord& flags =
        members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(P, mFlags), GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    // The name records are sized from the table, so a new row there needs no change here.
    for (size_t i = 0; i < std::size(kChorecorderFlagNames); ++i)
        MetaMemberList::AddValueName(flags, sFlagNames[i], kChorecorderFlagNames[i].mpName, kChorecorderFlagNames[i].mBit);
    // Both handles have the same type, so only the order and the names tell them apart in stored
    // data.
    members.Add(sMembers[1], "mhDialogChore", KV_META_OFFSET_OF(P, mhDialogChore), GetTypeDescription<Handle<Chore>>(),
                kMetaMember_Marker20);
    members.Add(sMembers[2], "mhCutChore", KV_META_OFFSET_OF(P, mhCutChore), GetTypeDescription<Handle<Chore>>(),
                kMetaMember_Marker20);
    members.Add(sMembers[3], "mNewCutName", KV_META_OFFSET_OF(P, mNewCutName), GetTypeDescription<String>());
    members.Add(sMembers[4], "mCameraAgentToUse", KV_META_OFFSET_OF(P, mCameraAgentToUse), GetTypeDescription<String>());
    // The comparator is part of the type and must match the field's; with it, "Guard" and "guard"
    // are one entry.
    members.Add(sMembers[5], "mAgentsToChorecord", KV_META_OFFSET_OF(P, mAgentsToChorecord),
                GetTypeDescription<Set<String, StringCompareCaseInsensitive>>(), kMetaMember_Marker20);
    members.Add(sMembers[6], "mChorecordingName", KV_META_OFFSET_OF(P, mChorecordingName), GetTypeDescription<String>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ChorecorderParameters>::Get() {
    return MetaBuildDescription<ChorecorderParameters>(&ChorecorderParametersDescribe);
}

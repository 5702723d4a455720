/*
 * Builds the reflection description of Localization::Language once its type is asked for, tying
 * each stored member name to its offset and type and naming two of the flag bits.
 */
#include "voice/Language.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"

using Localization::Language;

MetaClassDescription* MetaTypeDescriptor<Language>::Get() {
    return MetaBuildDescription<Language>([](MetaClassDescription* desc) {
        // The records are static because they must outlast this call; one is needed for each
        // member added below, and one value name for each named flag bit.
        static MetaMemberRecord sMembers[4];
        static MetaValueName sFlagNames[2];
        desc->mpLifecycle = &MetaStandardLifecycle<Language>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(Language, mName), GetTypeDescription<String>());
        members.Add(sMembers[1], "mDisplayText", KV_META_OFFSET_OF(Language, mDisplayText),
                    GetTypeDescription<String>());
        members.Add(sMembers[2], "mIndex", KV_META_OFFSET_OF(Language, mIndex), GetTypeDescription<uint32_t>());
        MetaMemberRecord& flags = members.Add(sMembers[3], "mFlags", KV_META_OFFSET_OF(Language, mFlags),
                                              GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
        // Listed "Bidirectional" first, then "Right To Left".
        MetaMemberList::AddValueName(flags, sFlagNames[0], "Right To Left", Language::kRightToLeft);
        MetaMemberList::AddValueName(flags, sFlagNames[1], "Bidirectional", Language::kBidirectional);
    });
}

#include "animation/idles/IdleSlotDefaults.h"

#include "engine/GameEngine.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Operation 74: the style travels as mTransitionStyleDummy, so a read sets the style.
int IdleTransitionSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& settings = *static_cast<IdleTransitionSettings*>(pObj);
    // The default operation sees only the described members, and mTransitionStyle is not one of
    // them. The copy before the call makes a write store the current style; the copy after it
    // takes over what a read brought in. After a write the second copy changes nothing. It also
    // runs when the operation fails, and the result is passed on as it came.
    settings.mTransitionStyleDummy = settings.mTransitionStyle;
    const int result = Meta_GetDefaultOperation(eMetaOperation_Serialize)(pObj, pClassDesc, pMember, pUserData);
    settings.mTransitionStyle = settings.mTransitionStyleDummy;
    return result;
}

// Operation 15: the style, then the time.
int IdleTransitionStateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& settings = *static_cast<IdleTransitionSettings*>(pObj);
    // The checksum takes the real style, not the stored form, because the latter may be out of
    // date between serialize calls. Setting mTransitionStyle alone is therefore enough to be seen
    // here.
    Meta_RunOperation(eMetaOperation_StateCrc, &settings.mTransitionStyle, GetTypeDescription<int32_t>(), nullptr,
                      pUserData);
    Meta_RunOperation(eMetaOperation_StateCrc, &settings.mTransitionTime, GetTypeDescription<float>(), nullptr,
                      pUserData);
    return eMetaOp_Succeed;
}

void DescribeIdleTransitionSettings(MetaClassDescription* desc) {
    // Static storage, so the records and operation entries outlive this call along with the
    // description they are added to.
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<IdleTransitionSettings>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTransitionTime", KV_META_OFFSET_OF(IdleTransitionSettings, mTransitionTime),
                GetTypeDescription<float>());
    // Only the stored form is described. A change to the real style made outside
    // IdleTransitionSerialize does not show in this member until the next serialize.
    members.Add(sMembers[1], "mTransitionStyleDummy", KV_META_OFFSET_OF(IdleTransitionSettings, mTransitionStyleDummy),
                GetTypeDescription<int32_t>());
    // Declare-support (4), then the stored form (74), then the state checksum (15).
    MetaAddOperation(desc, sOps[0], static_cast<int32_t>(4), &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[1], eMetaOperation_Serialize, &IdleTransitionSerialize);
    MetaAddOperation(desc, sOps[2], eMetaOperation_StateCrc, &IdleTransitionStateCrc);
}

void DescribeIdleSlotDefaults(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[5];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<IdleSlotDefaults>::kTable;
    MetaMemberList members(desc);
    // The three transitions share this one description, so each is stored by way of
    // IdleTransitionSerialize.
    MetaClassDescription* transition = GetTypeDescription<IdleTransitionSettings>();
    members.Add(sMembers[0], "mTransitionInDefault", KV_META_OFFSET_OF(IdleSlotDefaults, mTransitionInDefault), transition);
    members.Add(sMembers[1], "mTransitionDefault", KV_META_OFFSET_OF(IdleSlotDefaults, mTransitionDefault), transition);
    members.Add(sMembers[2], "mTransitionOutDefault", KV_META_OFFSET_OF(IdleSlotDefaults, mTransitionOutDefault),
                transition);
    members.Add(sMembers[3], "mBasePriority", KV_META_OFFSET_OF(IdleSlotDefaults, mBasePriority),
                GetTypeDescription<int32_t>());
    members.Add(sMembers[4], "mSlotFriendlyName", KV_META_OFFSET_OF(IdleSlotDefaults, mSlotFriendlyName),
                GetTypeDescription<Symbol>());
    // The script attach and detach operations only have to succeed.
    MetaAddOperation(desc, sOps[0], static_cast<int32_t>(18), &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[1], static_cast<int32_t>(19), &MetaOperation_AnswerDone);
}

// "Background Slot" for slot 1, "Idle Slot <n>" for slots 2 to 11 (n = slot - 1).
String IdleSlotName(int32_t slot) {
    return slot == 1 ? String("Background Slot") : String::Format("Idle Slot %d", slot - 1);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<IdleTransitionSettings>::Get() {
    return MetaBuildDescription<IdleTransitionSettings>(&DescribeIdleTransitionSettings);
}

MetaClassDescription* MetaTypeDescriptor<IdleSlotDefaults>::Get() {
    return MetaBuildDescription<IdleSlotDefaults>(&DescribeIdleSlotDefaults);
}

// Sets the values that the resolving code takes as "not set here". The display name is left as it
// was. The assigned transitions carry the eased style in their stored form, which the next
// serialize replaces with the default style.
void IdleSlotDefaults::MarkUnset() {
    for (IdleTransitionSettings* transition : {&mTransitionInDefault, &mTransitionDefault, &mTransitionOutDefault})
        *transition = IdleTransitionSettings(-1.0f, IdleTransitionSettings::eStyleDefault);
    mBasePriority = kUnsetPriority;
}

Symbol IdleSlotDefaults::GetSlotKey(int32_t slot) {
    // Without the range check slot 0 would give the well-formed but meaningless name "Idle Slot
    // -1", and slot 12 a name beyond the last slot.
    if (slot < 1 || slot > kSlotCount)
        return Symbol();
    // Slot 3 gives "Idle Defaults: Idle Slot 2": the number in the key is one below the slot
    // because the background slot comes first.
    return Symbol((String("Idle Defaults: ") + IdleSlotName(slot)).c_str());
}

bool IdleSlotDefaults::GetForSlot(int32_t slot, IdleSlotDefaults* pOut) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    // The range is tested here as well, so the lookup never runs with the empty key that
    // GetSlotKey returns for a bad slot.
    if (prefs == nullptr || pOut == nullptr || slot < 1 || slot > kSlotCount)
        return false;
    const IdleSlotDefaults* found = prefs->GetKeyValue<IdleSlotDefaults>(GetSlotKey(slot), true);
    if (found == nullptr)
        return false;
    *pOut = *found;
    return true;
}

namespace IdleSlotDefaultsFile {

void CreateProjectDefaultProps(PropertySet& set) {
    for (int32_t slot = 1; slot <= IdleSlotDefaults::kSlotCount; ++slot) {
        IdleSlotDefaults defaults;
        // This is not the unset marker of -99999, so a slot with these defaults resolves to -998
        // and not to the constant 100. The transitions keep their constructor values.
        defaults.mBasePriority = -998;
        // The display name is the key without its prefix: slot 1 has the key "Idle Defaults:
        // Background Slot" and the name "Background Slot".
        defaults.mSlotFriendlyName = Symbol(IdleSlotName(slot).c_str());
        set.SetKeyValue(IdleSlotDefaults::GetSlotKey(slot), defaults);
    }
}

}  // namespace IdleSlotDefaultsFile

/*
 * Builds, searches, edits and loads a style guide's list of palette classes. The guide owns the
 * classes: they are made in AppendClass and deleted in RemovePaletteClass or the destructor, while
 * the list holds plain references to them. The default class is kept as an identifier, not a
 * pointer, so code that removes or renumbers classes must keep it in step. Loading runs in a fixed
 * order: members, then either the stored class list or the conversion of embedded classes, then
 * the repair of identifiers and default, and in SerializeFinish the parent properties.
 */
#include "acting/style/StyleGuide.h"

#include <algorithm>

#include "acting/props/ActingPreferences.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"

namespace {

// The fewest bytes a stored class takes: one block per member and the three counts.
constexpr uint64_t kStoredClassMinBytes = 11 * 4 + 3 * 4;

// A null preference set and a key without a value both give `absent`, so callers need no check of
// their own.
template <class T>
T PreferenceOr(PropertySet* preferences, const char* key, const T& absent) {
    if (preferences == nullptr)
        return absent;
    const T* value = preferences->GetKeyValue<T>(Symbol(key), true);
    return value != nullptr ? *value : absent;
}

// Registers the members and operations that the generic serializer walks. The record arrays have
// exactly 8 and 3 entries, matching the calls below, so a further member or operation needs a
// larger array.
void DescribeStyleGuide(MetaClassDescription* desc) {
    using T = StyleGuide;
    static MetaMemberRecord sMembers[8];
    static MetaOperationEntry sOperations[3];
    // Guides are created, deleted and built in place; never copied generically.
    static constexpr MetaLifecycleTable kLifecycle{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                                   &MetaStandardLifecycle<T>::Construct, nullptr,
                                                   &MetaStandardLifecycle<T>::Destroy, nullptr};
    desc->mpLifecycle = &kLifecycle;
    desc->mpExt = "style";
    MetaMemberList m(desc);
    m.Add(sMembers[0], "Baseclass_UID::Generator", MetaBaseClassOffset<T, UID::Generator>(),
          GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
    m.Add(sMembers[1], "Baseclass_ActingOverridablePropOwner", MetaBaseClassOffset<T, ActingOverridablePropOwner>(),
          GetTypeDescription<ActingOverridablePropOwner>(), kMetaMember_BaseClass);
    m.Add(sMembers[2], "mDefPaletteClassID", KV_META_OFFSET_OF(T, mDefPaletteClassID), GetTypeDescription<int>());
    m.Add(sMembers[3], "mbGeneratesLookAts", KV_META_OFFSET_OF(T, mbGeneratesLookAts), GetTypeDescription<bool>());
    // Kept out of the generic pass because SerializeClassList stores these classes itself, after
    // the members.
    m.Add(sMembers[4], "mPaletteClassPtrs", KV_META_OFFSET_OF(T, mPaletteClassPtrs),
          GetTypeDescription<DCArray<Ptr<ActingPaletteClass>>>(), kMetaMember_NotSerialized);
    m.Add(sMembers[5], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
    // The old embedded list stays described so that files which hold their classes this way can
    // still be read; ConvertEmbeddedClasses then empties it.
    m.Add(sMembers[6], "mPaletteClasses", KV_META_OFFSET_OF(T, mPaletteClasses),
          GetTypeDescription<DCArray<ActingPaletteClass>>(), kMetaMember_Marker20);
    m.Add(sMembers[7], "mDefPaletteClassIndex", KV_META_OFFSET_OF(T, mDefPaletteClassIndex), GetTypeDescription<int>(),
          kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_LoadDependants, &T::MetaOperation_LoadDependants);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &T::MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_SerializeFinish, &T::MetaOperation_SerializeFinish);
}

}  // namespace

StyleGuide::StyleGuide() {
    CreateDefaultProperties();
    // With no preference set, these seven values stay as CreateDefaultProperties left them. The
    // fallbacks, such as a fade of 0.25 or a priority of 30, apply only when the set exists but
    // lacks the key. The three multiplier ranges further down are set either way.
    if (PropertySet* preferences = ActingPreferences::Get()) {
        SetFadeTime(PreferenceOr(preferences, "Auto-acted Animation Fade Time Default", 0.25f));
        SetPreDelay(PreferenceOr(preferences, "Auto-acted Animation Pre-delay Default", 0.0f));
        SetPostDelay(PreferenceOr(preferences, "Auto-acted Animation Post-delay Default", 0.0f));
        SetPriority(PreferenceOr<int32_t>(preferences, "Auto-acted Animation Priority Default", 30));
        EnumeTangentModes flat;
        flat.mVal = eTangentFlat;
        SetBlending(PreferenceOr(preferences, "Auto-acted Animation Blending Default", flat));
        const TRange<float> unit{1.0f, 1.0f};
        SetScaleRange(PreferenceOr(preferences, "Auto-acted Animation Scale Range Default", unit));
        SetContributionRange(PreferenceOr(preferences, "Auto-acted Contribution Scale Range Default", unit));
    }
    SetTimeBetweenActionsMultiplierRange({1.0f, 1.0f});
    SetContributionMultiplierRange({1.0f, 1.0f});
    SetScaleMultiplierRange({1.0f, 1.0f});
}

StyleGuide::~StyleGuide() {
    for (Ptr<ActingPaletteClass>& slot : mPaletteClassPtrs) {
        ActingPaletteClass* paletteClass = slot.Get();
        // The reference is emptied before the delete, so the list never points at a freed class.
        slot = Ptr<ActingPaletteClass>();
        delete paletteClass;
    }
}

MetaClassDescription* StyleGuide::GetMetaClassDescription() const { return GetTypeDescription<StyleGuide>(); }

// Shared by adding, loading and converting. The new class gets a fresh identifier and the guide's
// properties as its parent; the loading and converting paths may replace that identifier
// afterwards. The default is left alone here.
ActingPaletteClass* StyleGuide::AppendClass() {
    // A full class list grows by the larger of 4 and its capacity (an append alone takes 10).
    if (mPaletteClassPtrs.GetSize() == mPaletteClassPtrs.GetCapacity())
        mPaletteClassPtrs.Resize(std::max(4, mPaletteClassPtrs.GetCapacity()));
    auto* paletteClass = new ActingPaletteClass();
    mPaletteClassPtrs.AddElement(Ptr<ActingPaletteClass>(paletteClass));
    paletteClass->miUniqueID = GetNextUniqueID(true);
    paletteClass->SetParentProps(GetOverridePropsHandle());
    return paletteClass;
}

ActingPaletteClass* StyleGuide::AddPaletteClass(bool makeDefaultIfOnly) {
    ActingPaletteClass* paletteClass = AppendClass();
    if (makeDefaultIfOnly && mPaletteClassPtrs.GetSize() == 1)
        mDefPaletteClassID = paletteClass->miUniqueID;
    return paletteClass;
}

ActingPaletteClass* StyleGuide::FindPaletteClassByUID(int32_t id) const {
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        if (paletteClass && paletteClass->miUniqueID == id)
            return paletteClass.Get();
    return nullptr;
}

// An identifier that no class carries is refused and the current default stays.
bool StyleGuide::SetDefaultPaletteClass(int32_t id) {
    if (FindPaletteClassByUID(id) == nullptr)
        return false;
    mDefPaletteClassID = id;
    return true;
}

ActingPaletteClass* StyleGuide::FindPaletteClassByName(const String& name) const {
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        if (paletteClass && paletteClass->mName.EqualsIgnoreCase(name))
            return paletteClass.Get();
    // Alternate names get a second pass so that a real name beats them whatever the order. If the
    // first class has the alternate "calm" and the third is named "Calm", a search for "calm"
    // returns the third.
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        if (paletteClass)
            for (const String& alternate : paletteClass->mAlternateNames)
                if (alternate.EqualsIgnoreCase(name))
                    return paletteClass.Get();
    return nullptr;
}

// Removes each class carrying the identifier, not just the first. The index stays put after a
// removal because the next element has moved into its place.
void StyleGuide::RemovePaletteClass(int32_t id) {
    bool removedDefault = false;
    int index = 0;
    while (index < mPaletteClassPtrs.GetSize()) {
        ActingPaletteClass* paletteClass = mPaletteClassPtrs[index].Get();
        if (paletteClass == nullptr || paletteClass->miUniqueID != id) {
            ++index;
            continue;
        }
        removedDefault |= id == mDefPaletteClassID;
        mPaletteClassPtrs.RemoveElement(index);
        delete paletteClass;
    }
    // The first remaining class takes over as default, or -1 when the list is empty. Removing a
    // class that was not the default leaves it unchanged.
    if (removedDefault)
        mDefPaletteClassID = mPaletteClassPtrs.IsEmpty() ? -1 : mPaletteClassPtrs[0]->miUniqueID;
}

// The lookup also accepts a class that has the user name as an alternate. A newly made one is not
// set as default here, even if it is the only class.
ActingPaletteClass* StyleGuide::GetUserPaletteClass() {
    const String name(kUserPaletteClassName);
    if (ActingPaletteClass* existing = FindPaletteClassByName(name))
        return existing;
    ActingPaletteClass* paletteClass = AddPaletteClass(false);
    paletteClass->mName = name;
    return paletteClass;
}

void StyleGuide::ResetPaletteGroupChoices() {
    for (Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        paletteClass->mRandomPaletteGroupID = -1;
}

int StyleGuide::ClearPalettes() {
    for (Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        paletteClass->ClearPalettes();
    return 1;
}

// Each name is followed by a space: classes Calm and Angry with Calm as default give "Calm Angry
// Default: Calm " with the trailing space.
String StyleGuide::GetSummary() const {
    String summary;
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        summary += paletteClass->mName + " ";
    summary += "Default: ";
    if (const ActingPaletteClass* defaultClass = GetDefaultPaletteClass())
        summary += defaultClass->mName + " ";
    return summary;
}

// Older files: each embedded class becomes a class of the list, keeping its identifier.
bool StyleGuide::ConvertEmbeddedClasses() {
    const Handle<PropertySet> props = GetOverridePropsHandle();
    for (const ActingPaletteClass& embedded : mPaletteClasses) {
        ActingPaletteClass* paletteClass = AppendClass();
        paletteClass->CopyFrom(embedded, *this, props);
        // AppendClass gave the class a fresh identifier; the embedded one is put back last so that
        // a default stored by identifier still finds its class.
        paletteClass->miUniqueID = embedded.miUniqueID;
    }
    mPaletteClasses.ClearElements();
    return true;
}

int StyleGuide::SerializeClassList(MetaStream* stream) {
    MetaClassDescription* classType = GetTypeDescription<ActingPaletteClass>();
    int32_t count = mPaletteClassPtrs.GetSize();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    if (MetaIsWriting(stream)) {
        for (Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
            const int result = Meta_RunOperation(eMetaOperation_Serialize, paletteClass.Get(), classType, nullptr, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    if (count <= 0)
        return eMetaOp_Succeed;
    // The count comes from the stream, so it is checked before any room is made for it. At 56
    // bytes a class, a count of 10 stands for at least 560 bytes.
    if (!MetaCountFits(stream, count, kStoredClassMinBytes, "palette classes"))
        return eMetaOp_Fail;
    if (mPaletteClassPtrs.GetCapacity() - mPaletteClassPtrs.GetSize() < count && !mPaletteClassPtrs.Resize(count))
        return eMetaOp_OutOfMemory;
    // Each append below draws an identifier meant only to last until the stored class is read over
    // it. The counter is put back after the loop, on failure too, so loading 50 classes does not
    // use up 50 identifiers.
    const int32_t next = GetNextUniqueID(true);
    int result = eMetaOp_Succeed;
    for (int32_t i = 0; i < count && result == eMetaOp_Succeed; ++i) {
        // Passing false matters: the default identifier was already read with the members, and
        // true would overwrite it with the first class's temporary one. The class joins the list
        // before it is read, so a failed read leaves it there.
        result = Meta_RunOperation(eMetaOperation_Serialize, AddPaletteClass(false), classType, nullptr, stream);
        if (result == eMetaOp_Succeed && stream->HasReadError())
            result = eMetaOp_Fail;
    }
    miNextUniqueID = next;
    return result;
}

// Identifiers and the default after a read or a write; true when the default had to be
// repaired. A write repairs the guide in memory as a read of what it wrote would.
bool StyleGuide::RepairIdsAndDefault() {
    // Identifiers come first because the default chosen below is copied from them.
    for (Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        if (paletteClass->miUniqueID <= 0)
            paletteClass->miUniqueID = GetNextUniqueID(true);
    bool converted = false;
    // A default stored as a position is turned into an identifier once, then reset to -1. With
    // three classes, index 2 picks the third, while 7 or -5 falls back to the first. With no
    // classes the identifier is kept, but the guide still counts as converted.
    if (mDefPaletteClassIndex != -1) {
        const int32_t index = mDefPaletteClassIndex;
        if (index >= 0 && index < mPaletteClassPtrs.GetSize())
            mDefPaletteClassID = mPaletteClassPtrs[index]->miUniqueID;
        else if (!mPaletteClassPtrs.IsEmpty())
            mDefPaletteClassID = mPaletteClassPtrs[0]->miUniqueID;
        mDefPaletteClassIndex = -1;
        converted = true;
    }
    // Catches a default identifier that matches no class in the list.
    if (!mPaletteClassPtrs.IsEmpty() && GetDefaultPaletteClass() == nullptr) {
        mDefPaletteClassID = mPaletteClassPtrs[0]->miUniqueID;
        converted = true;
    }
    return converted;
}

int StyleGuide::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                        void* pUserData) {
    auto& guide = *static_cast<StyleGuide*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Set before the members are written, since mFlags is one of them and tells a later read that
    // a class list follows.
    if (stream->IsWriting())
        guide.mFlags.Set(kClassListStored);
    const int members = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    bool converted = false;
    // On a read, mFlags now holds what the file stored. A clear flag means no class list follows,
    // so the embedded classes are converted and the list read below is skipped.
    if (!guide.mFlags.Test(kClassListStored))
        converted = guide.ConvertEmbeddedClasses();
    guide.mFlags.Set(kClassListStored);
    if (stream->IsWriting() || (stream->IsReading() && !converted)) {
        const int result = guide.SerializeClassList(stream);
        if (result != eMetaOp_Succeed)
            return result;
    }
    // The repair stands on the left of the || so that it runs even when `converted` is already
    // true; swapped, converted guides would skip it.
    if (guide.RepairIdsAndDefault() || converted)
        stream->AddFlags(eMetaStreamFlag_Converted);
    return eMetaOp_Succeed;
}

int StyleGuide::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& guide = *static_cast<StyleGuide*>(pObj);
    const int result = ActingOverridablePropOwner::MetaOperation_SerializeFinish(
        static_cast<ActingOverridablePropOwner*>(&guide), GetTypeDescription<ActingOverridablePropOwner>(), nullptr,
        pUserData);
    // The handle is fetched after the owner part has finished, and each class is parented to it
    // only after its own finish step.
    const Handle<PropertySet> props = guide.GetOverridePropsHandle();
    for (Ptr<ActingPaletteClass>& paletteClass : guide.mPaletteClassPtrs) {
        Meta_RunOperation(eMetaOperation_SerializeFinish, paletteClass.Get(), GetTypeDescription<ActingPaletteClass>(),
                          nullptr, pUserData);
        paletteClass->SetParentProps(props);
    }
    return result;
}

int StyleGuide::MetaOperation_LoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& guide = *static_cast<StyleGuide*>(pObj);
    bool all = true;
    // The &= does not short-circuit, so one class that fails does not keep the later ones from
    // loading their dependants.
    for (Ptr<ActingPaletteClass>& paletteClass : guide.mPaletteClassPtrs)
        all &= ActingLoadDependantsOf(paletteClass.Get(), GetTypeDescription<ActingPaletteClass>(), pUserData) ==
               eMetaOp_Succeed;
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaClassDescription* MetaTypeDescriptor<StyleGuide>::Get() { return MetaBuildDescription<StyleGuide>(&DescribeStyleGuide); }

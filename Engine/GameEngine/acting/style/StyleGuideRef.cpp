/*
 * Keeps a reference to a guide, class and group consistent while it is set, redirected and read.
 * The setters check an id against the loaded guide, so the guide has to be set before the class
 * and the class before the group. ApplyOverride moves the reference to a replacement guide by the
 * same route, and the serialize operation turns the older class index into an id once the plain
 * members are read.
 */
#include "acting/style/StyleGuideRef.h"

#include "acting/style/StyleGuideMapper.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectInfo.h"

namespace {

// Serves the support query, where succeeding is the whole answer.
int StyleGuideRefNothingToDo(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

void DescribeStyleGuideRef(MetaClassDescription* desc) {
    using T = StyleGuideRef;
    static MetaMemberRecord sMembers[6];
    static MetaOperationEntry sOperations[2];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList m(desc);
    m.Add(sMembers[0], "mhStyleGuide", KV_META_OFFSET_OF(T, mhStyleGuide), GetTypeDescription<Handle<StyleGuide>>());
    m.Add(sMembers[1], "mPaletteClassUID", KV_META_OFFSET_OF(T, mPaletteClassUID), GetTypeDescription<int>());
    m.Add(sMembers[2], "mPaletteClassGroupUID", KV_META_OFFSET_OF(T, mPaletteClassGroupUID), GetTypeDescription<int>());
    m.Add(sMembers[3], "mOverridden", KV_META_OFFSET_OF(T, mOverridden), GetTypeDescription<bool>(),
          kMetaMember_Marker20);
    m.Add(sMembers[4], "mPaletteClassIndex", KV_META_OFFSET_OF(T, mPaletteClassIndex), GetTypeDescription<int>(),
          kMetaMember_Marker20);
    m.Add(sMembers[5], "mPalettesUsed", KV_META_OFFSET_OF(T, mPalettesUsed), GetTypeDescription<DArray<bool>>(),
          kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &StyleGuideRefNothingToDo);
    // Replaces the default member walk for this type; the function runs that walk itself and then
    // converts old references.
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &T::MetaOperation_Serialize);
}

// The guide's resource name for the console.
String GuideName(const Handle<StyleGuide>& guide) {
    const HandleObjectInfo* info = guide.GetHandleObjectInfo();
    return info != nullptr ? info->GetObjectNameText() : String();
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<StyleGuideRef>::Get() {
    return MetaBuildDescription<StyleGuideRef>(&DescribeStyleGuideRef);
}

StyleGuideRef::StyleGuideRef(const StyleGuideRef& other)
    : mhStyleGuide(other.mhStyleGuide),
      mPaletteClassUID(other.mPaletteClassUID),
      mOverridden(other.mOverridden),
      mPaletteClassIndex(other.mPaletteClassIndex),
      mPalettesUsed(other.mPalettesUsed) {}

StyleGuideRef& StyleGuideRef::operator=(const StyleGuideRef& other) {
    if (this == &other)
        return *this;
    mhStyleGuide = other.mhStyleGuide;
    mPaletteClassUID = other.mPaletteClassUID;
    mOverridden = other.mOverridden;
    mPaletteClassIndex = other.mPaletteClassIndex;
    mPalettesUsed = other.mPalettesUsed;
    return *this;
}

void StyleGuideRef::SetStyleGuide(const Handle<StyleGuide>& guide) {
    mhStyleGuide = guide;
    // The class is chosen only if the guide loads. Otherwise the reference keeps the class id it
    // had, and the group id is not touched in either case.
    if (StyleGuide* loaded = mhStyleGuide.GetObject()) {
        const ActingPaletteClass* defaultClass = loaded->GetDefaultPaletteClass();
        SetPaletteClassUID(defaultClass != nullptr ? defaultClass->miUniqueID : -1);
    }
}

// Stores the id first and takes it back only when the guide is loaded and lacks the class. With a
// guide that cannot be loaded the id stays unchecked, so GetPaletteClass can still return null
// after this call. An id of -1 means no class and is accepted without loading the guide.
void StyleGuideRef::SetPaletteClassUID(int32_t id) {
    mPaletteClassUID = id;
    if (id == -1)
        return;
    const StyleGuide* guide = mhStyleGuide.GetObject();
    if (guide != nullptr && guide->FindPaletteClassByUID(id) == nullptr) {
        ConsolePrintf("Style guide \"%s\" has no palette class %d.\n", GuideName(mhStyleGuide).c_str(), id);
        mPaletteClassUID = -1;
    }
}

// Checked against the class selected at this moment, so the class has to be set first. Without a
// guide or class to ask, the id is kept as given.
void StyleGuideRef::SetPaletteClassGroupUID(int32_t id) {
    mPaletteClassGroupUID = id;
    if (id == -1)
        return;
    const StyleGuide* guide = mhStyleGuide.GetObject();
    const ActingPaletteClass* paletteClass = guide != nullptr ? guide->FindPaletteClassByUID(mPaletteClassUID) : nullptr;
    if (paletteClass != nullptr && paletteClass->FindPaletteGroup(id) == nullptr) {
        ConsolePrintf("Style guide \"%s\": palette class %d has no group %d.\n", GuideName(mhStyleGuide).c_str(),
                      mPaletteClassUID, id);
        mPaletteClassGroupUID = -1;
    }
}

ActingPaletteClass* StyleGuideRef::GetPaletteClass() const {
    const StyleGuide* guide = mhStyleGuide.GetObject();
    return guide != nullptr ? guide->FindPaletteClassByUID(mPaletteClassUID) : nullptr;
}

// Every early return comes before the first change, so a failed attempt leaves guide, class and
// mOverridden alone. Once mOverridden is set, later calls return at once, which also keeps a
// replacement from being replaced in turn.
void StyleGuideRef::ApplyOverride() {
    if (mOverridden)
        return;
    const StyleGuide* replaced = mhStyleGuide.GetObject();
    if (replaced == nullptr)
        return;
    const Handle<StyleGuide> replacement = GetStyleGuideOverride(mhStyleGuide);
    const StyleGuide* guide = replacement.GetObject();
    if (guide == nullptr)
        return;
    const ActingPaletteClass* current = GetPaletteClass();
    if (current == nullptr)
        return;
    const ActingPaletteClass* target = nullptr;
    // A default class goes to the other guide's default whatever the two are called. Any other
    // class needs a namesake: "angry" finds "Angry", and without one the reference stays with its
    // old guide.
    if (current == replaced->GetDefaultPaletteClass()) {
        target = guide->GetDefaultPaletteClass();
    } else {
        for (const Ptr<ActingPaletteClass>& candidate : guide->mPaletteClassPtrs)
            if (candidate->mName.EqualsNoCase(current->mName)) {
                // With several classes of one name the first in list order wins.
                target = candidate.Get();
                break;
            }
    }
    if (target == nullptr)
        return;
    // The handle has to change before the id is set, because SetPaletteClassUID looks the id up in
    // mhStyleGuide and would reset it to -1 against the old guide.
    const int32_t id = target->miUniqueID;
    mhStyleGuide = replacement;
    SetPaletteClassUID(id);
    mOverridden = true;
}

int StyleGuideRef::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                           void* pUserData) {
    const int members = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    auto& ref = *static_cast<StyleGuideRef*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // An index of -1 marks the current form, which needs no conversion. Writing never converts.
    if (ref.mPaletteClassIndex == -1 || !stream->IsReading())
        return eMetaOp_Succeed;
    if (const StyleGuide* guide = ref.mhStyleGuide.GetObject()) {
        const int32_t index = ref.mPaletteClassIndex;
        // With three classes, index 1 takes the id of the second one, while 3 or -2 falls to the
        // default class. If there is no default either, the id read with the members stays.
        if (index >= 0 && index < guide->mPaletteClassPtrs.GetSize())
            ref.mPaletteClassUID = guide->mPaletteClassPtrs[index]->miUniqueID;
        else if (const ActingPaletteClass* defaultClass = guide->GetDefaultPaletteClass())
            ref.mPaletteClassUID = defaultClass->miUniqueID;
    }
    // Without the guide the index can name nothing: it is dropped all the same.
    ref.mPaletteClassIndex = -1;
    // Tells the reader of the stream that the object in memory no longer matches its stored form.
    stream->AddFlags(eMetaStreamFlag_Converted);
    return eMetaOp_Succeed;
}

/*
 * Describes the overlay structs to the reflection system, so that generic code can load, store and
 * name them. Each Get hands its Describe function to MetaBuildDescription, and that function lists
 * the members by name, offset and type. Nested types are reached through GetTypeDescription, so
 * describing K3OverlayData leads on to the object entries and their parameters. The Add calls
 * follow the declaration order, which is also the stored order.
 */
#include "render/overlay/K3OverlayData.h"

#include <cstddef>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

// The user data is the new name as a String. Null leaves the old name in place and still counts as
// success.
int OverlaySetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        static_cast<K3OverlayData*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

void DescribeOverlayData(MetaClassDescription* desc) {
    using D = K3OverlayData;
    // Static, so that the records outlast this call and the description can go on using them. The
    // array sizes have to grow with each member or operation added.
    static MetaMemberRecord m[4];
    static MetaOperationEntry ops[1];
    desc->mpExt = "overlay";
    desc->mpLifecycle = &MetaStandardLifecycle<D>::kTable;
    MetaAddOperation(desc, ops[0], eMetaOperation_SetName, &OverlaySetName);
    MetaMemberList l(desc);
    l.Add(m[0], "mName", KV_META_OFFSET_OF(D, mName), GetTypeDescription<String>(), kMetaMember_Marker20);
    l.Add(m[1], "mSpriteObjects", KV_META_OFFSET_OF(D, mSpriteObjects),
          GetTypeDescription<DCArray<K3OverlayObjectData_Sprite>>());
    l.Add(m[2], "mTextObjects", KV_META_OFFSET_OF(D, mTextObjects),
          GetTypeDescription<DCArray<K3OverlayObjectData_Text>>());
    l.Add(m[3], "mParams", KV_META_OFFSET_OF(D, mParams), GetTypeDescription<K3OverlayParams>());
}

// Members go in as texture, chore, minimum time, fade time; swapping two Add calls would change
// the stored layout.
void DescribeParams(MetaClassDescription* desc) {
    using P = K3OverlayParams;
    static MetaMemberRecord m[4];
    desc->mpLifecycle = &MetaStandardLifecycle<P>::kTable;
    MetaMemberList l(desc);
    l.Add(m[0], "mhBackgroundTexture", offsetof(P, mhBackgroundTexture), GetTypeDescription<Handle<K3Texture>>());
    l.Add(m[1], "mhChore", offsetof(P, mhChore), GetTypeDescription<ChoreHandleByName>());
    l.Add(m[2], "mMinDisplayTime", offsetof(P, mMinDisplayTime), GetTypeDescription<float>());
    l.Add(m[3], "mFadeTime", offsetof(P, mFadeTime), GetTypeDescription<float>());
}

void DescribeSpriteParams(MetaClassDescription* desc) {
    using P = K3OverlaySpriteParams;
    static MetaMemberRecord m[6];
    // Static like the records, since the flags member refers to this name entry after the call.
    static MetaValueName sLoop;
    desc->mpLifecycle = &MetaStandardLifecycle<P>::kTable;
    MetaMemberList l(desc);
    l.Add(m[0], "mhSprite", offsetof(P, mhSprite), GetTypeDescription<Handle<ParticleSprite>>());
    l.Add(m[1], "mInitialPosition", offsetof(P, mInitialPosition), GetTypeDescription<Vector2>());
    l.Add(m[2], "mSize", offsetof(P, mSize), GetTypeDescription<Vector2>());
    l.Add(m[3], "mAnimation", offsetof(P, mAnimation), GetTypeDescription<Symbol>());
    l.Add(m[4], "mAnimationSpeed", offsetof(P, mAnimationSpeed), GetTypeDescription<float>());
    // Add returns the record it filled, which is needed here to attach the bit name to mFlags. The
    // named value is 1, the lowest bit.
    MetaMemberRecord& flags =
        l.Add(m[5], "mFlags", offsetof(P, mFlags), GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    MetaMemberList::AddValueName(flags, sLoop, "eOverlaySprite_AnimationLoop", P::eOverlaySprite_AnimationLoop);
}

// Both sources of the text are described, the fixed string and the dialog node. Which one is shown
// is decided only when the text object is acquired.
void DescribeTextParams(MetaClassDescription* desc) {
    using P = K3OverlayTextParams;
    static MetaMemberRecord m[5];
    desc->mpLifecycle = &MetaStandardLifecycle<P>::kTable;
    MetaMemberList l(desc);
    l.Add(m[0], "mhFont", offsetof(P, mhFont), GetTypeDescription<Handle<Font>>());
    l.Add(m[1], "mhDlg", offsetof(P, mhDlg), GetTypeDescription<DlgHandleByName>());
    l.Add(m[2], "mDlgNodeName", offsetof(P, mDlgNodeName), GetTypeDescription<Symbol>());
    l.Add(m[3], "mText", offsetof(P, mText), GetTypeDescription<String>());
    l.Add(m[4], "mInitialPosition", offsetof(P, mInitialPosition), GetTypeDescription<Vector2>());
}

// The two object entries: a name and the parameters of their kind.
template <class Entry, class Params>
void DescribeEntry(MetaClassDescription* desc) {
    // Each instantiation has its own static records, so the sprite entry and the text entry do not
    // overwrite each other's members.
    static MetaMemberRecord m[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList l(desc);
    l.Add(m[0], "mName", offsetof(Entry, mName), GetTypeDescription<Symbol>());
    // Params must be the declared type of Entry::mParams. The compiler does not check the pair,
    // and a mismatch would describe the bytes at this offset as the wrong struct.
    l.Add(m[1], "mParams", offsetof(Entry, mParams), GetTypeDescription<Params>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<K3OverlayData>::Get() {
    return MetaBuildDescription<K3OverlayData>(&DescribeOverlayData);
}
MetaClassDescription* MetaTypeDescriptor<K3OverlayParams>::Get() {
    return MetaBuildDescription<K3OverlayParams>(&DescribeParams);
}
MetaClassDescription* MetaTypeDescriptor<K3OverlaySpriteParams>::Get() {
    return MetaBuildDescription<K3OverlaySpriteParams>(&DescribeSpriteParams);
}
MetaClassDescription* MetaTypeDescriptor<K3OverlayTextParams>::Get() {
    return MetaBuildDescription<K3OverlayTextParams>(&DescribeTextParams);
}
MetaClassDescription* MetaTypeDescriptor<K3OverlayObjectData_Sprite>::Get() {
    // Pairs the sprite entry with the sprite parameters; the text entry below needs the text
    // parameters in the same way.
    return MetaBuildDescription<K3OverlayObjectData_Sprite>(
        &DescribeEntry<K3OverlayObjectData_Sprite, K3OverlaySpriteParams>);
}
MetaClassDescription* MetaTypeDescriptor<K3OverlayObjectData_Text>::Get() {
    return MetaBuildDescription<K3OverlayObjectData_Text>(&DescribeEntry<K3OverlayObjectData_Text, K3OverlayTextParams>);
}

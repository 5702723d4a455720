#pragma once
// Base of every acting object that carries playback tuning (style guides, palette classes,
// palettes, accent palettes, acting resources). The tuning values are keys of a private
// override set whose parent is the override set of the owner one level up, so a key set low
// overrides the same key set higher, and a key absent low is found above.
//
// Stored form (the block of the "Baseclass_ActingOverridablePropOwner" member):
//   uint32 0xBEEFF00D, mSerializationFlags (the member walk), then the override set unless
//   bit 0 of the flags says the owner has no key of its own. Data written before the marker
//   holds the set alone; a read that does not find the marker goes back and reads the set.
#include <cstdint>

#include "animation/chores/ResourceGroups.h"
#include "animation/values/interface/EnumeTangentModes.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/numbers/TRange.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class ActingOverridablePropOwner : public WeakPointerID {
public:
    static constexpr uint32_t kSerializationMarker = 0xBEEFF00D;
    // Bit of mSerializationFlags: nothing of the owner's own to store.
    static constexpr int32_t kNoOwnKeys = 0x1;

    // Values the getters answer when no level of the chain holds the key.
    static constexpr int32_t kDefaultPriority = -9999;
    static constexpr float kDefaultFadeTime = 0.25f;
    static constexpr float kDefaultDelay = -9999.0f;
    static constexpr int32_t kDefaultBlending = eTangentFlat;

    ActingOverridablePropOwner() = default;
    explicit ActingOverridablePropOwner(const Handle<PropertySet>& parent) : mhParentProps(parent) {}
    // Copies the parent handle and the source's own keys into an override set of its own.
    ActingOverridablePropOwner(const ActingOverridablePropOwner& other);
    // The same onto an existing owner: its own set is replaced by a copy of the source's.
    ActingOverridablePropOwner& operator=(const ActingOverridablePropOwner& other);
    virtual ~ActingOverridablePropOwner() = 0;

    // The description of the dynamic type and the address of the complete object.
    virtual MetaClassDescription* GetMetaClassDescription() const = 0;
    virtual void* GetMostDerivedObject() = 0;

    // Creates the override set when missing; with `linkParent`, gives it mhParentProps as a
    // parent unless it already has it (searching the parents' parents).
    void EnsureOverrideProps(bool linkParent);
    // Unhooks the set from its parents and hooks it under `parent` instead.
    void SetParentProps(const Handle<PropertySet>& parent);
    const Handle<PropertySet>& GetParentProps() const { return mhParentProps; }
    // A handle of the (linked) override set: its own record, or an anonymous one.
    Handle<PropertySet> GetOverridePropsHandle();
    // The override set, created and linked when missing.
    PropertySet* GetOverrideProps();
    bool HasOverrideProps() const { return static_cast<bool>(mpOverrideProps); }

    // Makes `target`'s overrides a copy of this owner's. The target keeps `newParent` when it
    // names a set that can be had; else its set's one direct parent, or its stored parent
    // handle; a target whose set had several parents is left without one.
    void CopyOverridesTo(ActingOverridablePropOwner& target, const Handle<PropertySet>& newParent) const;
    void CopyOverridesFrom(const ActingOverridablePropOwner& source);
    // Declares the twelve tuning keys with default values of their types.
    void CreateDefaultProperties();

    // Getters search the chain and answer the defaults above when no level holds the key
    // with the right type; setters write the owner's own set.
    int32_t GetPriority();
    void SetPriority(int32_t priority);
    float GetFadeTime();
    void SetFadeTime(float seconds);
    float GetPreDelay();
    void SetPreDelay(float seconds);
    float GetPostDelay();
    void SetPostDelay(float seconds);
    EnumeTangentModes GetBlending();
    void SetBlending(const EnumeTangentModes& blending);

    // Range and group keys: the value as the chain holds it (created in the own set with a
    // default value when no level has it). The view is read-only: a value that only a parent
    // holds stays the parent's, and changes go through the setters into the own set.
    const TRange<float>& GetScaleRange();
    const TRange<float>& GetContributionRange();
    const ResourceGroups& GetResourceGroups();
    const TRange<float>& GetStartOffsetRange();
    const TRange<float>& GetTimeBetweenActionsMultiplierRange();
    const TRange<float>& GetScaleMultiplierRange();
    const TRange<float>& GetContributionMultiplierRange();
    void SetScaleRange(const TRange<float>& range);
    void SetContributionRange(const TRange<float>& range);
    void SetResourceGroups(const ResourceGroups& groups);
    void SetStartOffsetRange(const TRange<float>& range);
    void SetTimeBetweenActionsMultiplierRange(const TRange<float>& range);
    void SetScaleMultiplierRange(const TRange<float>& range);
    void SetContributionMultiplierRange(const TRange<float>& range);

    // Meta operations 74 and 75 of the type (user data: the MetaStream).
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc,
                                             MetaMemberRecord* pMember, void* pUserData);

    Flags mSerializationFlags;

private:
    template <class T>
    T GetValue(const Symbol& key, const T& absent);
    template <class T>
    void SetValue(const Symbol& key, const T& value);
    template <class T>
    const T& GetReference(const Symbol& key);
    void DestroyOverrideProps();
    void CopyOwnKeysFrom(const ActingOverridablePropOwner& other);

    Ptr<PropertySet> mpOverrideProps;
    Handle<PropertySet> mhParentProps;
};

// Acting owners are owned by containment: their pointers count nothing.
inline void PtrModifyRefCount(ActingOverridablePropOwner*, int) {}

KV_META_CLASS_NAME(ActingOverridablePropOwner)
KV_META_DECLARE_TYPE(ActingOverridablePropOwner)

#pragma once
// A palette: gestures (animations or chores) that may play over a line, with the timing that
// governs them. It owns its acting resources and hands its overrides down to them; its
// identifier and its group's come from its palette class.
//
// Stored layout: the members in the order below (mResourcePtrs left out), then an int32
// resource count and each resource (ActingResource's member walk):
//   Baseclass_ActingOverridablePropOwner, Baseclass_UID::Owner, mName, mActiveDuring,
//   mTimeBetweenActions, mFirstActionDelayRange, mSpilloutBufPreRange, mSpilloutBufPostRange,
//   mLatestStartOffsetRange, mValidIntensityRange, mGroupMembershipUID, mFlags,
//   mFirstActionEndRel, mEndOffsetRel, mLatestStartOffsetRel, mOverrunAllowed,
//   mMoodOverrunAllowed, mDisableAct, mJunket
#include <cstdint>

#include "acting/props/ActingResource.h"
#include "core/text/String.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/types/UID.h"


class ActingPalette : public ActingResourceOwner, public UID::Owner {
public:
    enum ActiveDuring : int32_t { eAlways = 1, eTalking = 2, eListening = 3 };
    enum EndRelativeTo : int32_t { eBeginning = 1, eEnd = 2, eTransition = 3 };
    enum EndOffsetRelativeTo : int32_t { eLangres = 1, eMood = 2, eBoth = 3 };
    enum Overrun : int32_t { eDisallowed = 0, eAllowed = 1 };
    // Bit of mFlags set by every write and read.
    static constexpr int32_t kSerialized = 0x1;

    class EnumActiveDuring : public EnumBase {
    public:
        int32_t mVal = eTalking;
    };
    class EnumEndRelativeTo : public EnumBase {
    public:
        int32_t mVal = eBeginning;
    };
    class EnumEndOffsetRelativeTo : public EnumBase {
    public:
        int32_t mVal = eLangres;
    };
    class EnumOverrun : public EnumBase {
    public:
        int32_t mVal = eDisallowed;
    };

    ActingPalette();
    explicit ActingPalette(int32_t groupID);
    // A copy owns copies of the source's resources (same values, same order).
    ActingPalette(const ActingPalette& other);
    ActingPalette& operator=(const ActingPalette&) = delete;
    ~ActingPalette() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    DCArray<ActingResource*>& GetResources() override { return mResourcePtrs; }
    ActingResource* AddResource(const Symbol& name, MetaClassDescription* type) override;
    int RemoveResource(const Symbol& name) override;
    bool HasResource(const Symbol& name) override { return FindResource(name) != nullptr; }
    ActingResource* FindResource(const Symbol& name) override;

    // The defaults of a new palette; the first-action delay from the preferences when loaded.
    void SetDefaults();
    // Reloads the first-action delay from the preferences for `kind` (1, 2 or 3; others give
    // {0, 0}); nothing without preferences.
    void SetFirstActionDelayDefaults(const EnumActiveDuring& kind);

    // The index of the next resource to play: one not picked since the last reset, never the
    // last played at the start of a fresh cycle; -1 for a palette without resources.
    int32_t PickResourceIndex();
    void MarkResourcePicked(int32_t index);
    void ClearPickMarks();
    // Some resource names an animation or chore that can be had.
    bool HasValidResource() const;

    // Becomes a copy of `source` as a new palette of `targetClass` (new identifier, overrides
    // under `parent`); mFlags, mDisableAct and mJunket stay as they were.
    void CopyFrom(const ActingPalette& source, UID::Generator& targetClass, const Handle<PropertySet>& parent);

    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc,
                                             MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_LoadDependants(void* pObj, MetaClassDescription* pClassDesc,
                                            MetaMemberRecord* pMember, void* pUserData);

    TRange<float> mTimeBetweenActions{2.0f, 10.0f};
    String mName;
    TRange<float> mFirstActionDelayRange;
    TRange<float> mSpilloutBufPreRange;
    TRange<float> mSpilloutBufPostRange;
    TRange<float> mLatestStartOffsetRange;
    TRange<float> mValidIntensityRange{0.0f, 2.0f};
    EnumEndRelativeTo mFirstActionEndRel;
    EnumEndOffsetRelativeTo mEndOffsetRel;
    EnumEndOffsetRelativeTo mLatestStartOffsetRel;
    int32_t mLastPickedIndex = -1;
    EnumActiveDuring mActiveDuring;
    DCArray<ActingResource*> mResourcePtrs;
    int32_t mGroupMembershipUID = -1;
    Flags mFlags;
    EnumOverrun mOverrunAllowed;
    EnumOverrun mMoodOverrunAllowed;
    bool mDisableAct = false;
    int32_t mJunket = 1;

private:
    void MigrateLegacyIntensityRange(MetaStream* stream);
};

inline void PtrModifyRefCount(ActingPalette*, int) {}

KV_META_CLASS_NAME(ActingPalette)
KV_META_CLASS_NAME(ActingPalette::EnumActiveDuring)
KV_META_CLASS_NAME(ActingPalette::EnumEndRelativeTo)
KV_META_CLASS_NAME(ActingPalette::EnumEndOffsetRelativeTo)
KV_META_CLASS_NAME(ActingPalette::EnumOverrun)
KV_META_DECLARE_TYPE(ActingPalette)
KV_META_DECLARE_TYPE(ActingPalette::EnumActiveDuring)
KV_META_DECLARE_TYPE(ActingPalette::EnumEndRelativeTo)
KV_META_DECLARE_TYPE(ActingPalette::EnumEndOffsetRelativeTo)
KV_META_DECLARE_TYPE(ActingPalette::EnumOverrun)

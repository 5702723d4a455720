#pragma once
// An accent palette: accents (animations or chores) with the offset into the line at which
// one starts, the chance that it plays and the line intensities it suits. It owns its acting
// resources as a palette does; its identifier and its group's come from its palette class.
//
// Stored layout: the members in the order below (mResourcePtrs left out), then an int32
// resource count and each resource:
//   Baseclass_ActingOverridablePropOwner, Baseclass_UID::Owner, mName, mActiveDuring,
//   mStartOffsetRange, mValidIntensityRange, mRandomChance, mGroupMembershipUID, mFlags
#include <cstdint>

#include "acting/props/ActingResource.h"
#include "core/text/String.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/types/UID.h"

class ActingAccentPalette : public ActingResourceOwner, public UID::Owner {
public:
    class EnumActiveDuring : public EnumBase {
    public:
        int32_t mVal = 2;  // talking
    };

    ActingAccentPalette();
    explicit ActingAccentPalette(int32_t groupID);
    // A copy owns copies of the source's resources (same values, same order).
    ActingAccentPalette(const ActingAccentPalette& other);
    ActingAccentPalette& operator=(const ActingAccentPalette&) = delete;
    ~ActingAccentPalette() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    DCArray<ActingResource*>& GetResources() override { return mResourcePtrs; }
    ActingResource* AddResource(const Symbol& name, MetaClassDescription* type) override;
    int RemoveResource(const Symbol& name) override;
    bool HasResource(const Symbol& name) override { return FindResource(name) != nullptr; }
    ActingResource* FindResource(const Symbol& name) override;

    // The defaults of a new accent palette; the start offset from the preferences when loaded.
    void SetDefaults();
    // Becomes a copy of `source` as a new accent palette of `targetClass` (new identifier,
    // overrides under `parent`); mFlags stay as they were.
    void CopyFrom(const ActingAccentPalette& source, UID::Generator& targetClass, const Handle<PropertySet>& parent);

    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc,
                                             MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_LoadDependants(void* pObj, MetaClassDescription* pClassDesc,
                                            MetaMemberRecord* pMember, void* pUserData);

    String mName;
    TRange<float> mStartOffsetRange;
    TRange<float> mValidIntensityRange{0.0f, 2.0f};
    float mRandomChance = 1.0f;
    EnumActiveDuring mActiveDuring;
    DCArray<ActingResource*> mResourcePtrs;
    int32_t mGroupMembershipUID = -1;
    Flags mFlags;
};

inline void PtrModifyRefCount(ActingAccentPalette*, int) {}

KV_META_CLASS_NAME(ActingAccentPalette)
KV_META_CLASS_NAME(ActingAccentPalette::EnumActiveDuring)
KV_META_DECLARE_TYPE(ActingAccentPalette)
KV_META_DECLARE_TYPE(ActingAccentPalette::EnumActiveDuring)

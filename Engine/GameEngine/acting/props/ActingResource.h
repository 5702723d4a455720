#pragma once
// One entry of a palette's resource list (ActingResource), and the interface of the lists
// (ActingResourceOwner, the base of both palette kinds).
//
// ActingResource: an animation or chore to play, the line intensities in which it may be
// chosen, and overrides of its own under its palette's. Stored layout, in member order:
//   Baseclass_ActingOverridablePropOwner, mResource (AnimOrChore), mValidIntensityRange
// mPickFlags is run-time state of the palette's rotation and not stored.
#include <cstdint>

#include "acting/props/ActingOverridablePropOwner.h"
#include "animation/procedural/AnimOrChore.h"
#include "containers/DCArray.h"
#include "core/text/Symbol.h"

class ActingResource : public ActingOverridablePropOwner {
public:
    // Bit of mPickFlags: picked since the palette last reset its picks.
    static constexpr uint32_t kPicked = 0x1;

    ActingResource() = default;
    explicit ActingResource(const Handle<PropertySet>& parent) : ActingOverridablePropOwner(parent) {}
    ActingResource(const ActingResource& other) = default;
    ActingResource& operator=(const ActingResource& other) = default;
    ~ActingResource() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    // Takes the source's overrides (under `parent`), resource and intensity range; the pick
    // mark stays as it was.
    void CopyFrom(const ActingResource& source, const Handle<PropertySet>& parent);

    AnimOrChore mResource;
    uint32_t mPickFlags = 0;
    TRange<float> mValidIntensityRange{0.0f, 2.0f};
};

// The resource list of a palette. The owner holds the resources and deletes them.
class ActingResourceOwner : public ActingOverridablePropOwner {
public:
    using ActingOverridablePropOwner::ActingOverridablePropOwner;
    ActingResourceOwner(const ActingResourceOwner&) = default;
    ActingResourceOwner& operator=(const ActingResourceOwner&) = default;
    ~ActingResourceOwner() override = default;

    virtual DCArray<ActingResource*>& GetResources() = 0;
    // Creates a resource under the owner's overrides, named `name` of `type` (Animation or
    // Chore; anything else leaves it empty), appends it and answers it.
    virtual ActingResource* AddResource(const Symbol& name, MetaClassDescription* type) = 0;
    // Deletes every resource named `name`; the number left.
    virtual int RemoveResource(const Symbol& name) = 0;
    virtual bool HasResource(const Symbol& name) = 0;
    // The first resource named `name`, else null.
    virtual ActingResource* FindResource(const Symbol& name) = 0;
};

KV_META_CLASS_NAME(ActingResource)
KV_META_CLASS_NAME(ActingResourceOwner)
KV_META_DECLARE_TYPE(ActingResource)
KV_META_DECLARE_TYPE(ActingResource*)

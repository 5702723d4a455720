#pragma once
// The property sets of a dialog node, child or folder, up to three kinds, made on demand:
// kind 1 the user set (the one scripts read and write), kind 2 the production set, kind 4 a
// third set no settings map feeds. A set without keys of its own is not stored.
//
// Stored layouts, in member order:
//   DlgObjectProps       mFlags (Flags, 0x20: bits 1, 2, 4 say which sets follow); then the
//                        sets of kinds 1, 2 and 4 whose bit is set, as PropertySets
//   DlgObjectPropsOwner  mDlgObjectProps
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class PropertySet;

class DlgObjectProps {
public:
    enum Kind : int32_t {
        eUserProps = 1,
        eProductionProps = 2,
        eToolProps = 4,
    };
    static constexpr int32_t kKinds[3] = {eUserProps, eProductionProps, eToolProps};

    DlgObjectProps() = default;
    // The copy owns sets of its own with the source's keys.
    DlgObjectProps(const DlgObjectProps& other);
    DlgObjectProps& operator=(const DlgObjectProps& other);
    ~DlgObjectProps();

    // The set of `kind`, made empty on first request (its bit set); null for a kind other
    // than 1, 2 or 4.
    Ptr<PropertySet> GetPropertySet(int32_t kind);
    // The set of `kind`, or null; never makes one.
    Ptr<PropertySet> FindPropertySet(int32_t kind) const;
    bool HasPropertySet(int32_t kind) const;
    // Deletes the set of `kind` and clears its bit.
    void DeletePropertySet(int32_t kind);
    // Deletes the sets of kinds 1, 2 and 4, in that order.
    void DeleteAll();
    // Deletes the set of `kind` when it has no keys of its own.
    void DropIfEmpty(int32_t kind);
    // Imports every set `other` has into the own set of its kind (made when missing), after
    // deleting every own set when `clearFirst`.
    void ImportFrom(const DlgObjectProps& other, bool clearFirst);

    Flags mFlags;

private:
    friend struct DlgObjectPropsAccess;
    // The slot of a kind; null for a kind other than 1, 2 or 4.
    PropertySet** Slot(int32_t kind);
    PropertySet* const* Slot(int32_t kind) const;

    PropertySet* mpUserProps = nullptr;
    PropertySet* mpProductionProps = nullptr;
    PropertySet* mpToolProps = nullptr;
};

class DlgObjectPropsOwner {
public:
    DlgObjectPropsOwner() = default;
    DlgObjectPropsOwner(const DlgObjectPropsOwner&) = default;
    DlgObjectPropsOwner& operator=(const DlgObjectPropsOwner&) = default;
    virtual ~DlgObjectPropsOwner() = default;

    // Appends the group property sets that should be parents of this object's set of `kind`.
    // The dialog-system settings decide them; without settings there are none.
    virtual void CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) = 0;

    // Imports `other`'s sets (DlgObjectProps::ImportFrom).
    void ImportFrom(const DlgObjectPropsOwner& other, bool clearFirst) {
        mDlgObjectProps.ImportFrom(other.mDlgObjectProps, clearFirst);
    }
    // Brings the parents of the set of `kind` in line with the groups: parents that are no
    // group are removed, groups that are no parent are added (the set is made when there is
    // one to add).
    void SyncGroupProps(int32_t kind);

    DlgObjectProps mDlgObjectProps;
};

KV_META_CLASS_NAME(DlgObjectProps)
KV_META_CLASS_NAME(DlgObjectPropsOwner)
KV_META_DECLARE_TYPE(DlgObjectProps)
KV_META_DECLARE_TYPE(DlgObjectPropsOwner)

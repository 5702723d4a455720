#include "resource/PropertySet.h"

#include <cstring>

#include "containers/ContainerInterface.h"
#include "core/EngineHeap.h"
#include "core/MethodImpl.h"
#include "meta/ContainerInterfaceDescription.h"
#include "meta/MetaOperation.h"

bool gbCallbacksForUnchangedKeys = false;

namespace {

ContainerInterface* AsContainer(const PropertyValue& value) {
    MetaClassDescription* type = value.GetType();
    MetaClassDescription* containerType = GetTypeDescription<ContainerInterface>();
    if (type == nullptr || !type->InheritsFrom(containerType))
        return nullptr;
    return static_cast<ContainerInterface*>(type->OffsetToBase(const_cast<void*>(value.GetData()), containerType));
}

using ContainerCallback = MethodOptimizedImpl<PropertySet, void (*)(Ptr<ContainerInterface>)>;

}  // namespace

// ---- Key records --------------------------------------------------------------------------

bool PropertySet::KeyInfo::SetValue(PropertySet* owner, const void* pValue, MetaClassDescription* type) {
    // Equal writes are no change, for types that know how to compare themselves.
    if (!gbCallbacksForUnchangedKeys && mValue.HasValue() && pValue != nullptr && type == mValue.GetType() &&
        type->FindOperation(eMetaOperation_AreEqual) != nullptr &&
        Meta_AreEqual(mValue.GetData(), pValue, type))
        return true;
    owner->UnwatchContainer(mValue);
    mValue.Assign(pValue, type);
    owner->WatchContainer(mValue);
    MarkKeyChanged(eChangeKeyValue, owner, this);
    return true;
}

// ---- Construction -------------------------------------------------------------------------

PropertySet::PropertySet(const PropertySet& other) : PropertySet() {
    *this = other;
}

PropertySet& PropertySet::operator=(const PropertySet& other) {
    if (this == &other)
        return *this;
    constexpr int32_t kCopied = eEmbedded | eImmediateCallbacks;
    mPropertyFlags.mFlags = (mPropertyFlags.mFlags & ~kCopied) | (other.mPropertyFlags.mFlags & kCopied);
    ImportFrom(other, false, true, true);
    return *this;
}

PropertySet::~PropertySet() {
    ClearKeys(true);
    EngineHeap::Free(mppKeys);
}

// ---- The sorted key array -----------------------------------------------------------------

int PropertySet::LowerBound(const Symbol& key) const {
    int low = 0;
    int high = mKeyCount;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (mppKeys[mid]->mKeyName.GetCRC() < key.GetCRC())
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

PropertySet::KeyInfo* PropertySet::FindOwnKey(const Symbol& key) const {
    const int index = LowerBound(key);
    return index < mKeyCount && mppKeys[index]->mKeyName == key ? mppKeys[index] : nullptr;
}

bool PropertySet::InsertKey(KeyInfo* info) {
    if (mKeyCount == mKeyCapacity) {
        const int capacity = mKeyCapacity == 0 ? 8 : mKeyCapacity * 2;
        void* grown = EngineHeap::Realloc(mppKeys, uint64_t(capacity) * sizeof(KeyInfo*));
        if (grown == nullptr)
            return false;
        mppKeys = static_cast<KeyInfo**>(grown);
        mKeyCapacity = capacity;
    }
    const int index = LowerBound(info->mKeyName);
    std::memmove(mppKeys + index + 1, mppKeys + index, sizeof(KeyInfo*) * size_t(mKeyCount - index));
    mppKeys[index] = info;
    ++mKeyCount;
    return true;
}

void PropertySet::EraseKeyAt(int index) {
    std::memmove(mppKeys + index, mppKeys + index + 1, sizeof(KeyInfo*) * size_t(mKeyCount - index - 1));
    --mKeyCount;
}

void PropertySet::DeleteAllKeys() {
    for (int i = 0; i < mKeyCount; ++i)
        delete mppKeys[i];
    mKeyCount = 0;
}

// ---- Container watching -------------------------------------------------------------------

void PropertySet::WatchContainer(const PropertyValue& value) {
    if (!mPropertyFlags.Test(eRuntime))
        return;
    ContainerInterface* container = AsContainer(value);
    if (container == nullptr)
        return;
    auto* callback = new ContainerCallback(this, &PropertySet::OnContainerModified);
    if (callback != nullptr && !container->GetModifiedCallbacks().AddCallback(callback))
        delete callback;
}

void PropertySet::UnwatchContainer(const PropertyValue& value) {
    if (!mPropertyFlags.Test(eRuntime))
        return;
    if (ContainerInterface* container = AsContainer(value))
        container->GetModifiedCallbacks().RemoveCallbacksForObject(this);
}

void PropertySet::OnContainerModified(Ptr<ContainerInterface>) {
    if (mPropertyFlags.Test(eRuntime))
        mChangeState |= eChangeModified;
}

// ---- Change reports -----------------------------------------------------------------------

void PropertySet::MarkKeyChanged(uint32_t, PropertySet* set, KeyInfo*) {
    // Delivery to key callbacks joins here; the modified mark is set for every kind of change.
    if (set != nullptr && set->mPropertyFlags.Test(eRuntime))
        set->mChangeState |= eChangeModified;
}

// ---- Lookup -------------------------------------------------------------------------------

PropertySet::KeyInfo* PropertySet::FindKey(const Symbol& key, bool searchParents) const {
    // Sets have no parents yet: the ancestor walk joins here when they do.
    static_cast<void>(searchParents);
    return FindOwnKey(key);
}

void PropertySet::FindKeyInfo(const Symbol& key, KeyInfo** pOutInfo, PropertySet** pOutOwner, int32_t options) {
    KeyInfo* info = FindOwnKey(key);
    PropertySet* owner = info != nullptr ? this : nullptr;
    if (info == nullptr && (options & eFindForWriting) != 0) {
        // Writes never go to a parent: the key is created here.
        info = GetOrCreateKeyInfo(key);
        owner = info != nullptr ? this : nullptr;
    } else if (info == nullptr && (options & eFindSearchParents) != 0) {
        info = FindKey(key, true);
        owner = info != nullptr ? this : nullptr;
    }
    if (pOutInfo != nullptr)
        *pOutInfo = info;
    if (pOutOwner != nullptr)
        *pOutOwner = owner;
}

bool PropertySet::HasKey(const Symbol& key, bool searchParents) const {
    return FindKey(key, searchParents) != nullptr;
}

bool PropertySet::ParentsHaveKey(const Symbol&) const {
    return false;
}

void* PropertySet::GetKeyValuePtr(const Symbol& key, bool searchParents) {
    KeyInfo* info = FindKey(key, searchParents);
    return info != nullptr ? info->mValue.GetData() : nullptr;
}

MetaClassDescription* PropertySet::GetKeyValueType(const Symbol& key) {
    KeyInfo* info = FindKey(key, true);
    return info != nullptr ? info->mValue.GetType() : nullptr;
}

PropertySet::KeyInfo* PropertySet::GetLocalKeyInfo(const Symbol& key) {
    return FindOwnKey(key);
}

PropertySet::KeyInfo* PropertySet::GetOrCreateKeyInfo(const Symbol& key) {
    KeyInfo* info = FindOwnKey(key);
    if (info == nullptr) {
        info = new KeyInfo();
        if (info == nullptr)
            return nullptr;
        info->mKeyName = key;
        if (mPropertyFlags.Test(eTransient))
            info->mFlags.Set(eKeyTransient);
        if (!InsertKey(info)) {
            delete info;
            return nullptr;
        }
    }
    MarkKeyChanged(eChangeKeyAdded, this, info);
    return info;
}

// ---- Writing ------------------------------------------------------------------------------

void* PropertySet::CreateKeyValue(const Symbol& key, MetaClassDescription* type) {
    KeyInfo* info = GetOrCreateKeyInfo(key);
    if (info == nullptr)
        return nullptr;
    info->SetValue(this, nullptr, type);
    return info->mValue.GetData();
}

void PropertySet::EnsureKey(const Symbol& key, MetaClassDescription* type) {
    if (!HasKey(key, true))
        CreateKeyValue(key, type);
}

void PropertySet::SetKeyValue(const Symbol& key, const void* pValue, MetaClassDescription* type, bool overwrite) {
    if (type == nullptr || (!overwrite && HasKey(key, true)))
        return;
    KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    FindKeyInfo(key, &info, &owner, eFindForWriting);
    if (info != nullptr)
        info->SetValue(owner, pValue, type);
}

void PropertySet::KeyValueModified(const Symbol& key) {
    if (KeyInfo* info = FindOwnKey(key))
        MarkKeyChanged(eChangeKeyValue, this, info);
}

bool PropertySet::RemoveKey(const Symbol& key) {
    const int index = LowerBound(key);
    if (index >= mKeyCount || mppKeys[index]->mKeyName != key)
        return false;
    KeyInfo* info = mppKeys[index];
    if (info->mFlags.Test(eKeyInCallback)) {
        // The callback machinery removes it when the running callbacks return.
        info->mFlags.Set(eKeyRemovePending);
        return true;
    }
    UnwatchContainer(info->mValue);
    MarkKeyChanged(eChangeKeyRemoved, this, info);
    EraseKeyAt(index);
    delete info;
    return true;
}

// ---- Whole-set operations -----------------------------------------------------------------

void PropertySet::GetKeys(Set<Symbol>& pOutKeys, bool includeParents) const {
    static_cast<void>(includeParents);
    for (KeyInfo* info : *this)
        pOutKeys.insert(info->mKeyName);
}

int PropertySet::GetNumKeys(bool includeParents) const {
    static_cast<void>(includeParents);
    return mKeyCount;
}

bool PropertySet::HasAllKeysOf(const PropertySet& other) {
    for (KeyInfo* info : other)
        if (GetKeyValuePtr(info->mKeyName, true) == nullptr)
            return false;
    return true;
}

void PropertySet::ImportFrom(const PropertySet& source, bool recurse, bool addParents, bool overwrite) {
    // The parents of the source (recursion and parent references) join with the parent list.
    static_cast<void>(recurse);
    static_cast<void>(addParents);
    if (&source == this || source.mPropertyFlags.Test(eTransient))
        return;
    for (KeyInfo* info : source)
        if (info->mValue.HasValue())
            SetKeyValue(info->mKeyName, info->mValue.GetData(), info->mValue.GetType(), overwrite);
}

bool PropertySet::ConformKeysTo(const PropertySet& reference) {
    if (reference.mPropertyFlags.Test(eTransient))
        return false;
    bool written = false;
    for (KeyInfo* info : reference) {
        MetaClassDescription* type = info->mValue.GetType();
        if (type == nullptr)
            continue;
        KeyInfo* here = FindKey(info->mKeyName, true);
        if (here == nullptr) {
            SetKeyValue(info->mKeyName, info->mValue.GetData(), type, true);
            written = true;
            continue;
        }
        if (here->mValue.GetType() == type)
            continue;
        // Another type here: convert the value found into the reference's type.
        void* converted = type->CreateObject();
        if (converted == nullptr)
            continue;
        MetaConvertValueData convert;
        convert.mpFromObj = here->mValue.GetData();
        convert.mpFromObjDesc = here->mValue.GetType();
        Meta_RunOperation(eMetaOperation_ConvertValue, converted, type, nullptr, &convert);
        SetKeyValue(info->mKeyName, converted, type, true);
        type->DeleteObject(converted);
        written = true;
    }
    return written;
}

bool PropertySet::IsEqual(const PropertySet& other) {
    if (GetNumKeys(false) != other.GetNumKeys(false))
        return false;
    for (KeyInfo* info : other) {
        MetaClassDescription* type = info->mValue.GetType();
        if (type == nullptr)
            continue;
        KeyInfo* here = FindOwnKey(info->mKeyName);
        if (here == nullptr || GetKeyValueType(info->mKeyName) != type)
            return false;
        if (!Meta_AreEqual(here->mValue.GetData(), info->mValue.GetData(), type))
            return false;
    }
    return true;
}

void PropertySet::ClearKeys(bool alsoCallbacks) {
    // Key callback records join with the callback machinery.
    static_cast<void>(alsoCallbacks);
    for (KeyInfo* info : *this)
        UnwatchContainer(info->mValue);
    DeleteAllKeys();
}

void PropertySet::Clear(int mode) {
    // Parent hooks, children and script callbacks are released here once sets have them.
    static_cast<void>(mode);
    ClearKeys(true);
}

// ---- Type description ---------------------------------------------------------------------

namespace {

int PropertySetAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    if (pObj == nullptr || data == nullptr || data->mpOther == nullptr)
        return 0;
    data->mbEqual = static_cast<PropertySet*>(pObj)->IsEqual(*static_cast<const PropertySet*>(data->mpOther));
    return 1;
}

void DescribePropertySet(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[1];
    desc->mpExt = "prop";
    desc->mpLifecycle = &MetaStandardLifecycle<PropertySet>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_AreEqual, &PropertySetAreEqual);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PropertySet>::Get() {
    return MetaBuildDescription<PropertySet>(&DescribePropertySet);
}

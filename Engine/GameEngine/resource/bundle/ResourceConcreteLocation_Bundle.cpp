#include "resource/bundle/ResourceConcreteLocation_Bundle.h"

#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/bundle/ResourceBundle.h"

ResourceConcreteLocation_Bundle::ResourceConcreteLocation_Bundle(const Symbol& name, const ResourceAddress& bundleAddress,
                                                                 ResourceBundle* bundle)
    : ResourceConcreteLocation(name, 1),
      mpBundle(bundle),
      mBundleAddress(bundleAddress),
      mAddress(bundleAddress.AsLocationAddress(ResourceAddress::eScheme_Bundle)) {}

bool ResourceConcreteLocation_Bundle::GetResourceNames(Set<Symbol>* pOutNames, const String* mask) {
    if (mpBundle == nullptr || pOutNames == nullptr)
        return false;
    if (mask == nullptr) {
        mpBundle->CollectResourceNames(pOutNames, nullptr);
        return true;
    }
    if (mask->size() < 3 || (*mask)[0] != '*' || (*mask)[1] != '.')
        return false;
    MetaClassDescription* type = MetaClassDescription::FindByExtension(mask->c_str() + 2);
    if (type == nullptr)
        return false;
    mpBundle->CollectResourceNames(pOutNames, type);
    return true;
}

ResourceAddress ResourceConcreteLocation_Bundle::GetAddress() {
    return mAddress;
}

bool ResourceConcreteLocation_Bundle::HasResource(const Symbol& name) {
    return mpBundle != nullptr && mpBundle->FindResourceInfo(name) != nullptr;
}

int32_t ResourceConcreteLocation_Bundle::GetResourceAccess(const Symbol& name) {
    return HasResource(name) ? eAccess_Readable | eAccess_Writable : 0;
}

bool ResourceConcreteLocation_Bundle::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    const ResourceBundle::ResourceInfo* entry = mpBundle != nullptr ? mpBundle->FindResourceInfo(name) : nullptr;
    if (entry == nullptr || pOutInfo == nullptr)
        return false;
    // A member lies inside the bundle file: it has the file's times, and its offset counts from
    // where the file's own data starts in its holder.
    if (const ResourceAddress* holderAddress = mBundleAddress.GetLocationAddress()) {
        if (Ptr<ResourceConcreteLocation> holder = FindByAddress(*holderAddress); holder && holder.Get() != this)
            holder->GetResourceInfo(mBundleAddress.GetResource(), pOutInfo);
    }
    pOutInfo->mSize = entry->mStreamSize;
    pOutInfo->mOffset += entry->mStreamOffset;
    return true;
}

String ResourceConcreteLocation_Bundle::GetResourceName(const Symbol& name) {
    return mpBundle != nullptr ? mpBundle->GetResourceFileName(name) : String();
}

Ptr<DataStream> ResourceConcreteLocation_Bundle::OpenStream(const Symbol& name, int32_t mode, int32_t) {
    if (mpBundle == nullptr || mode != eStreamMode_Read)
        return nullptr;
    return mpBundle->OpenResourceStream(name);
}

bool ResourceConcreteLocation_Bundle::DeleteResource(const Symbol& name) {
    return mpBundle != nullptr && mpBundle->RemoveResource(name);
}

#pragma once
// The members of a loaded resource bundle seen as the files of a folder: listed, tested,
// opened for reading, described and deleted through the usual location operations. Members
// are never written one by one: the whole bundle is saved (ResourceBundle::Save), so opening
// for writing and creating answer null. The location is registered under the bundle's own
// location name followed by its file name and "/" ("<User>/slot1.bundle/").
//
// The location's own address is the bundle scope of the bundle file's address (scheme
// "bundle", no name, parent the bundle file), so that a member's address, the child of the
// location's address, leads back to this location.
//
// The location outlives the bundle object: once the cache has let the bundle go, the next
// question takes it from the cache again by the bundle file's address, which loads it (and the
// load attaches it here). While a question runs the bundle's record is locked and counts as used.
#include "resource/locations/ResourceConcreteLocation.h"

class ResourceBundle;

class ResourceConcreteLocation_Bundle final : public ResourceConcreteLocation {
public:
    // Registers in list 1 over `bundle`, which detaches itself when it is destroyed;
    // `bundleAddress` is the address of the bundle file.
    ResourceConcreteLocation_Bundle(const Symbol& name, const ResourceAddress& bundleAddress, ResourceBundle* bundle);

    ResourceBundle* GetBundle() const { return mpBundle; }
    void AttachBundle(ResourceBundle* bundle) { mpBundle = bundle; }
    void DetachBundle() { mpBundle = nullptr; }

    // Every member name; with a mask "*.<ext>", the members of the type registered for that
    // extension. False without a bundle, for another mask or an unknown extension.
    bool GetResourceNames(Set<Symbol>* pOutNames, const String* mask) override;
    ResourceAddress GetAddress() override;
    bool HasResource(const Symbol& name) override;
    // Readable and writable (3) for a member, else 0.
    int32_t GetResourceAccess(const Symbol& name) override;
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeWritable(const Symbol&) override { return false; }
    bool IsRemote() override { return false; }
    // The bundle file's information from its holder (its times), with the member's size, and
    // the member's offset within the payload added to the file's offset.
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) override;
    String GetResourceName(const Symbol& name) override;
    // Reading only: the stored member's bytes; null otherwise.
    Ptr<DataStream> OpenStream(const Symbol& name, int32_t mode, int32_t flags) override;
    bool DeleteResource(const Symbol& name) override;
    Ptr<DataStream> CreateStream(const Symbol&, int32_t) override { return nullptr; }
    Ptr<DataStream> CreateStreamNamed(const String&, int32_t) override { return nullptr; }

    // The bundle file's address.
    const ResourceAddress& GetBundleAddress() const { return mBundleAddress; }

private:
    class HeldBundle;

    ResourceBundle* mpBundle;
    ResourceAddress mBundleAddress;
    ResourceAddress mAddress;
};

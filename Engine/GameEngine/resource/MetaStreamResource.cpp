/*
 * Connects meta streams to the resource system: a resource address is resolved to a concrete
 * location, the location gives a data stream, and the stream is wrapped as the storage that the
 * meta stream works on. Each way of opening ends in a call on such a wrapped storage, and the
 * detaching and range-reading calls unwrap the storage again to return a plain data stream.
 */
#include "resource/MetaStreamResource.h"

#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "resource/BlowfishCipher.h"
#include "resource/DataStreamMemory.h"
#include "resource/DataStreamMetaStorage.h"
#include "resource/ResourceConcreteLocation.h"

namespace {

// The concrete location of `address`: its parent location's, else the one the search from
// the root finds.
Ptr<ResourceConcreteLocation> FindLocation(const ResourceAddress& address) {
    if (address.mpParent != nullptr) {
        // A parent without a concrete location is no failure: the search from the root still
        // follows.
        if (Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByAddress(*address.mpParent))
            return location;
    }
    return ResourceFinder::LocateConcrete(address.mName);
}

Ptr<MetaStreamStorage> OpenSchemaFile(const String& fileName) {
    const Symbol name(fileName);
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(name);
    if (!location)
        return nullptr;
    return DataStreamMetaStorage::Wrap(location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0),
                                       Ptr<BlowfishCipher>());
}

}  // namespace

// Schema files are found by name from the root and opened for reading without a cipher.
void MetaStream_InstallSchemaFileLocations() {
    SerializedVersionInfo::SetFileOpener(&OpenSchemaFile);
}

bool MetaStream::Open(const ResourceAddress& address, MetaStreamMode mode, const MetaStreamOpenParams& params) {
    Ptr<ResourceConcreteLocation> location = FindLocation(address);
    // The closed mode is refused here, since the choice below treats every mode but reading as
    // writing and would create the resource.
    if (!location || mode == eMetaStream_Closed)
        return false;
    Ptr<DataStream> stream = mode == eMetaStream_Read
                                 ? location->OpenStream(address.mName, ResourceConcreteLocation::eStreamMode_Read, 0)
                                 : location->Create(address.mName, ResourceConcreteLocation::eStreamMode_Write);
    return OpenOnStream(stream, mode, params);
}

bool MetaStream::OpenOnStream(const Ptr<DataStream>& stream, MetaStreamMode mode, const MetaStreamOpenParams& params,
                              const Ptr<BlowfishCipher>& cipher) {
    return OpenOnStorage(DataStreamMetaStorage::Wrap(stream, cipher), mode, params);
}

bool MetaStream::OpenOnStream(const Ptr<DataStream>& stream, MetaStreamMode mode, const MetaStreamOpenParams& params) {
    return OpenOnStream(stream, mode, params, Ptr<BlowfishCipher>());
}

// The address only names the memory stream; no location is searched, so it need not exist
// anywhere.
bool MetaStream::OpenInMemory(const ResourceAddress& address, const MetaStreamOpenParams& params) {
    Ptr<DataStream> family = DataStreamMemory::Create(address, DataStreamMetaStorage::kMemoryPageSize);
    return OpenInMemoryOnStorage(DataStreamMetaStorage::Wrap(family, Ptr<BlowfishCipher>()), params);
}

Ptr<DataStream> MetaStream::CloseAndDetachStream() {
    // `image` keeps the storage alive while Unwrap works on the bare pointer.
    Ptr<MetaStreamStorage> image = CloseAndDetachStorage();
    return DataStreamMetaStorage::Unwrap(image.Get());
}

Ptr<DataStream> MetaStream::ReadStream(uint64_t size) {
    Ptr<MetaStreamStorage> range = ReadStorage(size);
    return DataStreamMetaStorage::Unwrap(range.Get());
}

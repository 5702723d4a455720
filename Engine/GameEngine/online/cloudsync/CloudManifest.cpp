// Reading a cloud location's manifest back at start-up.
#include <cstdlib>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

// Loads a manifest's text and deletes a manifest that cannot be read whole. ReadWholeText
// separates two kinds of failure: an empty, oversized or short stream sets bad, on which
// ReadManifest deletes the file, while a failed allocation leaves bad unset and the manifest in
// place.
bool ReadWholeText(const Ptr<DataStream>& stream, String& text, bool& bad) {
    const uint64_t size = stream != nullptr ? stream->GetSize() : 0;
    if (size == 0 || size > NetworkCloudSync::kMaxManifestSize) {
        bad = true;
        return false;
    }
    char* buffer = static_cast<char*>(std::malloc(size + 1));
    if (buffer == nullptr)
        return false;
    DataStreamOp op;
    op.mpBuffer = buffer;
    op.mSize = size;
    op.mOffset = 0;
    const bool read = stream->Read(op) && op.mDone == size;
    if (!read) {
        std::free(buffer);
        bad = true;
        return false;
    }
    buffer[size] = '\0';
    // strlen cuts the text at the first zero byte, and the terminator set above bounds that
    // search.
    text = String(buffer, std::strlen(buffer));
    std::free(buffer);
    return true;
}

bool NetworkCloudSync::ReadManifest(const String& name, String& text) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(kManifestLocation));
    if (location == nullptr)
        return false;
    const Symbol resource(name + ".mft");
    // A missing manifest returns before the reader runs, so it is not reported as damaged.
    if (!location->HasResource(resource))
        return false;
    bool bad = false;
    const bool read =
        ReadWholeText(location->OpenStream(resource, ResourceConcreteLocation::eStreamMode_Read, 0), text, bad);
    if (bad) {
        KV_ERROR_MSG("Cloud sync: the manifest of '%s' is empty or unreadable and is deleted", name.c_str());
        if (!location->DeleteResource(resource))
            KV_ERROR_MSG("Cloud sync: could not delete the manifest of '%s'", name.c_str());
    }
    return read;
}

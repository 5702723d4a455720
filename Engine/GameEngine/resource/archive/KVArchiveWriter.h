#pragma once
// Writes game-data archives (KVArchive2.h) of any of the three versions: resources are added
// by name with their data, then written as one archive sorted by name CRC. The payload is
// built in memory and written inside a container stream, plain or with compressed and
// enciphered pages. Used by the tools that pack game data and by tests.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/streams/base/DataStream.h"
#include "resource/archive/KVArchive2.h"

class KVArchiveWriter {
public:
    explicit KVArchiveWriter(int32_t version = KVArchive2::eVersion_KVA4);

    // Adds the resource `name` with the whole content of `data` (read when the archive is
    // written). False, with a console message, for an empty name, a name longer than
    // KVArchive2::kMaxNameLength, a name whose Symbol was added already, a null stream or a
    // full archive.
    bool AddResource(const String& name, const Ptr<DataStream>& data);
    int32_t GetResourceCount() const { return static_cast<int32_t>(mResources.size()); }
    // Whether a resource of that name's Symbol was added.
    bool HasResource(const Symbol& name) const;

    // The archive's payload (header, entry table, names, data) as a memory stream named
    // `name`. Null, with a console message, when a resource cannot be read whole or the
    // archive passes a format limit.
    Ptr<DataStream> WritePayload(const Symbol& name);
    // Writes the archive as a container at offset 0 of `destination`: plain, or in 64 KiB
    // pages compressed with `method` and/or enciphered. Returns the bytes written; 0, with a
    // console message, on failure.
    uint64_t Write(const Ptr<DataStream>& destination, bool compress = false, bool encipher = false,
                   uint32_t method = 0);

private:
    struct Resource {
        String mName;
        Symbol mSymbol;
        Ptr<DataStream> mpData;
        uint64_t mSize = 0;
    };

    int32_t mVersion;
    std::vector<Resource> mResources;
};

/*
 * Gives tests whole-file access to two locations on disk. User() and Space() each build a
 * directory location on the first call and return that same one afterwards, in separate subfolders
 * of the temporary folder held by Folder(). Write() and Read() accept either location and move the
 * bytes through a DataStream.
 */
#pragma once
// The two concrete locations the cloud sync tests work in, "<CloudUser>/" and
// "<CloudUserSpace>/", each over a folder of its own; registered once for the whole runner,
// so tests name their files after themselves.
#include <string>

#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/streams/base/DataStream.h"
#include "support/host/TempFolder.h"

namespace CloudTest {

// Initialised while a location is still being built from its path, so it is destroyed after that
// location.
inline TempFolder& Folder() {
    static TempFolder sFolder("cloudsync");
    return sFolder;
}
inline Ptr<ResourceConcreteLocation> User() {
    static Ptr<ResourceConcreteLocation> sLocation = ResourceConcreteLocation_Directory::Create(
        Symbol(NetworkCloudSync::kManifestLocation), String((Folder().GetPath() + "/user/").c_str()), true);
    return sLocation;
}
inline Ptr<ResourceConcreteLocation> Space() {
    static Ptr<ResourceConcreteLocation> sLocation = ResourceConcreteLocation_Directory::Create(
        Symbol("<CloudUserSpace>/"), String((Folder().GetPath() + "/space/").c_str()), true);
    return sLocation;
}

// Empty bytes still create the file; only the write is skipped, and the result is true.
inline bool Write(const Ptr<ResourceConcreteLocation>& location, const std::string& name, const std::string& bytes) {
    Ptr<DataStream> stream = location->Create(String(name.c_str()), ResourceConcreteLocation::eStreamMode_Write);
    if (stream == nullptr)
        return false;
    DataStreamOp op;
    op.mpBuffer = const_cast<char*>(bytes.data());
    op.mSize = bytes.size();
    return bytes.empty() || stream->Write(op);
}

inline std::string Read(const Ptr<ResourceConcreteLocation>& location, const std::string& name) {
    Ptr<DataStream> stream = location->OpenStream(Symbol(name.c_str()), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (stream == nullptr)
        return "<none>";
    std::string bytes(stream->GetSize(), '\0');
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    if (!bytes.empty() && !stream->Read(op))
        return "<unread>";
    return bytes;
}

}  // namespace CloudTest

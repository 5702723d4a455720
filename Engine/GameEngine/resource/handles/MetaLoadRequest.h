#pragma once
// The user data of the resource operations: MetaLoadRequest for operation 25 (load
// resource), MetaSaveRequest for 68 (save resource), MetaCopyRequest for 70 (copy to a
// location) and MetaDeleteRequest for 71 (delete from a location).
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceConcreteLocation.h"

class HandleObjectInfo;

struct MetaLoadRequest {
    enum Kind : int32_t {
        eLoadRequest_Locate = 0,  // find the location only
        eLoadRequest_Probe = 1,   // does the resource exist
        eLoadRequest_Load = 2,    // read a new object
    };

    int32_t mKind = eLoadRequest_Locate;
    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;  // in: the record's; out: the one used
    Ptr<DataStream> mpStream;                  // the opened stream while the operation works
    Ptr<BlowfishCipher> mpCipher;              // handed to the meta stream
    void* mpObject = nullptr;                  // out: the new object
    int64_t mByteCount = 0;                    // out: bytes the meta stream consumed
    bool mbExists = false;                     // out: the resource exists / a stream opened

    // Kind 0, empty name, null pointers; the cipher is the shared default schedule.
    MetaLoadRequest() : mpCipher(BlowfishCipher::GetDefault()) {}
};

struct MetaSaveRequest {
    HandleObjectInfo* mpInfo = nullptr;
    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;  // in: the record's; out: where it was written
    MetaStreamOpenParams mParams;              // zero from HandleObjectInfo::Save
    // The file name of a resource the location may not hold yet (a copy's destination); when
    // set, a location without the name creates it under this checked name.
    String mFileName;

    ~MetaSaveRequest() { mpInfo = nullptr; }
};

struct MetaDeleteRequest {
    HandleObjectInfo* mpInfo = nullptr;
    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;
};

struct MetaCopyRequest {
    HandleObjectInfo* mpSourceInfo = nullptr;
    void* mpResultObject = nullptr;  // out: a new object the copy produced, or null
    Symbol mSourceName;
    String mDestinationName;
    Ptr<ResourceConcreteLocation> mpSourceLocation;
    Ptr<ResourceConcreteLocation> mpDestinationLocation;
};

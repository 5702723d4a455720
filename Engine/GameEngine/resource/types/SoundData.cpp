/*
 * Answers duration, preload and release requests for a sound by passing them to the installed
 * hooks, and reads a WAVE header itself when no length hook is set. The load operation builds an
 * object from a name and a location without reading audio. The first length request then runs the
 * query, and a positive answer is kept in the object. The hooks are one shared table, so
 * installing them changes the behaviour of existing objects too.
 */
#include "resource/types/SoundData.h"

#include <cstring>

#include "core/text/TextConstants.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/base/DataStream.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// Shared by all sound data and filled through GetHooks. Members may be installed separately, so
// each caller tests the one it needs.
SoundSystemHooks sSoundHooks;

constexpr uint32_t kFlagsDescription = 0x2000000;
// Only this much of the file is read, so the "data" chunk's 8-byte header must lie within the
// first 4096 bytes for a duration to be found.
constexpr uint32_t kWaveHeaderBytes = 4096;

// Assembling the value byte by byte works for any alignment and host byte order. The bytes 44 AC
// 00 00 (hex) give 0xAC44, which is 44100.
uint32_t ReadLE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

SoundData::~SoundData() {
    mpRecord = nullptr;
    mpLocation = nullptr;
}

SoundSystemHooks& SoundData::GetHooks() {
    return sSoundHooks;
}

Handle<PropertySet> SoundData::GetDefaultPropertySet() {
    if (sSoundHooks.mpGetDefaultPropertySet != nullptr)
        return sSoundHooks.mpGetDefaultPropertySet();
    Handle<PropertySet> set;
    set.SetObject(ResourceAddress(Symbol(kModuleSoundDataProp.c_str())), GetTypeDescription<PropertySet>());
    return set;
}

Handle<PropertySet> SoundData::FindPropertySet(const Symbol& name) {
    // Fetched first because it is both the parent that the sound's own set must have and the
    // answer on each failing path.
    const Handle<PropertySet> fallback = GetDefaultPropertySet();
    const Symbol ownName = name.Concatenated(".prop");
    if (!ResourceFinder::Exists(ownName))
        return fallback;
    Handle<PropertySet> set;
    set.SetObject(ResourceAddress(ownName), GetTypeDescription<PropertySet>());
    const PropertySet* loaded = set.GetObject();
    if (loaded != nullptr && loaded->HasParent(fallback, true))
        return set;
    return fallback;
}

Symbol SoundData::LocationName() const {
    return mpLocation ? mpLocation->GetName() : Symbol();
}

float SoundData::QueryDuration() const {
    // An installed hook has the last word: even an answer of 0 does not lead on to the file
    // header.
    if (sSoundHooks.mpQuerySoundLength != nullptr)
        return sSoundHooks.mpQuerySoundLength(mName, LocationName(), mKind);
    if (!mpLocation)
        return 0.0f;
    Ptr<DataStream> stream = mpLocation->OpenStream(mName, ResourceConcreteLocation::eStreamMode_Read, 0);
    return stream ? ReadWaveDuration(*stream) : 0.0f;
}

float SoundData::GetDurationCached(bool force) {
    // The duration starts at -1, and 0 or less counts as unknown, so a query that answered 0 is
    // repeated at the next call. Once 2.5 is stored, unforced calls return it without a query.
    if (force || mDuration <= 0.0f)
        mDuration = QueryDuration();
    return mDuration;
}

void SoundData::RequestLoad(int32_t batchOffset, float time) {
    // Without a hook the request is dropped, not kept for a sound system installed later.
    if (sSoundHooks.mpQueueSoundDataForPreload == nullptr)
        return;
    SoundPreloadRequest request;
    // The offset is relative to the current batch: with batch 12, an offset of -1 asks for batch
    // 11. The request's mValue and mbUrgent keep their defaults.
    request.mBatch = EngineFrameCounters::GetPreloadBatchNumber() + batchOffset;
    request.mTime = time;
    request.mName = mName;
    request.mLocationName = LocationName();
    sSoundHooks.mpQueueSoundDataForPreload(request);
}

void SoundData::ReleaseData() {
    // Only the sound system's data is given up. The name, location and kept duration stay, so the
    // object can be asked to load again.
    if (sSoundHooks.mpUnloadSoundData != nullptr)
        sSoundHooks.mpUnloadSoundData(mName, LocationName());
}

// RIFF "WAVE": the "fmt " chunk's bytes per second (offset 8 of its data), the "data" chunk's
// size; chunks are padded to even sizes.
float SoundData::ReadWaveDuration(DataStream& stream) {
    uint8_t header[kWaveHeaderBytes] = {};
    DataStreamOp op;
    op.mpBuffer = header;
    op.mSize = sizeof(header);
    // A file shorter than the buffer is fine, since mDone says how many bytes arrived. Twelve are
    // needed for "RIFF", the size field and "WAVE".
    if (!stream.Read(op) || op.mDone < 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return 0.0f;
    const uint32_t size = op.mDone;
    uint32_t bytesPerSecond = 0;
    uint32_t offset = 12;
    while (offset + 8 <= size) {
        const uint32_t chunkSize = ReadLE32(header + offset + 4);
        const uint8_t* body = header + offset + 8;
        // The format chunk has to come before "data", because reaching "data" ends the search. The
        // 16 bytes must also lie inside what was read. With 88200 bytes per second and 176400 data
        // bytes the answer is 2.0 seconds.
        if (std::memcmp(header + offset, "fmt ", 4) == 0 && chunkSize >= 16 && offset + 8 + 16 <= size)
            bytesPerSecond = ReadLE32(body + 8);
        else if (std::memcmp(header + offset, "data", 4) == 0)
            return bytesPerSecond != 0 ? float(double(chunkSize) / double(bytesPerSecond)) : 0.0f;
        // Tested after the "data" case, as a data chunk is normally larger than the buffer and
        // only its size is needed. It also bounds the step below, so the offset cannot wrap
        // around.
        if (chunkSize > size)
            break;  // a chunk past the header we read: damaged or not the data we look for
        // A 16-byte chunk at offset 12 leads to 36; a 5-byte chunk moves on by 14, counting its
        // pad byte.
        offset += 8 + chunkSize + (chunkSize & 1);
    }
    return 0.0f;
}

// ---- Type description ------------------------------------------------------------------------

namespace {

// 25: find the location; in load mode make the object over it.
int SoundDataLoad(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaLoadRequest*>(pUserData);
    if (request == nullptr)
        return eMetaOp_Fail;
    if (request->mpLocation)
        request->mbExists = request->mpLocation->HasResource(request->mName);
    else
        request->mpLocation = ResourceFinder::LocateConcrete(request->mName);
    // LocateConcrete does not set mbExists, so the location it found is asked here. The result is
    // written back for the caller in every request kind.
    const bool found = request->mpLocation && (request->mbExists || request->mpLocation->HasResource(request->mName));
    request->mbExists = found;
    switch (request->mKind) {
    case MetaLoadRequest::eLoadRequest_Load:
        if (!found)
            return eMetaOp_Fail;
        request->mpObject = new SoundData(request->mName, request->mpLocation);
        return request->mpObject != nullptr ? eMetaOp_Succeed : eMetaOp_Fail;
    case MetaLoadRequest::eLoadRequest_Probe:
        // A probe succeeds even when nothing was found; its answer is mbExists.
        return eMetaOp_Succeed;
    default:
        return found ? eMetaOp_Succeed : eMetaOp_Fail;
    }
}

// 11: the duration, asked for when unknown; written to the user data (a float) when given.
int SoundDataLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pObj == nullptr)
        return eMetaOp_Fail;
    const float seconds = static_cast<SoundData*>(pObj)->GetDurationCached(false);
    if (pUserData != nullptr)
        *static_cast<float*>(pUserData) = seconds;
    return eMetaOp_Succeed;
}

// 72: the embedded handles, then the object's own record.
int SoundDataRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // The record is stored whatever the embedded handles' result was, and only that result is
    // returned.
    if (pObj != nullptr)
        static_cast<SoundData*>(pObj)->SetRecord(static_cast<HandleObjectInfo*>(pUserData));
    return result;
}

int AnswerFail(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Fail; }
int AnswerTwo(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return 2; }

void DescribeSoundData(MetaClassDescription* desc) {
    // Static, so that the entries passed by reference outlive this call. Each operation uses its
    // own entry, so another operation needs a larger array.
    static MetaOperationEntry sOps[6];
    desc->mpExt = "wav";
    desc->AddFlags(kFlagsDescription);
    desc->mpLifecycle = &MetaStandardLifecycle<SoundData>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_LoadResource, &SoundDataLoad);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &SoundDataLength);
    MetaAddOperation(desc, sOps[2], eMetaOperation_RegisterEmbedded, &SoundDataRegisterEmbedded);
    MetaAddOperation(desc, sOps[3], 30, &AnswerFail);
    MetaAddOperation(desc, sOps[4], eMetaOperation_LoadDependants, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[5], 69, &AnswerTwo);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundData>::Get() {
    return MetaBuildDescription<SoundData>(&DescribeSoundData);
}

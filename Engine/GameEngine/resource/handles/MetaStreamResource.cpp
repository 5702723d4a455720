/*
 * Connects the meta stream to data streams and resource locations. An address is turned into a
 * concrete location, the location opens or creates a data stream, and that stream is wrapped as
 * the storage the meta stream works on; closing and range reads go the other way and unwrap the
 * storage. A written stream can also be finished by a job, which then owns the stream object and
 * deletes it.
 */
#include "resource/handles/MetaStreamResource.h"

#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/legacy/DataStreamMetaStorage.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"

namespace {

// The concrete location of `address`: its parent location's, else the one the search from
// the root finds.
Ptr<ResourceConcreteLocation> FindLocation(const ResourceAddress& address) {
    if (address.mpParent != nullptr) {
        if (Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByAddress(*address.mpParent))
            return location;
    }
    // Also reached when a parent is set but no location answers to it; the search then goes by the
    // name alone.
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

// Finishes a written meta stream on a worker: compresses and chains its sections, copies the
// image to the target and deletes the stream.
class CloseAndDetachJob final : public Job {
public:
    CloseAndDetachJob(MetaStream* stream, const Ptr<DataStream>& target, uint64_t offset, int32_t priority,
                      float deadline)
        : Job(0, kDefaultLane, JobPriority{priority, deadline, JobPriority::NextSequence()}),
          mpStream(stream),
          mpTarget(target),
          mOffset(offset),
          mPriority(priority),
          mDeadline(deadline) {}
    // Covers a job destroyed without having run. After Execute the pointer is null and this delete
    // does nothing.
    ~CloseAndDetachJob() override { delete mpStream; }

    Job* Execute(JobWorker* worker) override {
        SetResult(Finish(worker));
        delete mpStream;
        mpStream = nullptr;
        // The target reference is released when the work ends, not when the job object is
        // destroyed.
        mpTarget = nullptr;
        return nullptr;
    }
    // The copy's DataStreamOp.
    void* Result(const JobHandleBase&) override { return mCopy.GetResult(); }

    int32_t Finish(JobWorker* worker) {
        // Recorded before the close, so the worker is already in the read settings while the
        // sections are finished.
        mpStream->GetReadSettings().mpCallingWorker = worker;
        Ptr<DataStream> image = mpStream->CloseAndDetachStream();
        // Without an image or a target nothing is copied and mCopy stays empty; Execute still
        // deletes the stream.
        if (!image || !mpTarget)
            return eDataStreamStatus_Failed;
        DataStreamCopyOp copy;
        copy.mpDestination = mpTarget;
        copy.mDestinationOffset = mOffset;
        copy.mSize = image->GetSize();
        copy.mbFinal = true;
        copy.mPriority = mPriority;
        copy.mDeadline = mDeadline;
        copy.mpCallingWorker = worker;
        mCopy = image->AsyncCopy(copy);
        // Blocks until the copy ends, which keeps the local `image` referenced for as long as it
        // is read and makes the copy's status the result of this job.
        return JobScheduler::Get()->Wait(mCopy, worker);
    }

private:
    MetaStream* mpStream;
    Ptr<DataStream> mpTarget;
    uint64_t mOffset;
    int32_t mPriority;
    float mDeadline;
    // A member rather than a local, because Result reads the operation from it after Finish has
    // returned.
    JobHandle<DataStreamOp> mCopy;
};

}  // namespace

JobHandleBase MetaStream::CloseAndDetachStreamAndCopyAsync(const Ptr<DataStream>& target, uint64_t offset,
                                                           int32_t priority, float deadline) {
    // A refused call leaves the stream with its caller. Past this check each path deletes the
    // object or hands it to the job, so it must have been allocated with new and must not be used
    // afterwards.
    if (mMode != eMetaStream_Write)
        return JobHandleBase();
    PrintMessages();
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler == nullptr) {
        // No scheduler: the work is done here.
        Ptr<DataStream> image = CloseAndDetachStream();
        if (image && target)
            image->CopyTo(target, offset, 0, image->GetSize());
        delete this;
        return JobHandleBase();
    }
    auto* job = new CloseAndDetachJob(this, target, offset, priority, deadline);
    if (job == nullptr) {
        delete this;
        return JobHandleBase();
    }
    // A worker may delete this object as soon as the job is submitted, so no member may be touched
    // from here on.
    return scheduler->Submit(job);
}

void MetaStream_InstallSchemaFileLocations() {
    SerializedVersionInfo::SetFileOpener(&OpenSchemaFile);
}

bool MetaStream::Open(const ResourceAddress& address, MetaStreamMode mode, const MetaStreamOpenParams& params) {
    Ptr<ResourceConcreteLocation> location = FindLocation(address);
    // A closed mode is refused here because the choice below treats every mode but read as a
    // request to create the resource.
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

bool MetaStream::OpenInMemory(const ResourceAddress& address, const MetaStreamOpenParams& params) {
    Ptr<DataStream> family = DataStreamMemory::Create(address, DataStreamMetaStorage::kMemoryPageSize);
    return OpenInMemoryOnStorage(DataStreamMetaStorage::Wrap(family, Ptr<BlowfishCipher>()), params);
}

Ptr<DataStream> MetaStream::CloseAndDetachStream() {
    // The local reference keeps the storage alive while Unwrap works on the raw pointer.
    Ptr<MetaStreamStorage> image = CloseAndDetachStorage();
    return DataStreamMetaStorage::Unwrap(image.Get());
}

Ptr<DataStream> MetaStream::ReadStream(uint64_t size) {
    Ptr<MetaStreamStorage> range = ReadStorage(size);
    return DataStreamMetaStorage::Unwrap(range.Get());
}

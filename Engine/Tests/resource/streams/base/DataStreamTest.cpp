#include <gtest/gtest.h>

#include <atomic>

#include "resource/ProbeStream.h"
#include "resource/StreamTestEnvironment.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/ThreadScratch.h"
#include "resource/streams/base/DataStreamAppendStream.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/kinds/DataStreamBuffer.h"
#include "resource/streams/kinds/DataStreamCached.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/host/TempFolder.h"
#include "resource/streams/base/DataStreamSubStream.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include <string>
#include <vector>

namespace {

Ptr<DataStream> Probe(std::vector<uint8_t> bytes, ProbeStream** pOut = nullptr) {
    Ptr<DataStream> stream;
    ProbeStream* probe = ProbeStream::Make(std::move(bytes), stream);
    if (pOut)
        *pOut = probe;
    return stream;
}

// A job that runs a synchronous read inside itself, naming its worker.
class ReadingJob final : public Job {
public:
    ReadingJob(const Ptr<DataStream>& stream, uint8_t* buffer) : mpStream(stream), mpBuffer(buffer) {}
    Job* Execute(JobWorker* worker) override {
        DataStreamOp op;
        op.mpBuffer = mpBuffer;
        op.mSize = 16;
        op.mOffset = 4;
        op.mpCallingWorker = worker;
        mbOk = mpStream->Read(op);
        mDone = op.mDone;
        SetResult(0);
        return nullptr;
    }
    Ptr<DataStream> mpStream;
    uint8_t* mpBuffer;
    bool mbOk = false;
    uint32_t mDone = 0;
};

}  // namespace

TEST(DataStream, SynchronousAndAsynchronousRequestsRunAsJobs) {
    ProbeStream* probe = nullptr;
    Ptr<DataStream> stream = Probe(CountingBytes(100), &probe);

    // Synchronous: the job copies its done count back.
    uint8_t buffer[100] = {};
    DataStreamOp op;
    op.mpBuffer = buffer;
    op.mSize = 100;
    op.mOffset = 60;
    EXPECT_TRUE(stream->Read(op));
    EXPECT_EQ(op.mDone, 40u);
    EXPECT_EQ(buffer[0], 60);
    EXPECT_EQ(probe->mReads, 1);
    { // A failed transfer fails the request.
        probe->mbFailReads = true;
        EXPECT_FALSE(stream->Read(op));
        probe->mbFailReads = false;
    }

    // Asynchronous: a worker runs the job; the caller's op is never written; the job allocates
    // the buffer when none is given and keeps it as long as the handle.
    probe->mbRanOnCaller = false;
    DataStreamOp async;
    async.mSize = 30;
    async.mOffset = 10;
    const JobHandle<DataStreamOp> handle = stream->AsyncRead(async);
    EXPECT_EQ(JobScheduler::Get()->Wait(handle), 0);
    ASSERT_NE(handle.GetResult(), nullptr);
    EXPECT_EQ(handle.GetResult()->mDone, 30u);
    ASSERT_NE(handle.GetResult()->mpBuffer, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(handle.GetResult()->mpBuffer)[0], 10);
    EXPECT_EQ(async.mDone, 0u);
    EXPECT_EQ(async.mpBuffer, nullptr);
    EXPECT_FALSE(probe->mbRanOnCaller);

    // Writes the same way.
    uint8_t bytes[4] = {9, 9, 9, 9};
    DataStreamOp write;
    write.mpBuffer = bytes;
    write.mSize = 4;
    write.mOffset = 98;
    const JobHandle<DataStreamOp> written = stream->AsyncWrite(write);
    EXPECT_EQ(JobScheduler::Get()->Wait(written), 0);
    EXPECT_EQ(written.GetResult()->mDone, 4u);
    EXPECT_EQ(probe->Bytes().size(), 102u);
    { // A failed write gives status 2.
        probe->mbFailWrites = true;
        EXPECT_EQ(JobScheduler::Get()->Wait(stream->AsyncWrite(write)), 2);
        probe->mbFailWrites = false;
    }

    // A synchronous request from inside a job runs inside it.
    uint8_t inner[16] = {};
    ReadingJob* job = new ReadingJob(stream, inner);
    const JobHandleBase jobHandle = JobScheduler::Get()->Submit(job);
    EXPECT_EQ(JobScheduler::Get()->Wait(jobHandle), 0);
    EXPECT_TRUE(job->mbOk);
    EXPECT_EQ(job->mDone, 16u);
    EXPECT_EQ(inner[0], 4);
}

TEST(DataStream, SubStreamWindows) {
    Ptr<DataStream> base = Probe(CountingBytes(1000));
    const ResourceAddress own = base->GetAddress();
    // The stream itself for its own address and no window; a new window otherwise.
    EXPECT_EQ(base->GetSubStream(own, 0, 0).Get(), base.Get());
    EXPECT_NE(base->GetSubStream(own, 0, 10).Get(), base.Get());
    EXPECT_NE(base->GetSubStream(ResourceAddress("other"), 0, 0).Get(), base.Get());

    struct Size { uint64_t start, size, reported; };
    for (const Size& s : {Size{100, 10, 10}, Size{995, 0, 5}, Size{2000, 0, 0}, Size{2000, 5, 0}, Size{0, 0, 1000}})
        EXPECT_EQ(base->GetSubStreamRange(s.start, s.size)->GetSize(), s.reported) << s.start << " " << s.size;

    Ptr<DataStream> window = base->GetSubStreamRange(100, 10);
    bool ok = false;
    EXPECT_EQ(ReadRange(window, 6, 8, &ok), (std::vector<uint8_t>{106, 107, 108, 109}));
    EXPECT_TRUE(ok);
    { // A request at or past the window's end moves nothing (and nothing outside the window).
        EXPECT_TRUE(ReadRange(window, 10, 8, &ok).empty());
        EXPECT_TRUE(ok);
        EXPECT_TRUE(ReadRange(window, 0xFFFFFFFF0ull, 8, &ok).empty());
        EXPECT_TRUE(ok);
        DataStreamOp async;
        async.mSize = 8;
        async.mOffset = 50;
        const JobHandle<DataStreamOp> handle = window->AsyncRead(async);
        EXPECT_EQ(JobScheduler::Get()->Wait(handle), 0);
        EXPECT_EQ(handle.GetResult()->mDone, 0u);
        uint8_t bytes[4] = {1, 2, 3, 4};
        DataStreamOp write;
        write.mpBuffer = bytes;
        write.mSize = 4;
        write.mOffset = 12;
        EXPECT_TRUE(window->Write(write));
        EXPECT_EQ(write.mDone, 0u);
        EXPECT_EQ(ReadRange(base, 112, 1)[0], 112);
    }

    // Windows of windows are windows of the base.
    Ptr<DataStream> inner = window->GetSubStreamRange(4, 3);
    auto* sub = dynamic_cast<DataStreamSubStream*>(inner.Get());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetBase().Get(), base.Get());
    EXPECT_EQ(sub->GetStart(), 104u);
    EXPECT_EQ(ReadAll(inner), (std::vector<uint8_t>{104, 105, 106}));
    // A window of a window ends at its parent's end at the latest.
    EXPECT_EQ(dynamic_cast<DataStreamSubStream*>(window->GetSubStreamRange(2, 0).Get())->GetWindowSize(), 8u);
    EXPECT_EQ(dynamic_cast<DataStreamSubStream*>(window->GetSubStreamRange(2, 50).Get())->GetWindowSize(), 8u);

    // Copies are limited to the window too.
    Ptr<DataStream> target = Probe({});
    EXPECT_EQ(window->CopyTo(target, 0, 5, 100), 5u);
    EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{105, 106, 107, 108, 109}));
}

// A window taken inside a window (a member's counts inside its file's region) never reads past
// the outer window's end, whatever kind of stream it windows.
TEST(DataStream, WindowsOfWindowsEndAtTheirParentsEnd) {
    TempFolder folder("windows");
    ASSERT_TRUE(folder.IsValid());
    const std::vector<uint8_t> bytes = CountingBytes(100);
    std::vector<uint8_t> block = bytes;
    Ptr<DataStream> file = DataStreamFile::Open(String(folder.File("w.bin").c_str()),
                                                ePlatformFile_Read | ePlatformFile_Write, ePlatformFile_CreateAlways);
    ASSERT_TRUE(file);
    ASSERT_EQ(MemoryStreamOf(bytes)->CopyTo(file, 0, 0, 0), 100u);
    std::vector<uint8_t> plain = {'N', 'C', 'V', 'K', 100, 0, 0, 0, 0, 0, 0, 0};
    plain.insert(plain.end(), bytes.begin(), bytes.end());
    Ptr<DataStream> cache = MemoryStreamOf(bytes);
    const WeakPtr<DataStream> weakCache(cache.Get());
    const struct { const char* kind; Ptr<DataStream> stream; } kinds[] = {
        {"memory", MemoryStreamOf(bytes)},
        {"buffer", DataStreamBuffer::CreateNamed(Symbol("block"), block.data(), block.size())},
        {"file", file},
        {"cached", DataStreamCached::Create(weakCache, MemoryStreamOf(bytes))},
        {"container", DataStream_Container::Create(MemoryStreamOf(plain), 0)},
    };
    // Windows at (offset, size) of the window [10, 30): the bytes a read of 64 at 0 gives.
    const struct { uint64_t offset, size, first, count; } windows[] = {
        {5, 3, 15, 3}, {15, 0, 25, 5}, {15, 50, 25, 5}, {20, 0, 0, 0}, {30, 4, 0, 0},
    };
    for (const auto& k : kinds) {
        ASSERT_TRUE(k.stream) << k.kind;
        const Ptr<DataStream> outer = k.stream->GetSubStreamRange(10, 20);
        for (const auto& w : windows) {
            const Ptr<DataStream> inner = outer->GetSubStreamRange(w.offset, w.size);
            const std::vector<uint8_t> expected = CountingBytes(w.count, uint8_t(w.first));
            bool ok = false;
            EXPECT_EQ(ReadRange(inner, 0, 64, &ok), expected) << k.kind << " " << w.offset << " " << w.size;
            EXPECT_TRUE(ok);
            EXPECT_EQ(inner->GetSize(), w.count) << k.kind << " " << w.offset << " " << w.size;
            // Windows of an empty window stay empty.
            EXPECT_EQ(ReadRange(inner->GetSubStreamRange(w.count, 0), 0, 64).size(), 0u) << k.kind;
        }
    }
}

TEST(DataStream, AppendStreams) {
    Ptr<DataStream> a = Probe(CountingBytes(10, 0));
    Ptr<DataStream> b = Probe(CountingBytes(5, 100));
    Ptr<DataStream> c = Probe(CountingBytes(3, 200));
    Ptr<DataStream> ab = a->Append(b);
    Ptr<DataStream> abc = c->Append(ab);  // flattened: c, a, b
    auto* list = dynamic_cast<DataStreamAppendStream*>(abc.Get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetStreamCount(), 3);
    EXPECT_EQ(abc->GetAddress(), c->GetAddress());
    EXPECT_EQ(dynamic_cast<DataStreamAppendStream*>(ab.Get())->GetStreamCount(), 2);  // unchanged

    DataStreamInfo info;
    abc->GetInfo(info, eDataStreamInfo_Size);
    EXPECT_EQ(info.mSize, 18u);
    EXPECT_EQ(info.mDeviceKind, eDataStreamDevice_Composed);
    EXPECT_EQ(info.mUnderlyingKind, eDataStreamDevice_File);

    // Across element boundaries, in order; past the end with what exists.
    EXPECT_EQ(ReadRange(abc, 1, 4), (std::vector<uint8_t>{201, 202, 0, 1}));
    EXPECT_EQ(ReadRange(ab, 8, 4), (std::vector<uint8_t>{8, 9, 100, 101}));
    EXPECT_EQ(ReadRange(ab, 12, 100), (std::vector<uint8_t>{102, 103, 104}));
    EXPECT_TRUE(ReadRange(ab, 40, 4).empty());
    { // Append streams are read-only.
        uint8_t bytes[2] = {};
        DataStreamOp write;
        write.mpBuffer = bytes;
        write.mSize = 2;
        EXPECT_FALSE(ab->Write(write));
    }
    // Copy walks the elements.
    Ptr<DataStream> target = Probe({});
    EXPECT_EQ(ab->CopyTo(target, 0, 7, 0), 8u);
    EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{7, 8, 9, 100, 101, 102, 103, 104}));
}

TEST(DataStream, CopiesInPieces) {
    const std::vector<uint8_t> source = NoiseBytes(1 << 20);
    ProbeStream* target = nullptr;
    Ptr<DataStream> destination = Probe({}, &target);
    Ptr<DataStream> from = Probe(source);

    // With a large scratch block: 512 KiB pieces; the whole source when no size is given.
    ASSERT_TRUE(ThreadScratch::Create(4 << 20) || ThreadScratch::GetFreeBytes() > 0);
    EXPECT_EQ(from->CopyTo(destination, 0, 0, 0), source.size());
    EXPECT_EQ(target->Sizes(), (std::vector<uint64_t>{0x80000, 0x80000}));
    EXPECT_EQ(target->Bytes(), source);

    // Without scratch room: 8 KiB heap pieces.
    ProbeStream* small = nullptr;
    Ptr<DataStream> smallTarget = Probe({}, &small);
    ThreadScratch::Destroy();
    EXPECT_EQ(from->CopyTo(smallTarget, 0, 0, 0), source.size());
    EXPECT_EQ(small->Sizes().size(), 128u);
    EXPECT_EQ(small->Sizes()[0], 8192u);
    EXPECT_EQ(small->Bytes(), source);
    ASSERT_TRUE(ThreadScratch::Create(4 << 20));

    { // A destination that accepts fewer bytes than offered stops the copy.
        ProbeStream* stingy = nullptr;
        Ptr<DataStream> stingyTarget = Probe({}, &stingy);
        stingy->mWriteLimit = 1000;
        DataStreamCopyOp op;
        op.mpDestination = stingyTarget;
        op.mSize = 20000;
        EXPECT_TRUE(from->Copy(op));
        EXPECT_EQ(op.mCopied, 1000u);
        EXPECT_EQ(stingy->mWrites, 1);
    }
    { // A failed read fails the copy and reports what was written.
        ProbeStream* broken = nullptr;
        Ptr<DataStream> brokenSource = Probe(source, &broken);
        broken->mbFailReads = true;
        DataStreamCopyOp op;
        op.mpDestination = destination;
        op.mSize = 100;
        EXPECT_FALSE(brokenSource->Copy(op));
        EXPECT_EQ(op.mCopied, 0u);
    }

    // Asynchronous copy: a read job, then a write-copy job.
    ProbeStream* asyncTarget = nullptr;
    Ptr<DataStream> asyncDestination = Probe({}, &asyncTarget);
    DataStreamCopyOp op;
    op.mpDestination = asyncDestination;
    op.mDestinationOffset = 3;
    op.mSourceOffset = 10;
    op.mSize = 5000;
    const JobHandle<DataStreamOp> handle = from->AsyncCopy(op);
    EXPECT_EQ(JobScheduler::Get()->Wait(handle), 0);
    EXPECT_EQ(handle.GetResult()->mDone, 5000u);
    const std::vector<uint8_t> copied = asyncTarget->Bytes();
    ASSERT_EQ(copied.size(), 5003u);
    EXPECT_TRUE(std::equal(copied.begin() + 3, copied.end(), source.begin() + 10));

    { // A range that runs past the source's end writes only the bytes read, as Copy does.
        ProbeStream* shortTarget = nullptr;
        Ptr<DataStream> shortDestination = Probe({}, &shortTarget);
        DataStreamCopyOp tail;
        tail.mpDestination = shortDestination;
        tail.mSourceOffset = source.size() - 100;
        tail.mSize = 5000;
        const JobHandle<DataStreamOp> tailCopy = from->AsyncCopy(tail);
        EXPECT_EQ(JobScheduler::Get()->Wait(tailCopy), 0);
        EXPECT_EQ(tailCopy.GetResult()->mDone, 100u);
        EXPECT_EQ(shortTarget->Bytes(), std::vector<uint8_t>(source.end() - 100, source.end()));
    }
}

// The append stream's element list has the arrays' description: its members, the operations in
// their order, and no text form.
TEST(DataStream, ElementListIsDescribed) {
    MetaClassDescription* desc = GetTypeDescription<DCArray<Ptr<DataStream>>>();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->mHash, Symbol("DCArray<Ptr<DataStream>>"));
    std::vector<std::string> members;
    for (const MetaMemberRecord* member = desc->mpFirstMember; member != nullptr; member = member->mpNextMember)
        members.push_back(member->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
    std::vector<int32_t> ids;
    for (const MetaOperationEntry* op = desc->mpFirstOperation; op != nullptr; op = op->mpNext)
        ids.insert(ids.begin(), op->mId);  // the list holds the newest first
    EXPECT_EQ(ids, (std::vector<int32_t>{74, 75, 15, 9, 10, 23, 54}));
    DCArray<Ptr<DataStream>> list;
    String text("unchanged");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &list, desc, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("unchanged"));
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "resource/ProbeStream.h"
#include "resource/StreamTestEnvironment.h"
#include "core/jobs/JobScheduler.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/container/Compression.h"
#include "resource/container/ContainerFormat.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/container/DataStream_Container.h"
#include "meta/containers/DCArrayDescription.h"
#include "resource/streams/base/IOJobs.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"

namespace container_stream_test {

namespace {

using Bytes = std::vector<uint8_t>;

// The payload of the small fixtures: "abc" repeated, 100 bytes, in pages of 64.
Bytes AbcPayload() {
    Bytes payload(100);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = "abc"[i % 3];
    return payload;
}

// Its two pages compressed by raw deflate (level 1, window bits -15, memory level 9).
const Bytes kDeflatedPage0 = {0x4B, 0x4C, 0x4A, 0x4E, 0xA4, 0x04, 0x01, 0x00};
const Bytes kDeflatedPage1 = {0x4B, 0x4A, 0x4E, 0x4C, 0x22, 0x84, 0x18, 0xF0, 0x00, 0x00};

Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes U64(uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
    return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
Bytes Enciphered(Bytes bytes) {
    BlowfishCipher::GetDefault()->Encrypt(bytes.data(), bytes.size() & ~size_t(7));
    return bytes;
}
Bytes FastCodecPage(const Bytes& page) {
    Bytes out(FastCodec_GetCompressedBufferSizeNeeded(uint32_t(page.size())));
    uint32_t size = uint32_t(out.size());
    EXPECT_TRUE(FastCodec_Compress(page.data(), uint32_t(page.size()), out.data(), &size));
    out.resize(size);
    return out;
}
Bytes PaddedPage(const Bytes& payload, size_t page, size_t pageSize) {
    Bytes bytes(pageSize, 0);
    for (size_t i = 0; i < pageSize && page * pageSize + i < payload.size(); ++i)
        bytes[i] = payload[page * pageSize + i];
    return bytes;
}

// Writes `payload` as a container and returns the written bytes.
Bytes WriteContainer(const Bytes& payload, uint32_t pageSize, bool compress, bool encipher, uint32_t method,
                     uint64_t* pOutSize = nullptr) {
    Ptr<DataStream> destination = MemoryStreamOf({});
    ContainerStreamParams params;
    params.mpDestination = destination;
    params.mpSource = MemoryStreamOf(payload);
    params.mPageSize = pageSize;
    params.mbCompress = compress;
    params.mbEncipher = encipher;
    params.mMethod = method;
    const uint64_t size = DataStream_Container::Write(params);
    if (pOutSize)
        *pOutSize = size;
    return ReadAll(destination);
}

Ptr<DataStream> Open(const Bytes& bytes, uint64_t* pOutSize = nullptr) {
    return DataStream_Container::Create(MemoryStreamOf(bytes), 0, pOutSize);
}

// A text-like payload that compresses well.
Bytes TextPayload(size_t size) {
    Bytes payload(size);
    const char* words = "chore agent scene dialog walkbox light probe mesh texture skeleton ";
    const size_t length = std::strlen(words);
    for (size_t i = 0; i < size; ++i)
        payload[i] = uint8_t(words[(i + i / 4093) % length]);
    return payload;
}

}  // namespace

TEST(ContainerStream, FormsWrittenAndReadAgainstHandWrittenBytes) {
    const Bytes payload = AbcPayload();
    Bytes padded = payload;
    padded.resize(128, 0);
    const Bytes fastPage0 = FastCodecPage(PaddedPage(payload, 0, 64));
    const Bytes fastPage1 = FastCodecPage(PaddedPage(payload, 1, 64));

    struct Form {
        const char* name;
        bool compress, encipher;
        uint32_t method;
        Bytes bytes;
        Bytes readBack;
        uint64_t reportedSize;
    };
    const Form forms[] = {
        {"KVCN", false, false, 0, Join({{'N', 'C', 'V', 'K'}, U64(100), payload}), payload, 100},
        {"KVCZ", true, false, 0,
         Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(2), U64(36), U64(44), U64(54), kDeflatedPage0, kDeflatedPage1}),
         padded, 54},
        {"KVCE compressed", true, true, 0,
         Join({{'E', 'C', 'V', 'K'}, U32(64), U32(2), U64(36), U64(44), U64(54), Enciphered(kDeflatedPage0),
               Enciphered(kDeflatedPage1)}),
         padded, 54},
        {"KVCE raw", false, true, 0,
         Join({{'E', 'C', 'V', 'K'}, U32(64), U32(2), U64(36), U64(100), U64(164), Enciphered(PaddedPage(payload, 0, 64)),
               Enciphered(PaddedPage(payload, 1, 64))}),
         padded, 164},
        {"KVCz", true, false, 1,
         Join({{'z', 'C', 'V', 'K'}, U32(1), U32(64), U32(2), U64(40), U64(40 + fastPage0.size()),
               U64(40 + fastPage0.size() + fastPage1.size()), fastPage0, fastPage1}),
         padded, 40 + fastPage0.size() + fastPage1.size()},
        {"KVCe", true, true, 1,
         Join({{'e', 'C', 'V', 'K'}, U32(1), U32(64), U32(2), U64(40), U64(40 + fastPage0.size()),
               U64(40 + fastPage0.size() + fastPage1.size()), Enciphered(fastPage0), Enciphered(fastPage1)}),
         padded, 40 + fastPage0.size() + fastPage1.size()},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        uint64_t written = 0;
        EXPECT_EQ(WriteContainer(payload, 64, form.compress, form.encipher, form.method, &written), form.bytes);
        EXPECT_EQ(written, form.bytes.size());
        uint64_t reported = 0;
        Ptr<DataStream> stream = Open(form.bytes, &reported);
        ASSERT_TRUE(stream);
        EXPECT_EQ(reported, form.reportedSize);
        EXPECT_EQ(ReadAll(stream), form.readBack);
        EXPECT_EQ(DataStream_Container::IsEnciphered(stream.Get()), form.encipher);
        EXPECT_EQ(DataStream_Container::GetCompressionMethod(stream.Get()), form.method);
    }

    // "KVCe" with method 0 is a valid header even though the writer never makes it.
    const Bytes methodZero = Join({{'e', 'C', 'V', 'K'}, U32(0), U32(64), U32(2), U64(40), U64(48), U64(58),
                                   Enciphered(kDeflatedPage0), Enciphered(kDeflatedPage1)});
    EXPECT_EQ(ReadAll(Open(methodZero)), padded);
    // Stored pages whose length is no multiple of 8 keep their tail plain.
    EXPECT_EQ(Bytes(forms[2].bytes.end() - 2, forms[2].bytes.end()), Bytes(kDeflatedPage1.end() - 2, kDeflatedPage1.end()));
}

TEST(ContainerStream, WriterEdgeCases) {
    { // An empty source: a plain container of 12 bytes, or a paged header without pages that
      // the reader refuses.
        uint64_t size = 0;
        EXPECT_EQ(WriteContainer({}, 64, false, false, 0, &size), Join({{'N', 'C', 'V', 'K'}, U64(0)}));
        EXPECT_EQ(size, 12u);
        EXPECT_EQ(ReadAll(Open(Join({{'N', 'C', 'V', 'K'}, U64(0)}))), Bytes());
        const Bytes empty = WriteContainer({}, 64, true, false, 0, &size);
        EXPECT_EQ(empty, Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(0), U64(20)}));
        EXPECT_FALSE(Open(empty));
    }
    // 100,000 bytes in pages of 65,536: two pages, 131,072 bytes read back, zeros at the end.
    const Bytes payload = TextPayload(100000);
    uint64_t size = 0;
    const Bytes written = WriteContainer(payload, 0x10000, true, false, 0, &size);
    EXPECT_EQ(size, written.size());
    EXPECT_EQ(ContainerFormat::LoadU64(written.data() + 12 + 16), size);  // last offset entry
    Ptr<DataStream> stream = Open(written);
    EXPECT_EQ(stream->GetSize(), 131072u);
    const Bytes back = ReadAll(stream);
    ASSERT_EQ(back.size(), 131072u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 100000, back.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(DataStream_Container::IsCompressed(stream.Get()));

    // A page that does not shrink is stored raw with exactly P bytes and read by copying.
    const Bytes noise = NoiseBytes(3000);
    const Bytes raw = WriteContainer(noise, 1024, true, false, 0);
    Ptr<DataStream> rawStream = Open(raw);
    EXPECT_EQ(ContainerFormat::LoadU64(raw.data() + 20) - ContainerFormat::LoadU64(raw.data() + 12), 1024u);
    EXPECT_EQ(Bytes(raw.begin() + 44, raw.begin() + 44 + 1024), Bytes(noise.begin(), noise.begin() + 1024));
    Bytes noiseBack = ReadAll(rawStream);
    noiseBack.resize(3000);
    EXPECT_EQ(noiseBack, noise);
    EXPECT_FALSE(DataStream_Container::IsCompressed(rawStream.Get()));
    // Stored bytes per page: a raw page counts its full size, a compressed page much less.
    EXPECT_EQ(DataStream_Container::GetStoredBytes(rawStream.Get(), 0, 1024), 1024u);
    EXPECT_EQ(DataStream_Container::GetStoredBytes(rawStream.Get(), 0, 0), 0u);
    EXPECT_LT(DataStream_Container::GetStoredBytes(stream.Get(), 0, 65536), 20000u);
    EXPECT_EQ(DataStream_Container::GetStoredBytes(MemoryStreamOf(noise).Get(), 0, 77), 77u);
}

TEST(ContainerStream, WriterReportsFailures) {
    const Bytes payload = TextPayload(10000);
    { // Page writes that fail.
        ContainerStreamParams params;
        ProbeStream* target = ProbeStream::Make({}, params.mpDestination);
        target->mbFailWrites = true;
        params.mpSource = MemoryStreamOf(payload);
        params.mPageSize = 1024;
        params.mbCompress = true;
        ConsoleCapture console;
        EXPECT_EQ(DataStream_Container::Write(params), 0u);
        EXPECT_TRUE(console.Contains("could not be read, compressed, enciphered or written"));
    }
    for (int32_t kind : {eDataStreamDevice_File, eDataStreamDevice_Memory}) {
        // A source whose reads fail (the page's jobs fail), read by read jobs or on the work lane.
        ContainerStreamParams params;
        auto* source = new ProbeStream(payload, kind);
        params.mpSource = Ptr<DataStream>(source);
        source->mbFailReads = true;
        params.mpDestination = MemoryStreamOf({});
        params.mPageSize = 1024;
        params.mbEncipher = true;
        params.mbCompress = kind == eDataStreamDevice_Memory;
        ConsoleCapture console;
        EXPECT_EQ(DataStream_Container::Write(params), 0u) << kind;
        EXPECT_TRUE(console.Contains("Container page 0")) << kind;
    }
    { // A plain header that cannot be written.
        ContainerStreamParams params;
        ProbeStream* target = ProbeStream::Make({}, params.mpDestination);
        target->mWriteLimit = 4;
        params.mpSource = MemoryStreamOf(payload);
        ConsoleCapture console;
        EXPECT_EQ(DataStream_Container::Write(params), 0u);
        EXPECT_TRUE(console.Contains("header could not be written"));
    }
    { // Bad parameters.
        ContainerStreamParams params;
        params.mpDestination = MemoryStreamOf({});
        params.mpSource = MemoryStreamOf(payload);
        params.mbCompress = true;
        params.mPageSize = 0x100000;
        ConsoleCapture console;
        EXPECT_EQ(DataStream_Container::Write(params), 0u);
        params.mPageSize = 1024;
        params.mMethod = 2;
        EXPECT_EQ(DataStream_Container::Write(params), 0u);
        EXPECT_TRUE(console.Contains("outside 1 to"));
        EXPECT_TRUE(console.Contains("Unknown compression method 2"));
    }
}

// Pages of a memory source are read on the work lane by the writer's own jobs; pages of a
// file-like source by read jobs. Both give the same bytes, also written at an offset into a
// destination that already holds bytes (a meta stream places its payload so).
TEST(ContainerStream, WritersOfMemoryAndFileSourcesGiveTheSameBytes) {
    struct Form {
        bool mbCompress, mbEncipher;
        uint32_t mMethod;
    };
    const Form forms[] = {{true, false, 0}, {true, false, 1}, {true, true, 0}, {false, true, 0}};
    const uint32_t pageSizes[] = {1000, 4096, 0x10000};
    std::mt19937 random(4242);
    for (int round = 0; round < 8; ++round) {
        const Form& form = forms[random() % std::size(forms)];
        const uint32_t pageSize = pageSizes[random() % std::size(pageSizes)];
        // Up to 20 pages of text with runs of noise, cut anywhere.
        Bytes payload = TextPayload(1 + random() % (20 * pageSize));
        for (size_t at = random() % pageSize; at < payload.size(); at += pageSize + random() % pageSize) {
            const Bytes noise = NoiseBytes(std::min<size_t>(payload.size() - at, random() % pageSize), uint32_t(at));
            std::copy(noise.begin(), noise.end(), payload.begin() + long(at));
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(payload.size()) + " bytes in pages of " +
                     std::to_string(pageSize));
        const uint64_t offset = random() % 3 == 0 ? 0 : 1 + random() % 5000;
        Bytes written[2];
        for (bool memorySource : {true, false}) {
            ContainerStreamParams params;
            params.mpDestination = MemoryStreamOf(Bytes(offset, 0xEE));
            if (memorySource)
                params.mpSource = MemoryStreamOf(payload);
            else
                ProbeStream::Make(payload, params.mpSource);
            params.mStartOffset = offset;
            params.mPageSize = pageSize;
            params.mbCompress = form.mbCompress;
            params.mbEncipher = form.mbEncipher;
            params.mMethod = form.mMethod;
            const uint64_t size = DataStream_Container::Write(params);
            written[memorySource ? 0 : 1] = ReadAll(params.mpDestination);
            ASSERT_EQ(size + offset, written[memorySource ? 0 : 1].size());
        }
        EXPECT_EQ(written[0], written[1]);
        EXPECT_EQ(Bytes(written[0].begin(), written[0].begin() + long(offset)), Bytes(offset, 0xEE));
        Bytes back = ReadAll(DataStream_Container::Create(MemoryStreamOf(written[0]), offset));
        back.resize(payload.size());
        EXPECT_EQ(back, payload);
    }
}

TEST(ContainerStream, RefusesBadInput) {
    const Bytes good = Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(2), U64(36), U64(44), U64(54), kDeflatedPage0,
                             kDeflatedPage1});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        // Magic in the wrong byte order.
        {"wrong magic", Join({{'K', 'V', 'C', 'Z'}, Bytes(good.begin() + 4, good.end())})},
        {"no magic", {'Z', 'C'}},
        {"no payload size", {'N', 'C', 'V', 'K', 1, 0}},
        {"payload past the end", Join({{'N', 'C', 'V', 'K'}, U64(5), {1, 2}})},
        {"no method", {'z', 'C', 'V', 'K'}},
        {"method 2", Join({{'z', 'C', 'V', 'K'}, U32(2), U32(64), U32(1), U64(40), U64(41), {0}})},
        {"no page count", Join({{'Z', 'C', 'V', 'K'}, U32(64)})},
        {"page size 0", Join({{'Z', 'C', 'V', 'K'}, U32(0), U32(2)})},
        {"page size too large", Join({{'Z', 'C', 'V', 'K'}, U32(0x100000), U32(2)})},
        {"page count too large", Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(0x100000)})},
        {"truncated table", Bytes(good.begin(), good.begin() + 30)},
        {"page inside the header",
         Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(2), U64(30), U64(44), U64(54), kDeflatedPage0, kDeflatedPage1})},
        {"table not rising",
         Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(2), U64(36), U64(36), U64(54), kDeflatedPage0, kDeflatedPage1})},
        {"pages past the end",
         Join({{'Z', 'C', 'V', 'K'}, U32(64), U32(2), U64(36), U64(44), U64(64), kDeflatedPage0, kDeflatedPage1})},
        {"stored page larger than a page",
         Join({{'Z', 'C', 'V', 'K'}, U32(4), U32(2), U64(36), U64(44), U64(54), kDeflatedPage0, kDeflatedPage1})},
    };
    // Null and no console line: whoever expected a container names the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        EXPECT_FALSE(Open(c.bytes));
        EXPECT_EQ(console.GetLineCount(), 0u);
    }

    { // A page that does not decompress to its size: the read fails.
        Bytes damaged = good;
        damaged[44] = 0x07;  // final block of the reserved type 3
        Ptr<DataStream> stream = Open(damaged);
        ASSERT_TRUE(stream);
        ConsoleCapture console;
        bool ok = true;
        EXPECT_TRUE(ReadRange(stream, 64, 64, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(console.Contains("does not decompress"));
        // The first page still reads.
        EXPECT_EQ(ReadRange(stream, 0, 64, &ok), PaddedPage(AbcPayload(), 0, 64));
    }
    { // Method-1 data that is not a frame of this build's codec (another codec's output).
        const Bytes foreign = {0x8C, 0x0A, 0x40, 0x00, 0x12, 0x34, 0x56, 0x78};
        const Bytes bytes = Join({{'z', 'C', 'V', 'K'}, U32(1), U32(64), U32(1), U64(32), U64(40), foreign});
        Ptr<DataStream> stream = Open(bytes);
        ASSERT_TRUE(stream);
        ConsoleCapture console;
        bool ok = true;
        ReadRange(stream, 0, 64, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(console.Contains("not a frame of this codec"));
        DataStreamOp op;
        op.mSize = 10;
        op.mOffset = 3;
        EXPECT_EQ(JobScheduler::Get()->Wait(stream->AsyncRead(op)), 2);
    }
}

TEST(ContainerStream, PlainContainersReportTheirPayload) {
    // A plain container inside a larger stream, followed by other bytes.
    const Bytes bytes = Join({{1, 2, 3}, {'N', 'C', 'V', 'K'}, U64(4), {10, 11, 12, 13}, {99, 99, 99}});
    uint64_t reported = 0;
    Ptr<DataStream> stream = DataStream_Container::Create(MemoryStreamOf(bytes), 3, &reported);
    ASSERT_TRUE(stream);
    EXPECT_EQ(reported, 4u);
    EXPECT_EQ(stream->GetSize(), 4u);
    EXPECT_EQ(ReadRange(stream, 0, 100), (Bytes{10, 11, 12, 13}));
    EXPECT_EQ(ReadRange(stream->GetSubStreamRange(1, 2), 0, 100), (Bytes{11, 12}));
    DataStreamOp op;
    op.mOffset = 2;
    op.mSize = 100;
    const JobHandle<DataStreamOp> handle = stream->AsyncRead(op);
    EXPECT_EQ(JobScheduler::Get()->Wait(handle), 0);
    EXPECT_EQ(handle.GetResult()->mDone, 2u);
    EXPECT_EQ(DataStream_Container::GetStoredBytes(stream.Get(), 0, 3), 3u);
    EXPECT_FALSE(DataStream_Container::IsCompressed(stream.Get()));
}

namespace {

// A paged container of `pageCount` pages of 64 KiB over a probe that counts reads.
class CachedContainer {
public:
    explicit CachedContainer(uint32_t pageCount, bool encipher = false) {
        mPayload = TextPayload(size_t(pageCount) * 0x10000);
        const Bytes bytes = WriteContainer(mPayload, 0x10000, true, encipher, 0);
        Ptr<DataStream> source;
        mpProbe = ProbeStream::Make(bytes, source);
        mpStream = DataStream_Container::Create(source, 0);
        mpProbe->mReads = 0;
    }
    Bytes Expected(uint64_t offset, uint64_t size) const {
        return Bytes(mPayload.begin() + offset, mPayload.begin() + offset + size);
    }
    DataStreamContainerImpl& State() { return *dynamic_cast<DataStream_Container*>(mpStream.Get())->GetState(); }

    Bytes mPayload;
    ProbeStream* mpProbe;
    Ptr<DataStream> mpStream;
};

}  // namespace

TEST(ContainerStream, PageCache) {
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    ASSERT_NE(cache, nullptr);
    CachedContainer container(52, true);
    Ptr<DataStream>& stream = container.mpStream;

    // Two small reads of one page decode it once; the second is a cache hit.
    EXPECT_EQ(ReadRange(stream, 10, 100), container.Expected(10, 100));
    EXPECT_EQ(container.mpProbe->mReads, 1);
    EXPECT_TRUE(container.State().IsPageCached(0));
    EXPECT_EQ(ReadRange(stream, 500, 100), container.Expected(500, 100));
    EXPECT_EQ(container.mpProbe->mReads, 1);

    // A whole aligned page goes straight to the caller, past the cache.
    EXPECT_EQ(ReadRange(stream, 0x10000, 0x10000), container.Expected(0x10000, 0x10000));
    EXPECT_EQ(container.mpProbe->mReads, 2);
    EXPECT_FALSE(container.State().IsPageCached(1));

    // A read across two pages returns both in order.
    EXPECT_EQ(ReadRange(stream, 0x30000 - 50, 100), container.Expected(0x30000 - 50, 100));

    // A window at 65,536 reads page 1 for its offset 0.
    Ptr<DataStream> window = stream->GetSubStreamRange(0x10000, 0);
    EXPECT_EQ(window->GetSize(), 51u * 0x10000);
    EXPECT_EQ(ReadRange(window, 0, 100), container.Expected(0x10000, 100));
    EXPECT_TRUE(container.State().IsPageCached(1));

    // The 51st distinct page evicts the least recently used; reading it again decodes again.
    for (uint32_t page = 1; page <= 50; ++page)
        EXPECT_EQ(ReadRange(stream, uint64_t(page) * 0x10000 + 7, 9), container.Expected(uint64_t(page) * 0x10000 + 7, 9));
    EXPECT_FALSE(container.State().IsPageCached(0));
    const int reads = container.mpProbe->mReads;
    EXPECT_EQ(ReadRange(stream, 3, 5), container.Expected(3, 5));
    EXPECT_EQ(container.mpProbe->mReads, reads + 1);

    // Asynchronous reads gather page jobs, copies and cache hits.
    DataStreamOp op;
    op.mOffset = 0x20000 - 300;
    op.mSize = 0x10000 + 600;
    const JobHandle<DataStreamOp> handle = stream->AsyncRead(op);
    EXPECT_EQ(JobScheduler::Get()->Wait(handle), 0);
    ASSERT_EQ(handle.GetResult()->mDone, 0x10000u + 600);
    const uint8_t* read = static_cast<const uint8_t*>(handle.GetResult()->mpBuffer);
    EXPECT_EQ(Bytes(read, read + 0x10000 + 600), container.Expected(0x20000 - 300, 0x10000 + 600));

    { // Container streams are read-only.
        uint8_t bytes[4] = {};
        DataStreamOp write;
        write.mpBuffer = bytes;
        write.mSize = 4;
        EXPECT_FALSE(stream->Write(write));
        EXPECT_EQ(JobScheduler::Get()->Wait(stream->AsyncWrite(write)), 2);
    }
    { // A synchronous paged read needs the caller's buffer.
        DataStreamOp noBuffer;
        noBuffer.mSize = 10;
        EXPECT_FALSE(stream->Read(noBuffer));
    }
    // An asynchronous copy out of a container works like a read.
    Ptr<DataStream> target = MemoryStreamOf({});
    DataStreamCopyOp copy;
    copy.mpDestination = target;
    copy.mSourceOffset = 70000;
    copy.mSize = 1000;
    EXPECT_EQ(JobScheduler::Get()->Wait(stream->AsyncCopy(copy)), 0);
    EXPECT_EQ(ReadAll(target), container.Expected(70000, 1000));
}

TEST(ContainerStream, ClosedContainersGiveTheirPagesUpFirst) {
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    CachedContainer other(2);
    {
        CachedContainer closing(3);
        for (uint64_t page = 0; page < 3; ++page)
            ReadRange(closing.mpStream, page * 0x10000 + 1, 10);
        ReadRange(other.mpStream, 5, 10);
    }
    // The closed container's three entries wait at the least-recent end, without owner.
    ContainerCacheEntry* entry = cache->GetLeastRecent();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->mpOwner);
        EXPECT_EQ(entry->mPage, -1);
        entry = entry->mpNext;
    }
    // The next install reuses one of them, not the other container's page.
    EXPECT_EQ(ReadRange(other.mpStream, 0x10000 + 5, 10), other.Expected(0x10000 + 5, 10));
    EXPECT_TRUE(other.State().IsPageCached(0));
    EXPECT_TRUE(other.State().IsPageCached(1));
}

TEST(ContainerStream, InstallsBeyondTheEntryCountStayUncached) {
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    CachedContainer container(2);
    // Every entry taken by installs in progress: reads still succeed, the page is not cached.
    std::vector<ContainerCacheEntry*> taken;
    while (ContainerCacheEntry* entry = cache->TakeLeastRecent())
        taken.push_back(entry);
    EXPECT_EQ(taken.size(), size_t(DataStreamContainerCache::kEntryCount));
    EXPECT_EQ(ReadRange(container.mpStream, 100, 50), container.Expected(100, 50));
    EXPECT_FALSE(container.State().IsPageCached(0));
    for (ContainerCacheEntry* entry : taken)
        cache->PutLeastRecent(entry);
    EXPECT_EQ(cache->GetListedEntryCount(), DataStreamContainerCache::kEntryCount);
    EXPECT_EQ(ReadRange(container.mpStream, 100, 50), container.Expected(100, 50));
    EXPECT_TRUE(container.State().IsPageCached(0));
}

TEST(ContainerStream, CacheBlocksAndMemoryCacheMode) {
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    // Page-size requests use the preallocated blocks, other sizes the heap.
    const int32_t freeBlocks = cache->GetFreeBlockCount();
    const int32_t heapBlocks = cache->GetHeapBlockCount();
    void* block = cache->Alloc(0x10000, 16);
    EXPECT_EQ(cache->GetFreeBlockCount(), freeBlocks - 1);
    void* other = cache->Alloc(100, 16);
    EXPECT_EQ(cache->GetHeapBlockCount(), heapBlocks + 1);
    cache->Free(block);
    cache->Free(other);
    EXPECT_EQ(cache->GetFreeBlockCount(), freeBlocks);
    EXPECT_EQ(cache->GetHeapBlockCount(), heapBlocks);

    // Cache mode 0 reads from a copy of the source in memory.
    CachedContainer container(3);
    DataStreamContainerImpl& state = container.State();
    ASSERT_TRUE(state.SetCacheMode(0));
    EXPECT_EQ(state.GetCacheMode(), 0);
    EXPECT_EQ(state.GetDeviceKind(), eDataStreamDevice_Memory);
    const int reads = container.mpProbe->mReads;
    EXPECT_EQ(ReadRange(container.mpStream, 0x20000, 0x10000), container.Expected(0x20000, 0x10000));
    EXPECT_EQ(container.mpProbe->mReads, reads);
    EXPECT_FALSE(state.SetCacheMode(0));  // only while the opened source is current
    { // Other modes need the disk cache, which is not there.
        state.ResetSource();
        EXPECT_FALSE(state.SetCacheMode(1));
        EXPECT_EQ(state.GetCacheMode(), DataStreamContainerImpl::kNoCacheMode);
    }
    EXPECT_EQ(ReadRange(container.mpStream, 0x20000, 0x10000), container.Expected(0x20000, 0x10000));
    EXPECT_EQ(container.mpProbe->mReads, reads + 1);
}

TEST(ContainerStream, ConcurrentReadersShareThePageCache) {
    // Four threads read small ranges of one container at once, many of them from the same
    // pages; every read returns the payload's bytes, whoever decoded the page.
    CachedContainer container(12, true);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&container, &mismatches, t] {
            uint32_t x = 12345u + t;
            for (int i = 0; i < 150; ++i) {
                x = x * 1664525u + 1013904223u;
                const uint64_t offset = (x >> 8) % (12u * 0x10000 - 3000);
                const uint64_t size = 1 + (x % 2999);
                if (ReadRange(container.mpStream, offset, size) != container.Expected(offset, size))
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

namespace {

// The forms a paged container's pages come in, each read from a memory source (the page job
// reads the stored bytes itself) and from a file-like source (a read job runs first).
struct PagedForm {
    const char* name;
    bool compress, encipher;
    uint32_t method;
};
const PagedForm kPagedForms[] = {
    {"deflate", true, false, 0},          {"zstd", true, false, 1}, {"deflate enciphered", true, true, 0},
    {"zstd enciphered", true, true, 1}, {"enciphered raw", false, true, 0},
};

// Five pages of 1000 bytes (the last one cut short): text, text, noise (stored raw even when
// compressing), text, text.
Bytes MixedPayload() {
    Bytes payload = TextPayload(4321);
    const Bytes noise = NoiseBytes(1000, 99);
    std::copy(noise.begin(), noise.end(), payload.begin() + 2000);
    return payload;
}

Ptr<DataStream> OpenOn(const Bytes& bytes, bool memorySource) {
    if (memorySource)
        return Open(bytes);
    Ptr<DataStream> source;
    ProbeStream::Make(bytes, source);
    return DataStream_Container::Create(source, 0);
}

// The container with page `page`'s stored bytes damaged so that they cannot decode: a deflate
// block of the reserved type, or a zstd frame without its magic.
Bytes DamagePage(Bytes container, const PagedForm& form, uint32_t page) {
    const size_t table = form.method != 0 ? 16 : 12;
    uint64_t begin = 0;
    for (int i = 7; i >= 0; --i)
        begin = begin << 8 | container[table + 8 * page + size_t(i)];
    uint8_t* stored = container.data() + begin;
    if (form.encipher)
        BlowfishCipher::GetDefault()->Decrypt(stored, 8);
    stored[0] = form.method == 0 ? 0x07 : uint8_t(stored[0] ^ 0xFF);
    if (form.encipher)
        BlowfishCipher::GetDefault()->Encrypt(stored, 8);
    return container;
}

// Calls body(form, stream) for `payload` written in pages of 1000 bytes in every paged form
// and opened on a memory source and on a file-like source.
template <typename Body>
void ForEachPagedStream(const Bytes& payload, const Body& body) {
    for (const PagedForm& form : kPagedForms) {
        const Bytes bytes = WriteContainer(payload, 1000, form.compress, form.encipher, form.method);
        for (bool memorySource : {true, false}) {
            SCOPED_TRACE(std::string(form.name) + (memorySource ? ", memory source" : ", file source"));
            Ptr<DataStream> stream = OpenOn(bytes, memorySource);
            ASSERT_TRUE(stream);
            body(form, stream);
        }
    }
}

Bytes AsyncReadRange(const Ptr<DataStream>& stream, uint64_t offset, uint32_t size, int32_t* pOutStatus) {
    DataStreamOp op;
    op.mOffset = offset;
    op.mSize = size;
    const JobHandle<DataStreamOp> handle = stream->AsyncRead(op);
    *pOutStatus = JobScheduler::Get()->Wait(handle);
    const DataStreamOp* result = handle.GetResult();
    if (!result || !result->mpBuffer)
        return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(result->mpBuffer);
    return Bytes(bytes, bytes + result->mDone);
}

}  // namespace

TEST(ContainerStream, EveryPageKindReadsAtOddOffsetsAcrossPages) {
    const Bytes payload = MixedPayload();
    Bytes padded = payload;
    padded.resize(5000, 0);
    struct Range {
        uint64_t offset;
        uint32_t size;
    };
    const Range ranges[] = {
        {0, 5000},    {1, 999},     {999, 2},    {1500, 1700}, {2000, 1000},  // whole raw page
        {1000, 1000}, {2999, 1002}, {3001, 1999}, {4999, 1},   {7, 4321},
    };
    ForEachPagedStream(payload, [&](const PagedForm& form, const Ptr<DataStream>& stream) {
        EXPECT_EQ(DataStream_Container::IsCompressed(stream.Get()), form.compress);
        for (const Range& range : ranges) {
            SCOPED_TRACE(range.offset);
            const Bytes expected(padded.begin() + range.offset, padded.begin() + range.offset + range.size);
            bool ok = false;
            EXPECT_EQ(ReadRange(stream, range.offset, range.size, &ok), expected);
            EXPECT_TRUE(ok);
            int32_t status = -1;
            EXPECT_EQ(AsyncReadRange(stream, range.offset, range.size, &status), expected);
            EXPECT_EQ(status, 0);
        }
        // A window starting inside a page reads across the pages after it.
        Ptr<DataStream> window = stream->GetSubStreamRange(1234, 2500);
        EXPECT_EQ(ReadAll(window), Bytes(padded.begin() + 1234, padded.begin() + 3734));
    });
}

TEST(ContainerStream, DamagedPagesAreRefusedCleanly) {
    const Bytes payload = MixedPayload();
    for (const PagedForm& form : kPagedForms) {
        if (!form.compress)
            continue;  // raw pages have nothing to check
        const Bytes damaged = DamagePage(WriteContainer(payload, 1000, true, form.encipher, form.method), form, 1);
        for (bool memorySource : {true, false}) {
            SCOPED_TRACE(std::string(form.name) + (memorySource ? ", memory source" : ", file source"));
            Ptr<DataStream> stream = OpenOn(damaged, memorySource);
            ASSERT_TRUE(stream);
            ConsoleCapture console;
            bool ok = true;
            // The whole page, a part of it, and a range across it all fail.
            EXPECT_TRUE(ReadRange(stream, 1000, 1000, &ok).empty());
            EXPECT_FALSE(ok);
            ok = true;
            ReadRange(stream, 1500, 10, &ok);
            EXPECT_FALSE(ok);
            ok = true;
            ReadRange(stream, 500, 2000, &ok);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(console.Contains(form.method == 0 ? "does not decompress" : "not a frame of this codec"));
            int32_t status = 0;
            AsyncReadRange(stream, 990, 20, &status);
            EXPECT_EQ(status, 2);
            // The pages around it still read.
            EXPECT_EQ(ReadRange(stream, 0, 1000, &ok), Bytes(payload.begin(), payload.begin() + 1000));
            EXPECT_EQ(ReadRange(stream, 2000, 1500, &ok), Bytes(payload.begin() + 2000, payload.begin() + 3500));
        }
    }
}

TEST(ContainerStream, ConcurrentReadersOfEveryPageKind) {
    // Four threads read whole pages, ranges across pages and small pieces of the same
    // containers at once, synchronously and asynchronously; every read returns the payload.
    const Bytes payload = TextPayload(40 * 1000);
    std::vector<Ptr<DataStream>> streams;
    for (const PagedForm& form : kPagedForms) {
        const Bytes bytes = WriteContainer(payload, 1000, form.compress, form.encipher, form.method);
        streams.push_back(OpenOn(bytes, true));
        streams.push_back(OpenOn(bytes, false));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            uint32_t x = 777u + t;
            for (int i = 0; i < 200; ++i) {
                x = x * 1664525u + 1013904223u;
                const Ptr<DataStream>& stream = streams[(x >> 4) % streams.size()];
                const uint64_t offset = (x >> 3) % 2 ? (x >> 9) % 38 * 1000 : (x >> 9) % 37000;
                const uint32_t size = (x >> 2) % 2 ? 1000 * (1 + (x >> 20) % 3) : 1 + (x >> 20) % 1500;
                const Bytes expected(payload.begin() + offset, payload.begin() + offset + size);
                int32_t status = 0;
                const Bytes got = (x >> 1) % 4 == 0 ? AsyncReadRange(stream, offset, size, &status)
                                                    : ReadRange(stream, offset, size);
                if (got != expected || status != 0)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

namespace {

// `requests` read one after the other from `stream`, each checked against the payload (the
// last one may run past the end); the number of requests that came back wrong.
struct Request {
    uint64_t offset;
    uint32_t size;
};
int CountWrongReads(const Ptr<DataStream>& stream, const Bytes& payload, const std::vector<Request>& requests) {
    int wrong = 0;
    for (const Request& request : requests) {
        const uint64_t end = std::min<uint64_t>(request.offset + request.size, payload.size());
        const Bytes expected(payload.begin() + request.offset, payload.begin() + end);
        bool ok = false;
        Bytes got = ReadRange(stream, request.offset, request.size, &ok);
        got.resize(std::min(got.size(), expected.size()));  // past the end: the padding of the last page
        if (!ok || got != expected)
            ++wrong;
    }
    return wrong;
}

// Requests of `size` bytes from `offset` to the end of `total` bytes.
std::vector<Request> Sequential(uint64_t offset, uint32_t size, uint64_t total) {
    std::vector<Request> requests;
    for (; offset < total; offset += size)
        requests.push_back({offset, size});
    return requests;
}

}  // namespace

TEST(ContainerStream, SequentialReadsStayCorrectWhilePagesAreReadAhead) {
    // A reader whose request starts where the last one ended has the next request's pages
    // decoded ahead; the requests here change size, start inside pages, jump back and run
    // past the end, so that the pages read ahead are sometimes the ones wanted, sometimes
    // more or fewer, and sometimes not wanted at all.
    const Bytes payload = TextPayload(60 * 1000 - 345);
    std::vector<Request> mixed = Sequential(0, 3000, 30000);
    for (const Request& request : Sequential(30000, 2500, 42500))  // pages cut at both ends
        mixed.push_back(request);
    mixed.insert(mixed.end(), {{42500, 1000}, {43500, 7000}, {50500, 2000}, {0, 4000}, {4000, 4000}, {8000, 1000}});
    for (const Request& request : Sequential(9000, 6000, payload.size()))  // the last runs past the end
        mixed.push_back(request);
    ForEachPagedStream(payload, [&](const PagedForm&, const Ptr<DataStream>& stream) {
        EXPECT_EQ(CountWrongReads(stream, payload, mixed), 0);
        EXPECT_EQ(CountWrongReads(stream, payload, Sequential(7, 1000, payload.size())), 0);
        // A window reads ahead in its own coordinates.
        Ptr<DataStream> window = stream->GetSubStreamRange(1500, 20000);
        EXPECT_EQ(CountWrongReads(window, Bytes(payload.begin() + 1500, payload.begin() + 21500),
                                  Sequential(0, 2000, 20000)),
                  0);
    });
}

TEST(ContainerStream, ConsecutiveWindowsReadOnThroughPagesDecodedAhead) {
    // A reader going through consecutive windows of one container (as a bundle's members are
    // read) on a file-like source has the pages past each read decoded into the page cache;
    // windows of random sizes, read in random chunks with a jump now and then, each give the
    // plain payload's bytes.
    // A file of this engine has its stored bytes read by the page jobs themselves, side by
    // side; a source of another kind through its read jobs.
    std::mt19937 random(4);
    const Bytes payload = TextPayload(90 * 1000 + 77);
    for (const PagedForm& form : kPagedForms)
    for (int32_t kind : {eDataStreamDevice_File, eDataStreamDevice_Unknown}) {
        SCOPED_TRACE(std::string(form.name) + (kind == eDataStreamDevice_File ? ", file" : ", other source"));
        const Bytes bytes = WriteContainer(payload, 1000, form.compress, form.encipher, form.method);
        Ptr<DataStream> stream = DataStream_Container::Create(Ptr<DataStream>(new ProbeStream(bytes, kind)), 0);
        ASSERT_TRUE(stream);
        int wrong = 0;
        uint64_t start = 0;
        while (start < payload.size()) {
            const uint64_t size = std::min<uint64_t>(1 + random() % 7000, payload.size() - start);
            if (random() % 10 == 0)
                start = random() % (payload.size() - size);  // a window elsewhere
            const Ptr<DataStream> window = stream->GetSubStreamRange(start, size);
            const Bytes expected(payload.begin() + start, payload.begin() + start + size);
            std::vector<Request> chunks = Sequential(0, 1 + random() % 3000, size);
            wrong += CountWrongReads(window, expected, chunks);
            start += size;
        }
        EXPECT_EQ(wrong, 0);
    }

    // Pages of 64 KiB: the pages past a read that went on from another window's are cached, at
    // most eight; a read that goes on inside its own window stops at the window's end.
    CachedContainer container(12);
    DataStreamContainerImpl& state = container.State();
    const Ptr<DataStream> first = container.mpStream->GetSubStreamRange(0, 100);
    const Ptr<DataStream> second = container.mpStream->GetSubStreamRange(100, 70000);
    EXPECT_EQ(ReadRange(first, 0, 100), container.Expected(0, 100));
    EXPECT_EQ(ReadRange(second, 0, 70000), container.Expected(100, 70000));
    CachedContainer inside(6);
    const Ptr<DataStream> window = inside.mpStream->GetSubStreamRange(0, 2 * 0x10000);
    EXPECT_EQ(ReadRange(window, 0, 100), inside.Expected(0, 100));
    EXPECT_EQ(ReadRange(window, 100, 0x10000), inside.Expected(100, 0x10000));
    if (StreamJobs::GetWorkGroupCount() > 1) {
        EXPECT_TRUE(state.IsPageCached(2));
        EXPECT_FALSE(state.IsPageCached(10));
        EXPECT_FALSE(inside.State().IsPageCached(2));  // past the window
    }
    EXPECT_EQ(ReadRange(container.mpStream, 70100, 2 * 0x10000), container.Expected(70100, 2 * 0x10000));
}

TEST(ContainerStream, DamagedPageReadAheadFailsOnlyTheRequestThatTakesIt) {
    const Bytes payload = TextPayload(20 * 1000);
    const PagedForm form = kPagedForms[0];
    const Bytes damaged = DamagePage(WriteContainer(payload, 1000, true, false, 0), form, 9);
    Ptr<DataStream> stream = OpenOn(damaged, true);
    ASSERT_TRUE(stream);
    ConsoleCapture console;
    // Two-page requests: page 9 is decoded ahead during the request for pages 6 and 7 and
    // fails the request for pages 8 and 9 alone.
    for (uint64_t offset = 0; offset < payload.size(); offset += 2000) {
        SCOPED_TRACE(offset);
        bool ok = false;
        const Bytes got = ReadRange(stream, offset, 2000, &ok);
        if (offset == 8000) {
            EXPECT_FALSE(ok);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, Bytes(payload.begin() + offset, payload.begin() + offset + 2000));
    }
    EXPECT_TRUE(console.Contains("does not decompress"));
}

TEST(ContainerStream, AFailedReadNamesTheDamagedPageItsFileAndTheResource) {
    // A member of an archive (a window addressed by its name under the archive's scheme) over a
    // container whose page 1 does not decode: the read's line names that page, the container's
    // file and the member by their recorded names, read synchronously or through the job.
    const bool ownTable = !SymbolTable::Exists() && SymbolTable::Create();
    SymbolTable::RegisterName("test");
    SymbolTable::RegisterName("gull.wav");
    const Bytes payload = TextPayload(3000);
    const Ptr<DataStream> container = Open(DamagePage(WriteContainer(payload, 1000, true, false, 0), kPagedForms[0], 1));
    ASSERT_TRUE(container);
    const ResourceAddress* archive = ResourceAddress::Intern(ResourceAddress(Symbol("test"), ResourceAddress::eScheme_Memory));
    const Ptr<DataStream> member =
        container->GetSubStream(ResourceAddress(ResourceAddress::eScheme_Archive, Symbol("gull.wav"), archive), 500, 2000);
    const char* line = "does not decompress to its 1000 bytes (method 0): page 1 of test, reading gull.wav";
    {
        ConsoleCapture console;
        bool ok = true;
        EXPECT_TRUE(ReadRange(member, 0, 2000, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(console.Contains(line));
    }
    {
        ConsoleCapture console;
        int32_t status = 0;
        AsyncReadRange(member, 0, 2000, &status);
        EXPECT_EQ(status, eDataStreamStatus_Failed);
        EXPECT_TRUE(console.Contains(line));
    }
    { // A read beside the damaged page names nothing.
        ConsoleCapture console;
        bool ok = false;
        EXPECT_EQ(ReadRange(member, 0, 400, &ok), Bytes(payload.begin() + 500, payload.begin() + 900));
        EXPECT_TRUE(ok);
        EXPECT_FALSE(console.Contains("does not decompress"));
    }
    if (ownTable)
        SymbolTable::Destroy();
}

TEST(ContainerStream, StreamsClosedWhilePagesAreReadAhead) {
    // Closing a stream drops its read-ahead with jobs still decoding; the buffers outlive
    // them, and a new stream on the same bytes reads from scratch.
    const Bytes payload = TextPayload(40 * 1000);
    const Bytes bytes = WriteContainer(payload, 1000, true, false, 1);
    for (int round = 0; round < 40; ++round) {
        Ptr<DataStream> stream = OpenOn(bytes, true);
        ASSERT_TRUE(stream);
        const uint32_t size = 1000 * uint32_t(1 + round % 5);
        EXPECT_EQ(CountWrongReads(stream, payload, {{0, size}, {size, size}, {2 * size, size}}), 0);
    }
}

TEST(ContainerStream, ConcurrentSequentialReaders) {
    // Four threads read every form sequentially at once: two through windows of their own,
    // two through one shared stream, whose requests then interleave and rarely find the pages
    // read ahead for them.
    const Bytes payload = TextPayload(30 * 1000);
    for (const PagedForm& form : kPagedForms) {
        SCOPED_TRACE(form.name);
        const Bytes bytes = WriteContainer(payload, 1000, form.compress, form.encipher, form.method);
        Ptr<DataStream> stream = OpenOn(bytes, true);
        ASSERT_TRUE(stream);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                const Ptr<DataStream> reader = t < 2 ? stream->GetSubStreamRange(0, payload.size()) : stream;
                for (int pass = 0; pass < 3; ++pass)
                    wrong += CountWrongReads(reader, payload, Sequential(t * 500, 2000 + 1000 * t, payload.size()));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong, 0);
    }
}

namespace {

// Waits up to two seconds for `done`; whether it came true.
template <typename Condition>
bool WaitFor(const Condition& done) {
    for (int waited = 0; waited < 30000 && !done(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Reads on from a first window into a second; the second read is served from the cached first
// page and needs no read of the source, so it returns as soon as the pages from 1 on are on
// their way to be decoded ahead.
void ReadOnIntoASecondWindow(CachedContainer& container) {
    EXPECT_EQ(ReadRange(container.mpStream->GetSubStreamRange(0, 100), 0, 100), container.Expected(0, 100));
    EXPECT_EQ(ReadRange(container.mpStream->GetSubStreamRange(100, 100), 0, 100), container.Expected(100, 100));
}

}  // namespace

TEST(ContainerStream, ShutdownGivesUpOnAPageJobThatNeverEndsAndLeavesItsBlockValid) {
    // A page decoded ahead whose stored bytes never arrive holds a block of the cache: Destroy
    // stops waiting at its limit and leaves the cache allocated, the job gives its block back
    // there when the read ends at last, and a later Create deletes the cache.
    if (StreamJobs::GetWorkGroupCount() < 2)
        GTEST_SKIP() << "no worker decodes ahead";
    CachedContainer container(4);
    DataStreamContainerImpl& state = container.State();
    // The second read is served from the cached first page and needs no read of its own: the
    // source's one read lane is free for the held read of page 1, decoded ahead.
    EXPECT_EQ(ReadRange(container.mpStream->GetSubStreamRange(0, 100), 0, 100), container.Expected(0, 100));
    container.mpProbe->mbHoldReads = true;
    container.mpProbe->mHoldFrom = state.GetBaseOffset() + state.GetStoredOffset(1);
    EXPECT_EQ(ReadRange(container.mpStream->GetSubStreamRange(100, 100), 0, 100), container.Expected(100, 100));
    const bool held = WaitFor([&] { return container.mpProbe->mHeldReads.load() > 0; });
    if (!held)
        container.mpProbe->mbHoldReads = false;
    ASSERT_TRUE(held);

    ConsoleCapture console;
    const auto start = std::chrono::steady_clock::now();
    DataStreamContainerCache::Destroy(50);
    // Its 50 ms, plus a margin for a loaded machine: the held read never ends by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50) + std::chrono::seconds(10));
    EXPECT_TRUE(console.Contains("left allocated"));
    EXPECT_EQ(DataStreamContainerCache::Get(), nullptr);
    EXPECT_EQ(DataStreamContainerCache::ReclaimAbandoned(), 1);

    container.mpProbe->mbHoldReads = false;
    EXPECT_TRUE(WaitFor([] { return DataStreamContainerCache::ReclaimAbandoned() == 0; }));
    ASSERT_TRUE(DataStreamContainerCache::Create());
    EXPECT_EQ(ReadRange(container.mpStream, 3 * 0x10000, 100), container.Expected(3 * 0x10000, 100));
}

TEST(ContainerStream, CacheDestroyedWhilePagesAreDecodedAhead) {
    // The cache goes while page jobs decoded ahead are starting on the workers (a job that has
    // looked the cache up must not allocate from it after it is deleted), then comes back.
    CachedContainer container(4);
    for (int round = 0; round < 60; ++round) {
        ReadOnIntoASecondWindow(container);
        // From before the jobs start to after they have their blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 5));
        DataStreamContainerCache::Destroy();
        ASSERT_TRUE(DataStreamContainerCache::Create());
    }
    EXPECT_EQ(DataStreamContainerCache::ReclaimAbandoned(), 0);
}

}  // namespace container_stream_test

// A container state's two tables have the arrays' description: the offsets of u64 and the page
// table of pointers (8 bytes an element), each with the arrays' members and operations.
TEST(ContainerStream, TablesAreDescribed) {
    struct Case {
        MetaClassDescription* mpDesc;
        const char* mpName;
    };
    const Case cases[] = {
        {GetTypeDescription<DCArray<uint64_t>>(), "DCArray<unsigned__int64>"},
        {GetTypeDescription<DCArray<ContainerCacheEntry*>>(), "DCArray<ContainerCacheEntry*__ptr64>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        ASSERT_NE(c.mpDesc, nullptr);
        EXPECT_EQ(c.mpDesc->mHash, Symbol(c.mpName));
        std::vector<std::string> members;
        for (const MetaMemberRecord* member = c.mpDesc->mpFirstMember; member; member = member->mpNextMember)
            members.push_back(member->mpName);
        EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
        std::vector<int32_t> ids;
        for (const MetaOperationEntry* op = c.mpDesc->mpFirstOperation; op; op = op->mpNext)
            ids.insert(ids.begin(), op->mId);
        EXPECT_EQ(ids, (std::vector<int32_t>{74, 75, 15, 9, 10, 23, 54}));
    }
    EXPECT_EQ(GetTypeDescription<ContainerCacheEntry*>()->mClassSize, 8u);
}

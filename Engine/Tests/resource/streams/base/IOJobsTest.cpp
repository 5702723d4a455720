/*
 * Chains read, compress, decompress, cipher and copy jobs over probe streams and checks what comes
 * out of each step. A read gives a job handle, the next job takes that handle as its input, and
 * Wait blocks until the job has finished. The checks use the wait code, here 0 for success and 2
 * for failure, and the buffer and mDone in the handle's result. A buffer the read allocated lives
 * as long as its handles, so a test keeps the handle in a variable while it looks at the bytes.
 */
#include <gtest/gtest.h>

#include "resource/ProbeStream.h"
#include "resource/StreamTestEnvironment.h"
#include "core/memory/AsyncHeap.h"
#include "core/jobs/JobScheduler.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/container/Compression.h"
#include "resource/streams/base/IOJobs.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Leaves mpBuffer unset, so the read allocates its own buffer and hands it over in the result.
JobHandle<DataStreamOp> ReadOf(const Ptr<DataStream>& stream, uint64_t size) {
    DataStreamOp op;
    op.mSize = size;
    return stream->AsyncRead(op);
}

int32_t Wait(const JobHandleBase& handle) {
    return JobScheduler::Get()->Wait(handle);
}

}  // namespace

TEST(IOJobs, ReadJobAllocatesFromTheAsynchronousHeap) {
    Ptr<DataStream> stream(new ProbeStream(CountingBytes(4096)));
    const uint64_t before = AsyncHeap::GetUsedBytes();
    {
        // Declared inside the block so that it is released before the final heap check; a handle
        // still alive there would keep the buffer counted.
        const JobHandle<DataStreamOp> read = ReadOf(stream, 4096);
        EXPECT_EQ(Wait(read), 0);
        ASSERT_NE(read.GetResult()->mpBuffer, nullptr);
        EXPECT_TRUE(AsyncHeap::AreaContains(read.GetResult()->mpBuffer));
        // The counting pattern wraps at 256, so the last byte is 4095 % 256 = 255.
        EXPECT_EQ(static_cast<uint8_t*>(read.GetResult()->mpBuffer)[4095], 255);
        EXPECT_GT(AsyncHeap::GetUsedBytes(), before);
    }
    // The buffer went with the last handle.
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), before);
}

TEST(IOJobs, CompressionPassesThroughWhatDoesNotShrink) {
    Ptr<DataStream> noise(new ProbeStream(NoiseBytes(1000)));
    for (uint32_t method : {0u, 1u}) {
        SCOPED_TRACE(method);
        const JobHandle<DataStreamOp> read = ReadOf(noise, 1000);
        CompressRequest request;
        request.mMethod = method;
        request.mInputSize = 1000;
        const JobHandle<DataStreamOp> packed = CompressJob::Submit(read, request, 0);
        EXPECT_EQ(Wait(packed), 0);
        // The result is the read's own buffer and size.
        EXPECT_EQ(packed.GetResult()->mpBuffer, read.GetResult()->mpBuffer);
        EXPECT_EQ(packed.GetResult()->mDone, 1000u);
    }
    { // An empty input passes through too, whatever the method; an unknown method fails.
        uint8_t none = 0;
        DataStreamOp empty;
        // The test lends its own buffer here, so a pass-through can be recognised by the address.
        empty.mpBuffer = &none;
        for (uint32_t method : {0u, 1u}) {
            SCOPED_TRACE(method);
            CompressRequest request;
            request.mMethod = method;
            const JobHandle<DataStreamOp> packed = CompressJob::Submit(noise->AsyncRead(empty), request, 0);
            EXPECT_EQ(Wait(packed), 0);
            EXPECT_EQ(packed.GetResult()->mpBuffer, &none);
            EXPECT_EQ(packed.GetResult()->mDone, 0u);
        }
        // Must exist before the job is submitted, since the message is printed while the job runs.
        ConsoleCapture console;
        CompressRequest unknown;
        unknown.mMethod = 7;
        unknown.mInputSize = 1000;
        EXPECT_EQ(Wait(CompressJob::Submit(ReadOf(noise, 1000), unknown, 0)), 2);
        EXPECT_TRUE(console.Contains("Unknown compression method 7"));
    }
    // Text shrinks and decompresses back; equal sizes are copied instead of decoded.
    Ptr<DataStream> text(new ProbeStream(std::vector<uint8_t>(4096, 'a')));
    const JobHandle<DataStreamOp> packed = CompressJob::Submit(ReadOf(text, 4096), CompressRequest{0, nullptr, nullptr, 4096, 1, 0}, 0);
    EXPECT_EQ(Wait(packed), 0);
    EXPECT_LT(packed.GetResult()->mDone, 100u);
    DecompressRequest decode;
    // The packed length is known once the compress job has finished, so the Wait above has to come
    // first.
    decode.mStoredSize = packed.GetResult()->mDone;
    decode.mPlainSize = 4096;
    const JobHandle<DataStreamOp> plain = DecompressJob::Submit(packed, decode, 0);
    EXPECT_EQ(Wait(plain), 0);
    EXPECT_EQ(plain.GetResult()->mDone, 4096u);
    EXPECT_EQ(static_cast<uint8_t*>(plain.GetResult()->mpBuffer)[4095], 'a');
    // This input was never compressed: stored and plain size are both 4096, which selects the
    // copy.
    decode.mStoredSize = 4096;
    const JobHandle<DataStreamOp> copied = DecompressJob::Submit(ReadOf(text, 4096), decode, 0);
    EXPECT_EQ(Wait(copied), 0);
    EXPECT_EQ(copied.GetResult()->mDone, 4096u);
    { // A page that does not decompress to its size.
        ConsoleCapture console;
        // The same packed bytes are decoded a second time, so the first decode must have left its
        // input intact. They still expand to 4096 bytes, which does not match the 4000 asked for.
        decode.mStoredSize = packed.GetResult()->mDone;
        decode.mPlainSize = 4000;
        EXPECT_EQ(Wait(DecompressJob::Submit(packed, decode, 0)), 2);
        EXPECT_TRUE(console.Contains("does not decompress to its 4000 bytes"));
    }
}

TEST(IOJobs, CipherJobsWorkOnWholeBlocks) {
    const std::vector<uint8_t> bytes = CountingBytes(13);
    Ptr<DataStream> stream(new ProbeStream(bytes));
    const JobHandle<DataStreamOp> read = ReadOf(stream, 13);
    // 13 bytes are one block of 8 and a rest of 5, and the rest comes through unchanged.
    const JobHandle<DataStreamOp> deciphered = DecryptJob::Submit(read, 1, 0.0f, 0);
    EXPECT_EQ(Wait(deciphered), 0);
    const uint8_t* out = static_cast<const uint8_t*>(deciphered.GetResult()->mpBuffer);
    std::vector<uint8_t> expected = bytes;
    BlowfishCipher::GetDefault()->Decrypt(expected.data(), 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 13), expected);
    EXPECT_EQ(std::vector<uint8_t>(out + 8, out + 13), std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
    // Works in place: out still points into the deciphered buffer, and the last check finds the
    // original bytes there.
    const JobHandle<DataStreamOp> back = EncryptJob::Submit(deciphered, 1, 0.0f, 0);
    EXPECT_EQ(Wait(back), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 13), bytes);
}

TEST(IOJobs, FailuresTravelDownTheChain) {
    Ptr<DataStream> stream;
    // The raw pointer serves to set flags and read counters; the Ptr filled in by Make owns the
    // stream and has to outlive it.
    ProbeStream* probe = ProbeStream::Make(CountingBytes(100), stream);
    probe->mbFailReads = true;
    const JobHandle<DataStreamOp> read = ReadOf(stream, 100);
    EXPECT_EQ(Wait(read), 2);
    // The read has already failed by now, so a job must also pick up the failure of an input that
    // finished before it was submitted.
    const JobHandle<DataStreamOp> packed = CompressJob::Submit(read, CompressRequest{0, nullptr, nullptr, 100, 1, 0}, 0);
    EXPECT_EQ(Wait(packed), 2);
    EXPECT_EQ(Wait(EncryptJob::Submit(packed, 1, 0.0f, 0)), 2);
    Ptr<DataStream> targetStream;
    ProbeStream* target = ProbeStream::Make({}, targetStream);
    DataStreamOp write;
    write.mSize = 100;
    EXPECT_EQ(Wait(WriteCopyJob::Submit(read, targetStream, write, 0)), 2);
    // The copy job gives up before it touches its target, so a failed read leaves no partial write
    // behind.
    EXPECT_EQ(target->mWrites, 0);
}

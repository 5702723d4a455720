#pragma once
// A test stream over a byte vector that records how it is used: how many primitive transfers
// ran, on which thread, with which sizes; it can be told to fail or to accept fewer bytes.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "resource/streams/base/DataStream.h"

class ProbeStream final : public DataStream {
public:
    explicit ProbeStream(std::vector<uint8_t> bytes, int32_t deviceKind = eDataStreamDevice_File)
        : DataStream(ResourceAddress(Symbol("probe"), ResourceAddress::eScheme_Memory)),
          mBytes(std::move(bytes)),
          mDeviceKind(deviceKind) {}

    bool ExecuteRead(DataStreamOp& op) override {
        Record(op);
        ++mReads;
        op.mDone = 0;
        if (mbFailReads)
            return false;
        if (op.mOffset >= mHoldFrom.load()) {
            ++mHeldReads;
            while (mbHoldReads.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (op.mOffset < mBytes.size()) {
            op.mDone = uint32_t(std::min<uint64_t>(op.GetCount(), mBytes.size() - op.mOffset));
            std::memcpy(op.mpBuffer, mBytes.data() + op.mOffset, op.mDone);
        }
        return true;
    }
    bool ExecuteWrite(DataStreamOp& op) override {
        Record(op);
        ++mWrites;
        op.mDone = 0;
        if (mbFailWrites)
            return false;
        const uint32_t count = mWriteLimit >= 0 ? std::min<uint32_t>(op.GetCount(), uint32_t(mWriteLimit))
                                                : op.GetCount();
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBytes.size() < op.mOffset + count)
            mBytes.resize(op.mOffset + count);
        std::memcpy(mBytes.data() + op.mOffset, op.mpBuffer, count);
        op.mDone = count;
        return true;
    }
    void GetInfo(DataStreamInfo& info, int32_t) override {
        std::lock_guard<std::mutex> lock(mMutex);
        info.mSize = mBytes.size();
        info.mDeviceKind = mDeviceKind;
    }

    std::vector<uint8_t> Bytes() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mBytes;
    }
    std::vector<uint64_t> Sizes() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSizes;
    }

    std::atomic<int> mReads{0};
    std::atomic<int> mWrites{0};
    std::atomic<bool> mbFailReads{false};
    std::atomic<bool> mbFailWrites{false};
    std::atomic<int64_t> mWriteLimit{-1};  // accept at most this many bytes per write
    std::atomic<bool> mbRanOnCaller{false};
    // Reads from mHoldFrom on wait while mbHoldReads is set: a transfer that does not end.
    std::atomic<uint64_t> mHoldFrom{~0ull};
    std::atomic<bool> mbHoldReads{false};
    std::atomic<int> mHeldReads{0};  // reads that came to the hold
    std::thread::id mCaller = std::this_thread::get_id();

    // A new probe held by `holder`. Tests have the memory: a failed allocation ends the run.
    static ProbeStream* Make(std::vector<uint8_t> bytes, Ptr<DataStream>& holder) {
        ProbeStream* probe = new ProbeStream(std::move(bytes));
        if (!probe)
            std::abort();
        holder = Ptr<DataStream>(probe);
        return probe;
    }

private:
    void Record(const DataStreamOp& op) {
        if (std::this_thread::get_id() == mCaller)
            mbRanOnCaller = true;
        std::lock_guard<std::mutex> lock(mMutex);
        mSizes.push_back(op.mSize);
    }

    std::mutex mMutex;
    std::vector<uint8_t> mBytes;
    std::vector<uint64_t> mSizes;
    int32_t mDeviceKind;
};

// The sound message queues: record layout, the fit at capacity, flush and take, the side lane,
// dispatch with unknown ids, posting with a retry, and synchronous requests across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "os/sync/SyncEvent.h"
#include "sound/queues/MessageBuffer.h"
#include "sound/queues/MessageQueue.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using SoundSystemInternal::MessageBuffer;
using SoundSystemInternal::MessageHandlerMap;
using SoundSystemInternal::MessageQueue;
using SoundSystemInternal::ReplySlot;
using SoundSystemInternal::SoundMessages;

TEST(SoundMessageBuffer, RecordsAreIdLengthAndPayloadPacked) {
    MessageBuffer buffer(64);
    const uint32_t channel = 0x01020304;
    ASSERT_TRUE(buffer.Append(Symbol("StopChannel"), &channel, sizeof(channel)));
    ASSERT_TRUE(buffer.AppendEmpty(Symbol("Heartbeat")));
    // A header takes 16 bytes, so the first record ends at 16 + 4 = 20 and the empty one at 36.
    // Nothing pads between them: the second header begins at offset 20, which is no multiple of 8.
    ASSERT_EQ(buffer.GetUsed(), 16u + 4u + 16u);
    // Bytes as laid down by hand: id, length, payload, then the next record at once.
    std::vector<uint8_t> expected(36, 0);
    const uint64_t stop = Symbol("StopChannel").GetCRC();
    const uint64_t heartbeat = Symbol("Heartbeat").GetCRC();
    // The CRC is expected lowest byte first, built with shifts so that the expected bytes don't
    // depend on the host's own byte order.
    for (int i = 0; i < 8; ++i) {
        expected[i] = static_cast<uint8_t>(stop >> (8 * i));
        expected[20 + i] = static_cast<uint8_t>(heartbeat >> (8 * i));
    }
    // The length begins at offset 8. Its other bytes, up to the payload at 16, keep the zeros the
    // vector was filled with.
    expected[8] = 4;
    expected[16] = 0x04;
    expected[17] = 0x03;
    expected[18] = 0x02;
    expected[19] = 0x01;
    EXPECT_EQ(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + 36), expected);

    Symbol id;
    const uint8_t* cursor = nullptr;
    // A null cursor starts the walk at the first record. The cursor that one call leaves is passed
    // unchanged to the next, which uses it to find the following record.
    ASSERT_TRUE(buffer.Next(&id, &cursor));
    EXPECT_EQ(id, Symbol("StopChannel"));
    EXPECT_EQ(cursor, buffer.GetData() + 16);
    ASSERT_TRUE(buffer.Next(&id, &cursor));
    EXPECT_EQ(id, Symbol("Heartbeat"));
    // A record without payload: the cursor points just past its header.
    EXPECT_EQ(cursor, buffer.GetData() + 36);
    EXPECT_FALSE(buffer.Next(&id, &cursor));
}

TEST(SoundMessageBuffer, PayloadOfExactlyTheRoomLeftFits) {
    MessageBuffer buffer(128);
    const std::vector<uint8_t> first(20, 7);
    ASSERT_TRUE(buffer.Append(Symbol("A"), first.data(), first.size()));
    // The new record's own header has to come out of the room as well. With a capacity of 128 and
    // 20 + 16 = 36 bytes used, 128 - 36 - 16 = 76 bytes of payload are left.
    const uint64_t room = buffer.GetCapacity() - buffer.GetUsed() - 16;
    std::vector<uint8_t> payload(room + 1, 9);
    // One byte too many is refused as a whole: the used size stays at 36, with no half-written
    // header, so the append that follows still finds its full room.
    EXPECT_FALSE(buffer.Append(Symbol("B"), payload.data(), room + 1));
    EXPECT_EQ(buffer.GetUsed(), 36u);
    EXPECT_TRUE(buffer.Append(Symbol("B"), payload.data(), room));
    EXPECT_EQ(buffer.GetUsed(), buffer.GetCapacity());
}

TEST(SoundMessageQueue, FlushHandsOverWholeBatchesOnly) {
    // One thread plays both sides here. Flush moves the write buffer's records to the published
    // batch and Take hands that batch to the consumer; a new batch can be published once the
    // previous one has been taken.
    MessageQueue queue(256, false);
    // An empty flush publishes nothing.
    EXPECT_TRUE(queue.Flush());
    EXPECT_TRUE(queue.IsIdle());
    ASSERT_TRUE(queue.WriteBuffer()->AppendEmpty(Symbol("One")));
    EXPECT_TRUE(queue.Flush());
    EXPECT_FALSE(queue.IsIdle());
    // While the batch is published, a flush fails and keeps its records.
    ASSERT_TRUE(queue.WriteBuffer()->AppendEmpty(Symbol("Two")));
    EXPECT_FALSE(queue.Flush());
    MessageBuffer* taken = queue.Take();
    ASSERT_NE(taken, nullptr);
    Symbol id;
    const uint8_t* cursor = nullptr;
    ASSERT_TRUE(taken->Next(&id, &cursor));
    EXPECT_EQ(id, Symbol("One"));
    EXPECT_FALSE(taken->Next(&id, &cursor));
    // "Two" is still in the write buffer after the failed flush, and the published batch has
    // already been taken, so there is nothing to hand over. The next flush succeeds because that
    // place is now empty.
    EXPECT_EQ(queue.Take(), nullptr);
    EXPECT_TRUE(queue.Flush());
    taken = queue.Take();
    ASSERT_NE(taken, nullptr);
    // The cursor still points into the first batch. It must go back to null before another buffer
    // is walked.
    cursor = nullptr;
    ASSERT_TRUE(taken->Next(&id, &cursor));
    EXPECT_EQ(id, Symbol("Two"));
}

TEST(SoundMessageQueue, SideBatchGoesOutWithTheFlushAfterTheOneThatMovedIt) {
    // This is the one queue here built with true, and the one that is posted to through
    // PostFromOtherThread.
    MessageQueue queue(256, true);
    std::thread worker([&queue] { EXPECT_TRUE(queue.PostFromOtherThread(Symbol("Preload"), "abcd", 4)); });
    // Joining first makes sure the side record is in place before the flush. Otherwise the order
    // of the batches would depend on how the threads were scheduled.
    worker.join();
    ASSERT_TRUE(queue.WriteBuffer()->AppendEmpty(Symbol("Main")));
    ASSERT_TRUE(queue.Flush());  // publishes "Main", moves the side batch into the write buffer
    MessageBuffer* first = queue.Take();
    Symbol id;
    const uint8_t* cursor = nullptr;
    ASSERT_TRUE(first->Next(&id, &cursor));
    EXPECT_EQ(id, Symbol("Main"));
    EXPECT_FALSE(first->Next(&id, &cursor));
    // The test has written nothing since the first flush, yet this one has a batch to publish: the
    // side records that the first flush left in the write buffer.
    ASSERT_TRUE(queue.Flush());
    MessageBuffer* second = queue.Take();
    ASSERT_NE(second, nullptr);
    cursor = nullptr;
    ASSERT_TRUE(second->Next(&id, &cursor));
    EXPECT_EQ(id, Symbol("Preload"));
    EXPECT_EQ(std::memcmp(cursor, "abcd", 4), 0);
}

struct DispatchLog {
    std::vector<uint32_t> mValues;
    // The owner arrives as the untyped pointer set in the handler map, so it must really be a
    // DispatchLog. The value is copied out with memcpy because records are packed and a payload
    // may lie at an unaligned address.
    static void Handler(void* owner, const uint8_t* payload) {
        uint32_t value = 0;
        std::memcpy(&value, payload, sizeof(value));
        static_cast<DispatchLog*>(owner)->mValues.push_back(value);
    }
};

TEST(SoundMessageQueue, UnknownIdsAreSkippedAndReported) {
    DispatchLog log;
    MessageHandlerMap handlers;
    handlers.mpOwner = &log;
    handlers.Add(Symbol("Known"), &DispatchLog::Handler);
    MessageQueue queue(256, false);
    const uint32_t values[] = {1, 2, 3};
    queue.Post(Symbol("Known"), &values[0], 4);
    queue.Post(Symbol("Stranger"), &values[1], 4);
    queue.Post(Symbol("Known"), &values[2], 4);
    ASSERT_TRUE(queue.Flush());
    // The capture has to exist before Dispatch runs, as the report is printed during that call.
    ConsoleCapture console;
    // The result counts handled records, two of the three. The stranger doesn't end the walk: the
    // value 3 behind it still reaches the log.
    EXPECT_EQ(queue.Dispatch(handlers), 2u);
    EXPECT_EQ(log.mValues, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(queue.GetUnknownCount(), 1u);
    EXPECT_TRUE(console.Contains("no handler"));
}

TEST(SoundMessageQueue, PostFlushesAndRetriesThenCountsWhatCannotFit) {
    // A record of 40 bytes takes 16 + 40 = 56, so a buffer of 64 holds one of them and has 8 bytes
    // left.
    MessageQueue queue(64, false);
    const std::vector<uint8_t> payload(40, 1);
    ASSERT_TRUE(queue.Post(Symbol("Big"), payload.data(), payload.size()));
    // The second does not fit: the queue flushes the first batch and retries.
    EXPECT_TRUE(queue.Post(Symbol("Big"), payload.data(), payload.size()));
    EXPECT_FALSE(queue.IsIdle());
    // A third cannot go while the consumer has not taken the first batch: counted and reported.
    ConsoleCapture console;
    // The first record is still published and the second fills the write buffer. The flush inside
    // Post therefore fails, the retry has no room, and the record is dropped.
    EXPECT_FALSE(queue.Post(Symbol("Big"), payload.data(), payload.size()));
    EXPECT_EQ(queue.GetLostCount(), 1u);
    EXPECT_TRUE(console.Contains("lost"));
}

TEST(SoundMessageQueue, RequestReturnsOnlyOnceTheAnswerIsWritten) {
    MessageQueue queue(1024, false);
    SyncEvent wake(EventReset::Manual);
    MessageHandlerMap handlers;
    handlers.Add(Symbol("SoundLength"), [](void*, const uint8_t* payload) {
        uint32_t argument = 0;
        // The argument lies one pointer's size into the payload. What comes before it belongs to
        // the reply slot, which is why Answer is given the start of the payload and not the
        // argument.
        std::memcpy(&argument, payload + sizeof(void*), sizeof(argument));
        ReplySlot::Answer<uint32_t>(payload, argument * 2);
    });
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        while (!stop.load()) {
            // The event is reset before the dispatch on purpose. A request that signals during the
            // dispatch leaves the event set for the next round, while a reset after the dispatch
            // could wipe out that signal. The timeout also lets the loop notice the stop flag, for
            // which nobody signals the event.
            if (wake.WaitFor(20))
                wake.Reset();
            queue.Dispatch(handlers);
        }
    });
    for (uint32_t i = 1; i <= 20; ++i) {
        uint32_t answer = 0;
        // The answer is a local of this pass, so the request may not return before the consumer
        // has written it. For i = 7 the handler stores 14.
        ASSERT_TRUE(ReplySlot::Request(queue, wake, Symbol("SoundLength"), &i, sizeof(i), &answer, sizeof(answer)));
        EXPECT_EQ(answer, i * 2);
    }
    stop.store(true);
    consumer.join();
}

TEST(SoundMessageQueue, RequestWithNoConsumerRunsOutOfTimeAndSaysSo) {
    MessageQueue queue(1024, false);
    SyncEvent wake(EventReset::Manual);
    ConsoleCapture console;
    uint8_t answer = 0;
    // Nobody dispatches, so the request gives up after its limit of 0.05. Its record stays in the
    // queue and still refers to the reply slot, so the slot has to outlive the failed call.
    EXPECT_FALSE(ReplySlot::Request(queue, wake, Symbol("Synchronize"), nullptr, 0, &answer, 1, 0.05));
    EXPECT_TRUE(console.Contains("did not"));
    // The late answer still finds its slot.
    MessageHandlerMap handlers;
    handlers.Add(Symbol("Synchronize"), [](void*, const uint8_t* payload) { ReplySlot::Answer<uint8_t>(payload, 1); });
    queue.Dispatch(handlers);
    // One timed-out request leaves one slot behind. It is given back here, after the dispatch that
    // wrote the late answer into it.
    EXPECT_EQ(ReplySlot::FreeAbandoned(&queue), 1u);
}

TEST(SoundMessages, VocabularyHasItsNamesQueuesAndSizes) {
    ASSERT_EQ(SoundMessages::kCount, 44);
    // The sizes are those of the payload alone. Heartbeat has 0 and still takes a 16-byte header
    // in a buffer; LoadEventBank has 24, three symbols of 8 bytes.
    const struct {
        const char* mpName;
        uint32_t mQueues;
        uint32_t mSize;
    } rows[] = {
        {"PlaySoundData", SoundSystemInternal::eSoundQueue_A, 152},
        {"PlaySoundEventData", SoundSystemInternal::eSoundQueue_A, 184},
        {"ChangeChannel3dPostion", SoundSystemInternal::eSoundQueue_A, 16},
        {"UpdateListener", SoundSystemInternal::eSoundQueue_A, 48},
        {"ChangeReverb", SoundSystemInternal::eSoundQueue_A, 56},
        {"LoadEventBank", SoundSystemInternal::eSoundQueue_A | SoundSystemInternal::eSoundQueue_B, 24},
        {"Heartbeat", SoundSystemInternal::eSoundQueue_A, 0},
        {"SoundLength", SoundSystemInternal::eSoundQueue_B, 32},
        {"Synchronize", SoundSystemInternal::eSoundQueue_B, 16},
        {"InitComplete", SoundSystemInternal::eSoundQueue_M, 3},
        {"CreateBus", SoundSystemInternal::eSoundQueue_M, 56},
        {"EventBankLoadFailed", SoundSystemInternal::eSoundQueue_M, 16},
    };
    for (const auto& row : rows) {
        const SoundSystemInternal::SoundMessageInfo* info = SoundMessages::Find(Symbol(row.mpName));
        ASSERT_NE(info, nullptr) << row.mpName;
        EXPECT_EQ(info->mQueues, row.mQueues) << row.mpName;
        EXPECT_EQ(info->mPayloadSize, row.mSize) << row.mpName;
    }
    int a = 0, b = 0, m = 0;
    for (int i = 0; i < SoundMessages::kCount; ++i) {
        const uint32_t queues = SoundMessages::GetTable()[i].mQueues;
        a += (queues & SoundSystemInternal::eSoundQueue_A) ? 1 : 0;
        b += (queues & SoundSystemInternal::eSoundQueue_B) ? 1 : 0;
        m += (queues & SoundSystemInternal::eSoundQueue_M) ? 1 : 0;
    }
    // The three counts add up to 50 for 44 messages because mQueues is a bit mask: LoadEventBank,
    // for example, counts under both A and B.
    EXPECT_EQ(a, 28);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(SoundMessages::Find(Symbol("NoSuchMessage")), nullptr);
}

}  // namespace

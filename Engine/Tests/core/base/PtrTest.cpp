/*
 * Checks the counted pointer against types that differ in what their PtrModifyRefCount hook does:
 * delete at zero, only count, or not exist at all. The pointer calls the hook as it takes and
 * drops a reference, and the hook decides about the object's lifetime. Deletions are counted in an
 * atomic owned by the test, which can still be read after the object is gone. The last test
 * repeats copies, moves and resets on several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/Ptr.h"

namespace {

// Atomic count; the last release deletes the object and records it.
class Stream {
public:
    explicit Stream(std::atomic<int>* deletions) : mpDeletions(deletions) {}
    virtual ~Stream() { mpDeletions->fetch_add(1); }
    int32_t GetRefCount() const { return mRefCount.Get(); }

    // A friend defined in the class is found through its argument's type, so no declaration is
    // needed elsewhere. Only a release that brings the count to zero deletes the object.
    friend void PtrModifyRefCount(Stream* stream, int delta) {
        if (stream->mRefCount.Modify(delta) == 0 && delta < 0)
            delete stream;
    }

private:
    AtomicRefCount mRefCount;
    std::atomic<int>* mpDeletions;
};

// Has no hook of its own: a FileStream pointer converts to Stream and uses that one. The virtual
// destructor makes the delete through the base valid.
class FileStream : public Stream {
public:
    using Stream::Stream;
};

// Atomic count; the owner deletes the object elsewhere.
class Location {
public:
    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(Location* location, int delta) { location->mRefCount.Modify(delta); }

private:
    AtomicRefCount mRefCount;
};

// No count: the reference only shares the object.
struct Scene {
    int mValue = 3;
};

// Records what the hook saw: the Ptr being released must already be empty.
struct Watched;
// The pointer the hook looks into during a release; null turns the check off.
Ptr<Watched>* gpWatchedHolder = nullptr;
bool gHolderWasEmptyOnRelease = false;
struct Watched {
    int mCount = 0;
    friend void PtrModifyRefCount(Watched* watched, int delta) {
        watched->mCount += delta;
        if (delta < 0 && gpWatchedHolder != nullptr)
            gHolderWasEmptyOnRelease = gpWatchedHolder->Get() == nullptr;
    }
};

}  // namespace

TEST(Ptr, CountsThroughTheTypesHook) {
    std::atomic<int> deletions{0};
    Stream* stream = new Stream(&deletions);
    {
        Ptr<Stream> a(stream);
        EXPECT_EQ(stream->GetRefCount(), 1);
        Ptr<Stream> b(a);
        EXPECT_EQ(stream->GetRefCount(), 2);
        Ptr<Stream> c;
        c = b;
        EXPECT_EQ(stream->GetRefCount(), 3);
        // A move hands over the reference: the count stays 3 and the source is empty. Resetting b
        // leaves 2, held by a and moved, and the end of the block drops both, giving one deletion.
        Ptr<Stream> moved(std::move(c));
        EXPECT_EQ(stream->GetRefCount(), 3);
        EXPECT_EQ(c.Get(), nullptr);
        b.Reset();
        EXPECT_EQ(stream->GetRefCount(), 2);
        EXPECT_EQ(deletions.load(), 0);
    }
    EXPECT_EQ(deletions.load(), 1);
}

TEST(Ptr, DerivedTypesUseTheBaseHook) {
    std::atomic<int> deletions{0};
    {
        Ptr<FileStream> file(new FileStream(&deletions));
        Ptr<Stream> base(file);
        EXPECT_EQ(file->GetRefCount(), 2);
    }
    EXPECT_EQ(deletions.load(), 1);
}

TEST(Ptr, CountWithoutDeletionLeavesTheObject) {
    Location location;
    {
        Ptr<Location> a(&location);
        Ptr<Location> b = a;
        EXPECT_EQ(location.GetRefCount(), 2);
    }
    EXPECT_EQ(location.GetRefCount(), 0);
}

TEST(Ptr, TypesWithoutAHookAreOnlyShared) {
    Scene scene;
    Ptr<Scene> a(&scene);
    Ptr<Scene> b = a;
    EXPECT_EQ(b->mValue, 3);
    EXPECT_TRUE(a == b);
    b = nullptr;
    EXPECT_FALSE(b);
}

TEST(Ptr, SelfAssignmentKeepsTheCount) {
    std::atomic<int> deletions{0};
    Ptr<Stream> a(new Stream(&deletions));
    Ptr<Stream>& alias = a;
    a = alias;
    EXPECT_EQ(a->GetRefCount(), 1);
    // Assigns the raw pointer it already holds. Releasing first would take the count from 1 to 0
    // and delete the stream before it could be counted again.
    a = a.Get();
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(deletions.load(), 0);
}

TEST(Ptr, ReleaseClearsThePtrBeforeTheHookRuns) {
    Watched watched;
    Ptr<Watched> holder(&watched);
    gpWatchedHolder = &holder;
    gHolderWasEmptyOnRelease = false;
    holder.Reset();
    EXPECT_TRUE(gHolderWasEmptyOnRelease);
    EXPECT_EQ(watched.mCount, 0);

    // Assignment counts the new object before it releases the old one.
    Watched other;
    holder = &watched;
    // Set to true beforehand, so that false afterwards proves the hook ran and saw a holder that
    // was not empty.
    gHolderWasEmptyOnRelease = true;
    holder = &other;
    EXPECT_FALSE(gHolderWasEmptyOnRelease);  // the holder already pointed at the new object
    EXPECT_EQ(holder.Get(), &other);
    EXPECT_EQ(watched.mCount, 0);
    EXPECT_EQ(other.mCount, 1);
    holder.Reset();  // while `other`, declared after it, still lives
    gpWatchedHolder = nullptr;
}

TEST(Ptr, AtomicCountsStayExactUnderSeveralThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> deletions{0};
    Ptr<Stream> shared(new Stream(&deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared] {
            Ptr<Stream> local;
            // Each round adds two references, copy and local, and the move adds none. The reset
            // and the end of moved drop them again, so a round nets zero.
            for (int i = 0; i < kRounds; ++i) {
                Ptr<Stream> copy(shared);
                local = copy;
                Ptr<Stream> moved(std::move(copy));
                local.Reset();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Only shared is left once the threads have joined. It held its reference throughout, so the
    // count could not reach zero early.
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(deletions.load(), 0);
    shared.Reset();
    EXPECT_EQ(deletions.load(), 1);
}

/*
 * Records the effects a scene draws with into a binary pack and later replays such a pack as
 * preload requests to the effect cache. While a recording is active, RecordEffectUse collects
 * distinct uses with the time each was first needed, and Write serializes the whole list to the
 * open stream whenever something changed. Replay parses a pack, turns its relative times into
 * deadlines and can make the current frame wait for the earliest ones. The scene and address
 * methods only find or create the stream and then hand over to BeginRecordingTo or ReplayStream.
 * Serialize and Parse must agree word for word, so a change to one record needs the same change on
 * both sides.
 */
#include "render/effects/K3EffectPreloadPack.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/console/ConsoleBase.h"
#include "core/jobs/JobHandle.h"
#include "core/text/String.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderThread.h"
#include "render/core/RenderFrame.h"
#include "render/state/K3RenderStateBlock.h"
#include "resource/locations/ResourceAddress.h"
#include "scene/world/Scene.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/base/DataStream.h"

namespace k3effectpreloadpack {

K3EffectPreloadPack* gpEffectPreloadPack = nullptr;

constexpr const char* kExtension = "k3fxpreloadpack";

// The engine's running time: the deadlines of the cache's creation jobs count on it.
float EngineSeconds() { return FrameTimer::Get().GetGameTime(); }

// The whole stream, read in blocks until a short read.
std::vector<uint8_t> ReadAll(const Ptr<DataStream>& stream) {
    // A stream of 150,000 bytes comes in as 65,536, 65,536 and 18,928, and the short third read
    // ends the loop. One that is an exact multiple of the block size takes a further read that
    // returns nothing. The target pointer is worked out again in each round because resize may
    // move the buffer. A failed read returns what came before it and leaves Parse to judge those
    // bytes.
    std::vector<uint8_t> bytes;
    constexpr size_t kBlock = 64 * 1024;
    for (;;) {
        const size_t at = bytes.size();
        bytes.resize(at + kBlock);
        DataStreamOp op;
        op.mpBuffer = bytes.data() + at;
        op.mSize = kBlock;
        op.mOffset = at;
        const bool ok = stream->Read(op);
        bytes.resize(at + (ok ? op.mDone : 0));
        if (!ok || op.mDone < kBlock) return bytes;
    }
}

// The console names the pack by the name it was asked for by: the stream's concrete address
// names its folder by a Symbol whose text is not kept, so it would print as a bare number.
bool ReplayStream(const Ptr<DataStream>& stream, const char* name, float offset, int32_t priority, float window) {
    if (!stream) return false;
    const std::vector<uint8_t> bytes = ReadAll(stream);
    return K3EffectPreloadPack::Replay(bytes.data(), bytes.size(), name, offset, priority, window, EngineSeconds(),
                                       RenderThread::GetCurrentFrame());
}

// Shifting fixes the byte order whatever the host's is: 0x11223344 is stored as 44 33 22 11.
void Put(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The bit pattern is stored, so a time reads back exactly: 1.0f is 0x3F800000, stored as 00 00 80
// 3F.
void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put(out, bits);
}

// The counts are clamped to the limits ReadLayout enforces, so a layout written here is not
// refused for its counts. The record's length varies: 4 words, one for each buffer and 6 for each
// attribute, so 2 buffers and 3 attributes take 4 + 2 + 18 = 24 words, or 96 bytes.
void PutLayout(std::vector<uint8_t>& out, const K3EffectCacheLayoutDesc& layout) {
    const uint32_t attributes = std::min(layout.mAttributeCount, K3EffectPreloadPack::kMaxAttributes);
    const uint32_t buffers = std::min(layout.mBufferCount, K3EffectPreloadPack::kMaxBuffers);
    Put(out, layout.mIndexValue);
    Put(out, attributes);
    Put(out, buffers);
    Put(out, layout.mVertexStateValue);
    for (uint32_t b = 0; b < buffers; ++b) Put(out, layout.mStrides[b]);
    for (uint32_t a = 0; a < attributes; ++a) {
        const GFXPlatformAttributeParams& p = layout.mAttributes[a];
        Put(out, uint32_t(p.mAttribute));
        Put(out, uint32_t(p.mFormat));
        Put(out, uint32_t(p.mExtraFlag));
        Put(out, p.mAttributeIndex);
        Put(out, p.mBufferIndex);
        Put(out, p.mBufferOffset);
    }
}

// Reads little-endian words within the pack's bytes.
struct Reader {
    const uint8_t* mpData;
    size_t mSize;
    size_t mAt = 0;

    // Cannot wrap below zero: mAt moves by 4 only after 4 bytes were found to be left.
    size_t Left() const { return mSize - mAt; }
    // On false neither the position nor *pOut has changed. The bytes 01 02 00 00 read as 0x201, or
    // 513.
    bool Word(uint32_t* pOut) {
        if (Left() < 4) return false;
        *pOut = uint32_t(mpData[mAt]) | uint32_t(mpData[mAt + 1]) << 8 | uint32_t(mpData[mAt + 2]) << 16 |
                uint32_t(mpData[mAt + 3]) << 24;
        mAt += 4;
        return true;
    }
};

// Returns false so that a parser can report the reason and fail in one statement.
bool Refuse(const char* name, const char* why) {
    ConsolePrintf("Effect preload pack '%s' refused: %s\n", name != nullptr ? name : "", why);
    return false;
}

bool ReadLayout(Reader& in, const char* name, K3EffectCacheLayoutDesc* pOut) {
    uint32_t attributes = 0, buffers = 0;
    if (!in.Word(&pOut->mIndexValue) || !in.Word(&attributes) || !in.Word(&buffers) ||
        !in.Word(&pOut->mVertexStateValue))
        return Refuse(name, "a layout record is cut short");
    // Both counts come from the pack and drive the loops that fill the layout's stride and
    // attribute arrays, so they have to be checked before anything is stored through them.
    if (attributes > K3EffectPreloadPack::kMaxAttributes) return Refuse(name, "a layout has more than 32 attributes");
    if (buffers > K3EffectPreloadPack::kMaxBuffers) return Refuse(name, "a layout has more than 16 buffers");
    pOut->mAttributeCount = attributes;
    pOut->mBufferCount = buffers;
    for (uint32_t b = 0; b < buffers; ++b)
        if (!in.Word(&pOut->mStrides[b])) return Refuse(name, "a layout record is cut short");
    for (uint32_t a = 0; a < attributes; ++a) {
        uint32_t w[6];
        for (uint32_t& word : w)
            if (!in.Word(&word)) return Refuse(name, "a layout record is cut short");
        GFXPlatformAttributeParams& p = pOut->mAttributes[a];
        p.mAttribute = int32_t(w[0]);
        p.mFormat = int32_t(w[1]);
        p.mExtraFlag = int32_t(w[2]);
        p.mAttributeIndex = w[3];
        p.mBufferIndex = w[4];
        p.mBufferOffset = w[5];
    }
    return true;
}

bool ReadEntry(Reader& in, const char* name, const std::vector<K3EffectCacheLayoutDesc>& layouts,
               K3EffectPreloadEntry* pOut) {
    uint32_t w[10];
    for (uint32_t& word : w)
        if (!in.Word(&word)) return Refuse(name, "an entry record is cut short");
    // The comparison is unsigned, so a negative type, which is stored as a large word, is refused
    // as well.
    if (w[0] >= uint32_t(kK3EffectTypeCount)) return Refuse(name, "an entry names an effect type of 129 or more");
    const auto layout = int32_t(w[8]);
    // The word 0xFFFFFFFF reads as -1 and means no layout. In a pack with 3 layouts, 0 to 2 are
    // accepted, while 3 or -2 refuses the whole pack.
    if (layout != -1 && (layout < 0 || size_t(layout) >= layouts.size()))
        return Refuse(name, "an entry names a layout the pack does not hold");
    pOut->mEffectType = int32_t(w[0]);
    pOut->mFeatures[0] = w[1];
    pOut->mFeatures[1] = w[2];
    pOut->mMaterialKey = uint64_t(w[3]) | uint64_t(w[4]) << 32;
    std::memcpy(pOut->mRenderState, &w[5], 12);
    // Points into the caller's vector, which must neither grow nor go away while the entries are
    // in use.
    pOut->mpLayout = layout == -1 ? nullptr : &layouts[size_t(layout)];
    std::memcpy(&pOut->mTime, &w[9], 4);
    return true;
}

// The smallest layout record: its four counted words.
constexpr size_t kMinLayoutBytes = 16;

// Leaves the time out, since the same use seen again later is still one entry. Layouts are
// compared by address, which works only because RecordEffectUse swaps each layout for the cache's
// copy first.
bool SameUse(const K3EffectPreloadEntry& a, const K3EffectPreloadEntry& b) {
    return a.mEffectType == b.mEffectType && a.mFeatures[0] == b.mFeatures[0] && a.mFeatures[1] == b.mFeatures[1] &&
           a.mMaterialKey == b.mMaterialKey && std::memcmp(a.mRenderState, b.mRenderState, 12) == 0 &&
           a.mpLayout == b.mpLayout;
}

}  // namespace k3effectpreloadpack

// Starts from the default render state, which is what RecordEffectUse keeps when its caller passes
// no state.
K3EffectPreloadEntry::K3EffectPreloadEntry() {
    const K3RenderStateBlock& state = K3RenderStateBlock::GetDefault();
    for (int i = 0; i < 3; ++i) mRenderState[i] = state.mData[i];
}

void K3EffectPreloadPack::Create() {
    if (k3effectpreloadpack::gpEffectPreloadPack == nullptr)
        k3effectpreloadpack::gpEffectPreloadPack = new K3EffectPreloadPack();
}

void K3EffectPreloadPack::Destroy() {
    K3EffectPreloadPack* pack = k3effectpreloadpack::gpEffectPreloadPack;
    k3effectpreloadpack::gpEffectPreloadPack = nullptr;
    delete pack;
}

K3EffectPreloadPack* K3EffectPreloadPack::Get() { return k3effectpreloadpack::gpEffectPreloadPack; }

void K3EffectPreloadPack::SetAutoRecordingEnabled(bool enabled) {
    if (Get() != nullptr) Get()->mbAutoRecordingEnabled = enabled;
}

void K3EffectPreloadPack::SetRecordingEnabled(bool enabled) {
    if (Get() != nullptr) Get()->mbRecordingEnabled = enabled;
}

bool K3EffectPreloadPack::IsAutoRecordingEnabled() { return Get() != nullptr && Get()->mbAutoRecordingEnabled; }

bool K3EffectPreloadPack::GetRecordingEnabled() { return Get() != nullptr && Get()->mbRecordingEnabled; }

bool K3EffectPreloadPack::IsRecording() { return Get() != nullptr && Get()->mbRecordingActive; }

// Succeeds without touching the given stream when a recording is already active, so that one goes
// on into its own stream. To switch streams, call EndRecording first.
bool K3EffectPreloadPack::BeginRecordingTo(const Ptr<DataStream>& stream) {
    K3EffectPreloadPack* pack = Get();
    if (pack == nullptr || !pack->mbRecordingEnabled) return false;
    if (pack->mbRecordingActive) return true;
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(pack->mLock);
    pack->mpStream = stream;  // entries already recorded are kept
    // The clock starts at the first recorded use and not here, so time spent before the first draw
    // does not count.
    pack->mbStarted = false;
    pack->mStartTime = 0.0f;
    pack->mbDirty = false;
    pack->mbRecordingActive = true;
    return true;
}

void K3EffectPreloadPack::EndRecording() {
    K3EffectPreloadPack* pack = Get();
    if (pack == nullptr || !pack->mbRecordingActive) return;
    // Has to run before the lock below is taken: Write locks the same mutex, which is not
    // recursive. It also has to run while mbRecordingActive is still set, or it would return
    // without writing.
    Write();
    std::lock_guard<std::mutex> lock(pack->mLock);
    pack->mbRecordingActive = false;
    pack->mpStream = nullptr;
    pack->mEntries.clear();
    pack->mLayouts.clear();
    pack->mbDirty = false;
}

void K3EffectPreloadPack::RecordEffectUse(int32_t effectType, uint64_t programFeatures, uint32_t variantFeatures,
                                          uint64_t materialKey, const uint32_t renderState[3],
                                          const K3EffectCacheLayoutDesc* layout, float now) {
    K3EffectPreloadPack* pack = Get();
    if (pack == nullptr || !pack->mbRecordingActive) return;
    // Equal layouts become one pointer, the cache's copy; without a cache none is kept (the
    // caller's may not outlive the call).
    if (layout != nullptr) layout = K3EffectCache::InternVertexLayout(*layout);
    std::lock_guard<std::mutex> lock(pack->mLock);
    if (!pack->mbStarted) {
        pack->mbStarted = true;
        pack->mStartTime = now;
    }
    // Program features take the low bits and variant features start right above them. The mask
    // keeps stray program bits from running into the variant's range.
    const uint64_t bits = (programFeatures & kK3ProgramFeatureMask) | uint64_t(variantFeatures) << kK3ProgramFeatureCount;
    K3EffectPreloadEntry use;
    use.mEffectType = effectType;
    use.mFeatures[0] = uint32_t(bits);
    use.mFeatures[1] = uint32_t(bits >> 32);
    use.mMaterialKey = materialKey;
    if (renderState != nullptr) std::memcpy(use.mRenderState, renderState, 12);
    use.mpLayout = layout;
    // Times are relative to the first use: with a first use at 12.5, one at 14.0 gets 1.5. A `now`
    // before the start is clamped to 0.
    use.mTime = std::max(now - pack->mStartTime, 0.0f);
    // A known use adds no entry and can only move its time earlier. An entry at 1.5 seen again at
    // 3.0 stays as it is and does not mark the pack dirty; seen at 0.5 it becomes 0.5. The search
    // is linear and holds the lock, so its cost grows with the number of distinct uses.
    for (K3EffectPreloadEntry& entry : pack->mEntries) {
        if (!k3effectpreloadpack::SameUse(entry, use)) continue;
        if (use.mTime < entry.mTime) {
            entry.mTime = use.mTime;
            pack->mbDirty = true;
        }
        return;
    }
    pack->mEntries.push_back(use);
    if (layout != nullptr) pack->mLayouts.insert(layout);
    pack->mbDirty = true;
}

void K3EffectPreloadPack::Write() {
    K3EffectPreloadPack* pack = Get();
    if (pack == nullptr || !pack->mbRecordingActive) return;
    std::vector<uint8_t> bytes;
    {
        // The lock covers only the snapshot of the entries, so the stream write below does not
        // hold up threads that are recording uses.
        std::lock_guard<std::mutex> lock(pack->mLock);
        if (!pack->mbDirty || !pack->mpStream) return;
        bytes = Serialize(pack->mEntries);
        pack->mbDirty = false;
    }
    // A failed write is not reported and not tried again each frame: the next change writes
    // the whole pack again.
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    // Each write replaces the pack from its start. Uses are only added during a recording, so the
    // new bytes are never fewer than the ones they cover.
    op.mOffset = 0;
    pack->mpStream->Write(op);
}

bool K3EffectPreloadPack::IsDirty() { return Get() != nullptr && Get()->mbDirty; }

int32_t K3EffectPreloadPack::GetEntryCount() { return Get() != nullptr ? int32_t(Get()->mEntries.size()) : 0; }

std::vector<uint8_t> K3EffectPreloadPack::Serialize(const std::vector<K3EffectPreloadEntry>& entries) {
    using namespace k3effectpreloadpack;
    // Layouts shared by several entries are stored once. The set is ordered by address, so the
    // order of the layout records can differ between runs; the entries' indices follow it.
    std::set<const K3EffectCacheLayoutDesc*> layoutSet;
    for (const K3EffectPreloadEntry& entry : entries)
        if (entry.mpLayout != nullptr) layoutSet.insert(entry.mpLayout);
    std::map<const K3EffectCacheLayoutDesc*, int32_t> index;
    // Numbers the layouts 0, 1, 2 and so on in the order the loop below writes them, as both walk
    // the same set. Entries that use A, B and A store 0, 1 and 0 if A sorts first.
    for (const K3EffectCacheLayoutDesc* layout : layoutSet) index.emplace(layout, int32_t(index.size()));
    std::vector<const K3EffectPreloadEntry*> sorted;
    for (const K3EffectPreloadEntry& entry : entries) sorted.push_back(&entry);
    // Earliest needed first, so Replay requests them in that order. Uses with equal times keep the
    // order they were recorded in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const K3EffectPreloadEntry* a, const K3EffectPreloadEntry* b) { return a->mTime < b->mTime; });
    std::vector<uint8_t> out;
    Put(out, kMagic);
    Put(out, uint32_t(entries.size()));
    Put(out, uint32_t(layoutSet.size()));
    for (const K3EffectCacheLayoutDesc* layout : layoutSet) PutLayout(out, *layout);
    // An entry is always ten words, or 40 bytes, in the order ReadEntry takes them: type, two of
    // features, two of material key, three of render state, layout index and time.
    for (const K3EffectPreloadEntry* entry : sorted) {
        Put(out, uint32_t(entry->mEffectType));
        Put(out, entry->mFeatures[0]);
        Put(out, entry->mFeatures[1]);
        Put(out, uint32_t(entry->mMaterialKey));
        Put(out, uint32_t(entry->mMaterialKey >> 32));
        for (uint32_t word : entry->mRenderState) Put(out, word);
        Put(out, uint32_t(entry->mpLayout != nullptr ? index[entry->mpLayout] : -1));
        PutFloat(out, entry->mTime);
    }
    return out;
}

// Fills *pOut only when the whole pack was accepted; a refused pack leaves it untouched. A null
// pOut just checks the bytes.
bool K3EffectPreloadPack::Parse(const uint8_t* data, size_t size, const char* name,
                                K3EffectPreloadPackContents* pOut) {
    using namespace k3effectpreloadpack;
    Reader in{data, data != nullptr ? size : 0};
    uint32_t magic = 0, entryCount = 0, layoutCount = 0;
    if (!in.Word(&magic) || magic != kMagic) return Refuse(name, "not a preload pack");
    if (!in.Word(&entryCount) || !in.Word(&layoutCount)) return Refuse(name, "the header is cut short");
    // Counts are checked against the bytes left before anything is made for them.
    if (layoutCount > in.Left() / kMinLayoutBytes) return Refuse(name, "more layouts than its bytes can hold");
    K3EffectPreloadPackContents contents;
    // Sized once and not grown afterwards, because the entries read below hold pointers into this
    // vector.
    contents.mLayouts.resize(layoutCount);
    for (K3EffectCacheLayoutDesc& layout : contents.mLayouts)
        if (!ReadLayout(in, name, &layout)) return false;
    if (entryCount > in.Left() / kEntryBytes) return Refuse(name, "more entries than its bytes can hold");
    contents.mEntries.resize(entryCount);
    for (K3EffectPreloadEntry& entry : contents.mEntries)
        if (!ReadEntry(in, name, contents.mLayouts, &entry)) return false;
    // A moved vector keeps its buffer, so the entries' layout pointers stay valid.
    if (pOut != nullptr) *pOut = std::move(contents);
    return true;
}

const char* K3EffectPreloadPack::GetPriorityName(int32_t priority) {
    switch (priority) {
        case -1: return "LOW";
        case 0: return "NORMAL";
        case 1: return "CRITICAL";
        default: return "Unknown";
    }
}

// True means that the pack was accepted, not that its effects are ready. Without a frame the
// requests are still made, but nothing waits for them.
bool K3EffectPreloadPack::Replay(const uint8_t* data, size_t size, const char* name, float offset, int32_t priority,
                                 float window, float now, RenderFrame* frame) {
    K3EffectPreloadPackContents pack;
    if (!Parse(data, size, name, &pack)) return false;
    ConsolePrintf("Preloading %d in pack \"%s\" at time %f and priority %s\n", int32_t(pack.mEntries.size()),
                  name != nullptr ? name : "", double(offset), GetPriorityName(priority));
    // The cache keeps its own copy of each layout; entries refer to those.
    std::vector<const K3EffectCacheLayoutDesc*> interned;
    for (const K3EffectCacheLayoutDesc& layout : pack.mLayouts)
        interned.push_back(K3EffectCache::InternVertexLayout(layout));
    // An offset of 2 at engine time 100 gives a base of 102, so an entry recorded at 1.5 gets the
    // deadline 103.5.
    const float base = offset + now;
    std::vector<JobHandleBase> critical;
    for (const K3EffectPreloadEntry& entry : pack.mEntries) {
        // Interned copies were pushed in the order of the pack's layouts, so an entry's distance
        // from the start of that vector is also its index into `interned`.
        const K3EffectCacheLayoutDesc* layout =
            entry.mpLayout != nullptr ? interned[size_t(entry.mpLayout - pack.mLayouts.data())] : nullptr;
        // Joins the two stored words again, high word second, and clears bit 0: entries that
        // differ only in that bit request the same features.
        const uint64_t features = (uint64_t(entry.mFeatures[1]) << 32 | entry.mFeatures[0]) & ~uint64_t(1);
        JobHandleBase handle = K3EffectCache::PreloadEffect(entry.mEffectType, features, entry.mMaterialKey,
                                                            entry.mRenderState, layout, base + entry.mTime, priority);
        // The comparison is strict, so with a window of 0 an entry at time 0 is not waited for. It
        // uses the recorded time, not the deadline, so `offset` does not change which entries
        // count as critical.
        if (entry.mTime < window && !handle.IsEmpty()) critical.push_back(handle);
    }
    if (!critical.empty() && frame != nullptr) {
        JobHandleBase joined;
        // One joined handle stands for all the critical jobs. If they cannot be combined, each is
        // queued by itself, so the frame waits for the same work either way.
        if (JobHandleBase::Combine(critical.data(), uint32_t(critical.size()), &joined)) {
            frame->QueueJobWait(joined, false);
        } else {
            for (const JobHandleBase& handle : critical) frame->QueueJobWait(handle, false);
        }
    }
    return true;
}

bool K3EffectPreloadPack::BeginRecording(const char* address) {
    K3EffectPreloadPack* pack = Get();
    if (pack == nullptr || !pack->mbRecordingEnabled || address == nullptr) return false;
    // An active recording wins: the new address is not even looked at, and no file is created for
    // it.
    if (pack->mbRecordingActive) return true;
    const ResourceAddressString text(address);
    const ResourceAddress* where = text.GetLocationAddress();
    Ptr<ResourceConcreteLocation> location = where != nullptr ? ResourceConcreteLocation::FindByAddress(*where) : nullptr;
    if (!location) return false;
    const String name = text.GetResourceName();
    String fileName = name;
    fileName.SetExtension(k3effectpreloadpack::kExtension);
    if (!ResourceConcreteLocation::IsSafeResourceName(name)) return false;
    // Create checks the name: one that leaves the location makes no stream.
    return BeginRecordingTo(location->Create(fileName, ResourceConcreteLocation::eStreamMode_Write));
}

bool K3EffectPreloadPack::BeginSceneRecording(const String& sceneName) {
    K3EffectPreloadPack* pack = Get();
    if (pack == nullptr || !pack->mbRecordingEnabled || !pack->mbAutoRecordingEnabled) return false;
    // Without this, BeginRecordingTo would find a recording active and report success, and the new
    // scene's uses would go into the old scene's pack. It also means that a failure below leaves
    // no recording running.
    EndRecording();  // the last scene's pack is written and closed
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol("<User>/"));
    if (!user) {
        ConsolePrintf("FAILED to record shader preloads for scene \"%s\", can't find <User>/\n", sceneName.c_str());
        return false;
    }
    String fileName = sceneName;
    fileName.SetExtension(k3effectpreloadpack::kExtension);
    // The scene name is only ever a file name inside the location.
    const bool plain = ResourceConcreteLocation::IsSafeResourceName(sceneName) &&
                       ResourceConcreteLocation::IsSafeResourceName(fileName);
    // `plain` is tested first, so an unsafe name never reaches Create.
    if (!plain || !BeginRecordingTo(user->Create(fileName, ResourceConcreteLocation::eStreamMode_Write))) {
        ConsolePrintf("FAILED to record shader preloads for scene \"%s\", unable to create file \"%s\" in location \"%s\"\n",
                      sceneName.c_str(), fileName.c_str(), user->GetAddress().AsString().c_str());
        return false;
    }
    ConsolePrintf("Recording shader preloads for scene \"%s\"...\n", sceneName.c_str());
    return true;
}

// Unlike BeginRecording, this adds no extension: the address has to name the pack file in full.
// `critical` only chooses the waiting window and is independent of `priority`.
bool K3EffectPreloadPack::Preload(const char* address, float offset, int32_t priority, bool critical) {
    if (address == nullptr) return false;
    const ResourceAddressString text(address);
    const ResourceAddress* where = text.GetLocationAddress();
    Ptr<ResourceConcreteLocation> location = where != nullptr ? ResourceConcreteLocation::FindByAddress(*where) : nullptr;
    // An address whose location is no concrete one ("<>/..." names the logical root): the pack
    // is looked for by its name through the resource sets, as a scene's pack is.
    if (!location)
        location = ResourceFinder::LocateConcrete(Symbol(text.GetResourceName().c_str()));
    if (!location) return false;
    const String name = text.GetResourceName();
    if (!ResourceConcreteLocation::IsSafeResourceName(name)) return false;
    Ptr<DataStream> stream = location->OpenStream(Symbol(name.c_str()), ResourceConcreteLocation::eStreamMode_Read, 0);
    return k3effectpreloadpack::ReplayStream(stream, name.c_str(), offset, priority, critical ? kCriticalWindow : 0.0f);
}

bool K3EffectPreloadPack::PreloadForScene(const String& sceneName, float offset) {
    // The switch that makes OnSceneOpened record also turns preloading off here, so a scene is not
    // preloaded while its uses are to be recorded automatically.
    if (IsAutoRecordingEnabled()) return false;
    String fileName = sceneName;
    fileName.RemoveExtension();
    fileName.SetExtension(k3effectpreloadpack::kExtension);
    if (!ResourceConcreteLocation::IsSafeResourceName(fileName)) return false;
    const Symbol name(fileName.c_str());
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(name);
    if (!location) return false;
    Ptr<DataStream> stream = location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    // Normal priority, yet the uses inside the critical window still hold the current frame.
    return k3effectpreloadpack::ReplayStream(stream, fileName.c_str(), offset, 0, kCriticalWindow);
}

// The result is dropped: a recording that cannot start does not stop the scene from opening.
void K3EffectPreloadPack::OnSceneOpened(Scene& scene) {
    if (IsAutoRecordingEnabled()) BeginSceneRecording(scene.GetName());
}

#pragma once
// The renderer's effect preload pack: the one global object that records which shader effects
// a scene or a stretch of play uses, each with the time after the start of recording at which
// it was first used, and writes them as a preload pack ("k3fxpreloadpack") that a later run
// replays to create the effects ahead of time. The engine's initialisation creates it once the
// effect packages are read and its shutdown destroys it. It carries three switches: whether
// recording starts on its own for each scene (off), whether recording may start at all (on),
// and whether a pack is being recorded (off). Main thread; the entries are guarded by a lock
// as the effect cache's lookups record uses.
//
// Pack layout (little-endian, from position 0): magic 0x87E10AD3, entry count N, layout count
// L, L layout records {index value, attribute count A (at most 32), buffer count B (at most
// 16), vertex-state value, B strides, A attributes of six words}, then N entry records of 40
// bytes {effect type, feature bits low and high, material key, render state (3 words), layout
// index (-1: none), time (float)} sorted by time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/base/Ptr.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectTypes.h"

class DataStream;
class RenderFrame;
class Scene;
class String;

struct K3EffectPreloadEntry {
    int32_t mEffectType = kK3EffectTypeCount;  // 129: none
    uint32_t mFeatures[2] = {};                // program bits 0-36, variant bits 37-63; low word first
    uint32_t mRenderState[3] = {};             // the packed render state
    const K3EffectCacheLayoutDesc* mpLayout = nullptr;
    float mTime = 0.0f;
    uint64_t mMaterialKey = 0;

    K3EffectPreloadEntry();
};

// A pack read back: its entries, whose layouts point into `mLayouts`.
struct K3EffectPreloadPackContents {
    std::vector<K3EffectCacheLayoutDesc> mLayouts;
    std::vector<K3EffectPreloadEntry> mEntries;
};

class K3EffectPreloadPack {
public:
    static constexpr uint32_t kMagic = 0x87E10AD3u;
    static constexpr uint32_t kMaxAttributes = 32;
    static constexpr uint32_t kMaxBuffers = 16;
    static constexpr uint32_t kEntryBytes = 40;

    // Makes the pack unless one exists.
    static void Create();
    // Destroys the pack; nothing when there is none.
    static void Destroy();
    // The pack, null outside the engine's lifetime.
    static K3EffectPreloadPack* Get();

    // The switches of the existing pack (setters do nothing and getters answer false without
    // one).
    static void SetAutoRecordingEnabled(bool enabled);
    static void SetRecordingEnabled(bool enabled);
    static bool IsAutoRecordingEnabled();
    static bool GetRecordingEnabled();
    static bool IsRecording();

    // Starts recording into `stream` (written from position 0 at each Write): false when
    // recording is not enabled or there is no pack; true at once while recording already.
    static bool BeginRecordingTo(const Ptr<DataStream>& stream);
    // Starts recording into the pack named by the resource address `address` (its name with
    // the extension "k3fxpreloadpack", made in the address's location). The name must be a
    // plain file name: one that leaves the location is refused. False when the location is
    // missing or the file cannot be made.
    static bool BeginRecording(const char* address);
    // Ends any recording and records the scene's pack "<scene>.k3fxpreloadpack" in "<User>/";
    // false unless recording and auto-recording are enabled.
    static bool BeginSceneRecording(const String& sceneName);
    // Replays the pack at `address`; with `critical`, effects of its first 20 seconds hold the
    // frame being filled.
    static bool Preload(const char* address, float offset, int32_t priority, bool critical);
    // Replays the scene's pack found through the resource sets; false while auto-recording
    // (that pack is being recorded instead).
    static bool PreloadForScene(const String& sceneName, float offset);
    // The scene-opened hook the renderer installs: while auto-recording, an opening scene
    // starts its own pack.
    static void OnSceneOpened(Scene& scene);
    // Writes what is left and stops recording; the entries are forgotten.
    static void EndRecording();
    // Notes a use of an effect while recording, at engine time `now` (seconds). The first use
    // starts the clock; an effect recorded again keeps its earlier time.
    static void RecordEffectUse(int32_t effectType, uint64_t programFeatures, uint32_t variantFeatures,
                                uint64_t materialKey, const uint32_t renderState[3],
                                const K3EffectCacheLayoutDesc* layout, float now);
    // Writes the pack when recording and changed since the last write (the frame's step).
    static void Write();
    static bool IsDirty();
    static int32_t GetEntryCount();

    // The pack's bytes for `entries` (written in time order, layouts in address order).
    static std::vector<uint8_t> Serialize(const std::vector<K3EffectPreloadEntry>& entries);
    // Reads a pack from `size` bytes; false, with a console line naming `name`, for a pack
    // that is damaged anywhere (magic, counts beyond the bytes, a layout with too many
    // attributes or buffers, a layout index outside the layouts, an effect type of 129 or
    // more): nothing of it is taken.
    static bool Parse(const uint8_t* data, size_t size, const char* name, K3EffectPreloadPackContents* pOut);

    // The critical window of a critical preload: effects recorded in its first seconds hold
    // the frame being filled.
    static constexpr float kCriticalWindow = 20.0f;
    // "LOW", "NORMAL", "CRITICAL" or "Unknown".
    static const char* GetPriorityName(int32_t priority);
    // Asks the effect cache to create every effect of the pack named `name` ahead of time, each
    // with the deadline `now` + `offset` + its recorded time (the tool-only feature bit 0
    // dropped). Effects recorded before `window` seconds hold `frame` (when not null) until
    // they exist. False, with the reader's console line, for a refused pack.
    static bool Replay(const uint8_t* data, size_t size, const char* name, float offset, int32_t priority,
                       float window, float now, RenderFrame* frame);

    bool mbAutoRecordingEnabled = false;
    bool mbRecordingEnabled = true;
    // Read by the render thread's draws while scripts start and end recordings.
    std::atomic<bool> mbRecordingActive{false};

private:
    std::mutex mLock;
    std::vector<K3EffectPreloadEntry> mEntries;
    std::set<const K3EffectCacheLayoutDesc*> mLayouts;
    Ptr<DataStream> mpStream;
    float mStartTime = 0.0f;
    bool mbStarted = false;
    bool mbDirty = false;
};

#pragma once
// The per-agent and per-light records that join a scene's render lists (Scene::AddRenderEntry,
// Scene::AddLightEntry). Their owners (the renderer's objects and lights) embed them and must
// take them out of the scene before they go; the scene only links them and, once a frame,
// resets a light entry's frame state.
#include <cstdint>

class Agent;
class Camera;

// An agent's render record: counted as visible while its agent is not hidden.
struct SceneRenderEntry {
    SceneRenderEntry* mpPrev = nullptr;
    SceneRenderEntry* mpNext = nullptr;
    Agent* mpAgent = nullptr;
    bool mbListed = false;
};

// A light's render record: the camera it renders its shadows through (null when it has none)
// and the state the renderer builds up during one frame.
struct SceneLightEntry {
    SceneLightEntry* mpPrev = nullptr;
    SceneLightEntry* mpNext = nullptr;
    Camera* mpCamera = nullptr;
    // Views of this frame that saw the light, one bit per view.
    uint64_t mFrameViewMask = 0;
    // Frame number the entry was last seen in by the renderer (0: not this frame).
    uint32_t mFrameSeen = 0;
    bool mbListed = false;

    void ResetFrameState() {
        mFrameViewMask = 0;
        mFrameSeen = 0;
    }
};

// An intrusive list of entries with links mpPrev and mpNext: appended at the tail.
template <class Entry>
struct SceneEntryList {
    Entry* mpFirst = nullptr;
    Entry* mpLast = nullptr;
    int32_t mCount = 0;

    void Append(Entry* entry) {
        entry->mpPrev = mpLast;
        entry->mpNext = nullptr;
        (mpLast != nullptr ? mpLast->mpNext : mpFirst) = entry;
        mpLast = entry;
        entry->mbListed = true;
        ++mCount;
    }
    void Unlink(Entry* entry) {
        (entry->mpPrev != nullptr ? entry->mpPrev->mpNext : mpFirst) = entry->mpNext;
        (entry->mpNext != nullptr ? entry->mpNext->mpPrev : mpLast) = entry->mpPrev;
        entry->mpPrev = entry->mpNext = nullptr;
        entry->mbListed = false;
        --mCount;
    }
    // Drops every entry (the scene going away); the entries stay with their owners.
    void Clear() {
        while (mpFirst != nullptr) Unlink(mpFirst);
    }
};

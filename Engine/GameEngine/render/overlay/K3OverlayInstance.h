#pragma once
// One overlay made ready to show: its draw objects (background, sprites, texts in draw order),
// the chore that animates them and the timing that decides whether it is visible. The overlay
// manager (RenderOverlays) owns instances: it creates and acquires them on the main thread,
// and on the render thread applies show, hide and bump requests and calls UpdateAndDraw once
// per frame in its overlay pass. Only one thread uses an instance at a time; it takes no lock.
//
// Visibility: visible while time remains or while held. Once shown (a bump, SetHold(true)) it
// stays up at least its minimum display time. Only a visible instance advances its elapsed
// time, so animations and sprite cells pause while it is hidden.
#include <cstdint>

#include "render/overlay/K3OverlayData.h"
#include "render/overlay/K3OverlayObject.h"

// How the chore of an overlay animates its objects. The chore is a type of the animation area
// above the renderer, which installs this binding; without it no value is bound and objects
// keep their initial properties (sprites still play their cells).
struct K3OverlayChoreBinding {
    // Loads the chore; its length in seconds, or false when it does not load.
    bool (*mpGetLength)(const HandleBase& chore, float* pLength) = nullptr;
    // Fills `object`'s value slots from the chore agent named like the object (its own chore
    // resource's control animation); an agent without one, or no agent, binds nothing.
    void (*mpBindObject)(const HandleBase& chore, K3OverlayObject& object) = nullptr;
};

class K3OverlayInstance {
public:
    ~K3OverlayInstance();
    K3OverlayInstance(const K3OverlayInstance&) = delete;
    K3OverlayInstance& operator=(const K3OverlayInstance&) = delete;

    // A new instance of the overlay, or null when it does not load. Objects whose texture,
    // sheet or font does not load are left out.
    static K3OverlayInstance* Create(const Handle<K3OverlayData>& data);
    // A new instance of the same overlay (after a reload) keeping elapsed, remaining and hold.
    K3OverlayInstance* Clone() const;

    // Locks the chore, binds the objects' values and acquires the objects; nothing when
    // acquired already.
    void Acquire();
    void Release();
    bool IsAcquired() const { return mbAcquired; }

    // Keeps the overlay up at least `seconds` more (and its minimum display time once shown);
    // answers the time that remained before, less `seconds`.
    float Bump(float seconds);
    void SetHold(bool hold);
    bool IsHeld() const { return mbHold; }
    // Hides at once, also inside the minimum display time.
    void Reset();
    bool IsVisible() const { return mRemaining > 0.0f || mbHold; }

    // Advances by `dt` seconds and draws the visible objects into `pass`; `objectAlpha` fades
    // sprites and texts, `backgroundAlpha` the background.
    void UpdateAndDraw(RenderPass* pass, float dt, float objectAlpha, float backgroundAlpha);

    // The window size the objects are drawn at (pixels).
    void SetTargetSize(int32_t width, int32_t height);
    // Appends an object at the end of the draw order; the instance owns it.
    void AppendObject(K3OverlayObject* object);

    const Symbol& GetName() const { return mName; }
    const Handle<K3OverlayData>& GetData() const { return mhData; }
    K3OverlayObject* GetFirstObject() const { return mpFirst; }
    int32_t GetObjectCount() const { return mObjectCount; }
    float GetFadeTime() const { return mFadeTime; }
    bool HasBackground() const { return mbHasBackground; }
    float GetRemaining() const { return mRemaining; }
    float GetElapsed() const { return mElapsed; }
    float GetLoopPeriod() const { return mLoopPeriod; }

    static void SetChoreBinding(const K3OverlayChoreBinding& binding);
    static const K3OverlayChoreBinding& GetChoreBinding();

private:
    K3OverlayInstance() = default;
    // With a minimum display time, a hidden unheld instance gets that much time.
    void ApplyMinimumTime();
    // Applies the bound values at `time` to `object`.
    static void Animate(K3OverlayObject& object, float time);

    Symbol mName;
    Handle<K3OverlayData> mhData;  // holds one lock for the instance's life
    K3OverlayObject* mpFirst = nullptr;
    K3OverlayObject* mpLast = nullptr;
    int32_t mObjectCount = 0;
    Handle<K3Texture> mhBackground;
    ChoreHandleByName mhChore;
    float mMinDisplayTime = 0.0f;
    float mFadeTime = 0.5f;
    float mLoopPeriod = 0.0f;
    float mRemaining = 0.0f;
    float mElapsed = 0.0f;
    int32_t mTargetWidth = 0;
    int32_t mTargetHeight = 0;
    bool mbHasBackground = false;
    bool mbHold = false;
    bool mbAcquired = false;
    bool mbChoreLocked = false;
};

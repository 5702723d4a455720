#pragma once
// A movie on an agent: an agent whose property set inherits "module_hls.prop" gets one, as
// object data of its node (empty name). It owns the agent's movie entry (player and pause
// count, in the process-wide movie list) and follows the agent's keys: "HLS - Source" starts
// the movie (empty: none), "HLS - Pause" counts as one reason for pausing, "HLS - Volume" sets
// the volume, "HLS - Width" and "HLS - Height" size the quad the movie's render object draws.
// Main thread only.
#include "app/movie/HLSMoviePlayer.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class HLSMovieAttachment {
public:
    static constexpr const char* kModuleFile = "module_hls.prop";

    // Writes the module defaults (HLSMovie::FillModuleProperties) as "module_hls.prop" into
    // `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: a movie for `agent` when its property set inherits `moduleSet`.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's movie, or null.
    static HLSMovieAttachment* FindForAgent(const Agent* agent);
    // Called with each agent that gets a movie, once its movie follows the keys: the renderer
    // installs the making of the movie's render object (null: none).
    static void SetRenderObjectHook(void (*hook)(Agent* agent));

    HLSMovieAttachment() = default;
    // Removes the key callbacks; the entry leaves the movie list.
    ~HLSMovieAttachment();
    HLSMovieAttachment(const HLSMovieAttachment&) = delete;
    HLSMovieAttachment& operator=(const HLSMovieAttachment&) = delete;

    HLSMovieEntry& GetEntry() { return mEntry; }
    const String& GetSource() const { return mSource; }
    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }
    float GetVolume() const { return mVolume; }

private:
    void SetAgent(Agent* agent);
    void OnSource(const String& source);
    void OnPause(const bool& paused) { mEntry.SetPropertyPause(paused); }
    void OnVolume(const float& volume);
    void OnWidth(const float& width) { mWidth = width; }
    void OnHeight(const float& height) { mHeight = height; }

    Ptr<Agent> mpAgent;
    HLSMovieEntry mEntry;
    String mSource;
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mVolume = 1.0f;
};

KV_META_CLASS_NAME(HLSMovieAttachment)
KV_META_DECLARE_TYPE(HLSMovieAttachment)

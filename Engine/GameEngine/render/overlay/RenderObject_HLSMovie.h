#pragma once
// The movie quad of an agent whose property set inherits "module_hls.prop": the render object
// beside the agent's HLSMovieAttachment (which owns the player and follows the "HLS - " keys;
// this object reads it and adds no handler of its own for them). In every view of type 0 with
// a "Main_NoShadows" pass (slot 5) it draws the centred quad scaled to the movie's width and
// height and placed by the agent's world matrix, depth tested and written, not culled:
// "SceneHLSMovieRGB" with the player's latest frame. Each new frame is copied into the one of
// two alternating textures the frame before did not use; a frame of another size makes both
// anew. Before the first frame of its source, and while the agent has no movie (no source),
// nothing is drawn; after it the last frame stays, paused or not. It follows "Runtime: Visible". Main
// thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/RenderObjectBase_PerView.h"

class Agent;
class HLSMovieAttachment;
class K3Texture;
struct HLSMovieFrame;

class RenderObject_HLSMovie : public RenderObjectBase_PerView {
public:
    static constexpr uint32_t kKind = kCategoryMovie;  // kind word 8
    static constexpr int32_t kPassNoShadows = 5;
    static constexpr int32_t kEffectRGB = 74;
    static constexpr int32_t kParameterRGB = 49;  // "Sampler_sHLSMovieRGB"

    // Listed in the agent's scene, named after the agent, following its "Runtime: Visible".
    explicit RenderObject_HLSMovie(Agent* agent);
    ~RenderObject_HLSMovie() override;

    // The movie attachment's hook: a movie render object in the agent's object data.
    static void CreateForAgent(Agent* agent);
    static RenderObject_HLSMovie* FindForAgent(const Agent* agent);

    // The frame's per-view draw: DrawView.
    void RenderView(::RenderView& view) override { DrawView(view); }
    // One view's draw (see the file comment).
    void DrawView(::RenderView& view);
    // The player's update and hand-over, as each drawn view runs it: a new frame goes into the
    // other texture. True when there is a frame to draw.
    bool TakeFrame();
    // The texture of the frame drawn now (null before the first).
    K3Texture* GetCurrentTexture() const { return mCurrent >= 0 ? mpTextures[mCurrent] : nullptr; }
    // Copies `frame` into the texture not drawn last (both made anew for a new size) and
    // makes it the current one; false when a texture cannot be made or written.
    bool CopyFrame(const HLSMovieFrame& frame);
    // The player's frame copied last (null before the first).
    const HLSMovieFrame* GetLastFrame() const { return mpLastFrame; }
    Agent* GetAgent() const { return mpAgent.Get(); }

    MetaClassDescription* GetMetaClassDescription() const override;

private:
    void OnVisible(const bool& visible);
    HLSMovieAttachment* Movie() const;
    void ReleaseTextures();

    Ptr<Agent> mpAgent;
    K3Texture* mpTextures[2] = {nullptr, nullptr};
    int32_t mCurrent = -1;
    const HLSMovieFrame* mpLastFrame = nullptr;  // the player's buffer handed over last
};

KV_META_CLASS_NAME(RenderObject_HLSMovie)
KV_META_DECLARE_TYPE(RenderObject_HLSMovie)

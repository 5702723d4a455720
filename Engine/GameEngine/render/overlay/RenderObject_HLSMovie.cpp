/*
 * Draws an agent's movie as a flat quad in the scene, placed by the agent's world transform and
 * sized by the movie attachment. The object hangs on the agent's node, and a callback on the
 * agent's visibility property switches its category flag. For each view it draws, DrawView asks
 * TakeFrame for a picture; TakeFrame updates the player and has CopyFrame upload a new buffer into
 * one of two textures used in turn. mCurrent names the texture to show, -1 meaning none, and
 * mpLastFrame the player buffer copied last.
 */
#include "render/overlay/RenderObject_HLSMovie.h"

#include "app/movie/HLSMoviePlayer.h"
#include "core/console/ConsoleBase.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "core/memory/LinearHeap.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/screen/DrawItemSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "render/state/K3RenderStateBlock.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/modules/HLSMovieAttachment.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"

namespace hlsmovieobject {

const Symbol kVisibleKey("Runtime: Visible");
constexpr int32_t kCentredQuadState = 5;  // a strip of 4 vertices, positions -0.5..0.5
constexpr int32_t kTriangleStrip = 5;
constexpr uint32_t kMovieSampler = 0x100;  // clamped, filtered

void DescribeMovie(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &RenderObjectInterface::kMetaLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_RenderObjectInterface",
                MetaBaseClassOffset<RenderObject_HLSMovie, RenderObjectInterface>(),
                GetTypeDescription<RenderObjectInterface>(), kMetaMember_BaseClass);
}

// The camera block of the view's camera with the pass's viewport and target size.
bool FillCamera(const drawsupport::DrawContext& context, RenderView& view, const RenderPass& pass, void* block) {
    // Fails without a camera or a block to fill, and DrawView then draws nothing.
    Camera* camera = view.mParams.mpCamera;
    if (camera == nullptr || block == nullptr)
        return false;
    CameraViewRecord record;
    FillCameraViewRecord(&record, *camera, false);
    record.mViewport[0] = float(pass.mViewport.mOriginX);
    record.mViewport[1] = float(pass.mViewport.mOriginY);
    record.mViewport[2] = float(pass.mViewport.mWidth);
    record.mViewport[3] = float(pass.mViewport.mHeight);
    record.mTargetWidth = pass.mWidth;
    record.mTargetHeight = pass.mHeight;
    // The pass's own size stands in for the game view's size when the view has no scene or frame
    // graph to ask.
    int32_t gameWidth = pass.mWidth, gameHeight = pass.mHeight;
    if (view.mpScene != nullptr && view.mpScene->mpGraph != nullptr)
        view.mpScene->mpGraph->GetGameViewSize(&gameWidth, &gameHeight);
    BufferCamera_Fill(block, record, gameWidth, gameHeight);
    (void)context;
    return true;
}

}  // namespace hlsmovieobject

MetaClassDescription* MetaTypeDescriptor<RenderObject_HLSMovie>::Get() {
    return MetaBuildDescription<RenderObject_HLSMovie>(&hlsmovieobject::DescribeMovie);
}

MetaClassDescription* RenderObject_HLSMovie::GetMetaClassDescription() const {
    return GetTypeDescription<RenderObject_HLSMovie>();
}

// Without an agent the object stays unnamed and registers no callback. With one, the callback is
// added before the callbacks are fired, so that OnVisible can take up the visibility already set
// instead of waiting for its next change.
RenderObject_HLSMovie::RenderObject_HLSMovie(Agent* agent)
    : RenderObjectBase_PerView(agent != nullptr ? agent->GetScene() : nullptr, kKind, 0), mpAgent(agent) {
    if (agent == nullptr)
        return;
    mName = Symbol(agent->GetName().c_str());
    if (PropertySet* props = agent->GetAgentProperties()) {
        props->AddKeyCallback(hlsmovieobject::kVisibleKey, MakeTypedMethodCallback(this, &RenderObject_HLSMovie::OnVisible));
        props->FireAllKeyCallbacks(this);
    }
}

// The callback holds a pointer to this object, so it has to go before the object does; otherwise a
// later property change would call into freed memory. The agent may already be gone, hence the
// test.
RenderObject_HLSMovie::~RenderObject_HLSMovie() {
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    ReleaseTextures();
    mpAgent = nullptr;
}

// Keeps to one movie object per agent: a second call finds the first and does nothing. Once the
// node has accepted the object it is the node's; if AddObjData returns null it is still ours and
// is deleted here.
void RenderObject_HLSMovie::CreateForAgent(Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr || FindForAgent(agent) != nullptr)
        return;
    auto* movie = new RenderObject_HLSMovie(agent);
    if (agent->GetNode()->AddObjData(movie, Symbol()) == nullptr)
        delete movie;
}

RenderObject_HLSMovie* RenderObject_HLSMovie::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<RenderObject_HLSMovie>(Symbol());
}

void RenderObject_HLSMovie::OnVisible(const bool& visible) { SetCategoryFlag(kCategoryVisible, visible); }

// Looked up on each call rather than stored, so callers must handle null when the agent or its
// attachment is gone.
HLSMovieAttachment* RenderObject_HLSMovie::Movie() const { return HLSMovieAttachment::FindForAgent(mpAgent.Get()); }

// Leaves mpLastFrame alone. Resetting mCurrent is what makes TakeFrame copy again, even when the
// player hands over the same buffer.
void RenderObject_HLSMovie::ReleaseTextures() {
    for (K3Texture*& texture : mpTextures) {
        if (texture != nullptr)
            K3RenderResource::Destroy(texture);
        texture = nullptr;
    }
    mCurrent = -1;
}

bool RenderObject_HLSMovie::CopyFrame(const HLSMovieFrame& frame) {
    // The target is the texture not shown last: from -1 the order is 0, 1, 0, 1. The current
    // picture is thus not overwritten by the next one.
    const int32_t next = mCurrent == 0 ? 1 : 0;
    K3Texture*& texture = mpTextures[next];
    // Checking one texture is enough, because both are made together with the same size.
    const bool resized = texture == nullptr || int32_t(texture->mWidth) != frame.mWidth ||
                         int32_t(texture->mHeight) != frame.mHeight;
    if (resized) {
        // A frame of another size: both textures are made anew rather than written past.
        ReleaseTextures();
        for (K3Texture*& made : mpTextures) {
            // The loop variable refers to the array slot, so a texture whose Create fails is
            // already stored there and ReleaseTextures destroys it along with the other.
            made = new K3Texture();
            made->mName = "hls movie frame";
            K3TextureCreateDesc desc;
            desc.mSurfaceFormat = eSurface_RGBA8;
            desc.mWidth = uint16_t(frame.mWidth);
            desc.mHeight = uint16_t(frame.mHeight);
            if (!made->Create(desc)) {
                ReleaseTextures();
                return false;
            }
        }
    }
    // The frame's rows are tightly packed RGBA, as the texture takes them: they are sent as
    // they are, without a copy of their own.
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbCallerSuppliesData = 1;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    if (!mpTextures[next]->LockSurface(&locked, params, false))
        return false;
    // The lock supplies no memory of its own here, so it is pointed at the frame's pixels. The
    // cast only satisfies the field's type. At 4 bytes a pixel, a 640 x 360 frame has a row pitch
    // of 2,560 and a slice pitch of 921,600.
    locked.mpData = const_cast<uint8_t*>(frame.mPixels.data());
    locked.mRowPitch = uint32_t(frame.mWidth) * 4;
    locked.mSlicePitch = locked.mRowPitch * uint32_t(frame.mHeight);
    mpTextures[next]->UnlockSurface(&locked);
    // Moved only after the upload, so a failed lock leaves the earlier picture current.
    mCurrent = next;
    return true;
}

// True means that the current texture holds a picture to draw, not that a new one arrived.
bool RenderObject_HLSMovie::TakeFrame() {
    HLSMovieAttachment* movie = Movie();
    if (movie == nullptr)
        return false;
    HLSMoviePlayer& player = movie->GetEntry().GetPlayer();
    // No frame of the current source yet: the textures may still hold the last source's.
    if (!player.Update())
        return false;
    const HLSMovieFrame* frame = player.SubmitFrame();
    // The buffer must hold the whole picture, since the upload reads width x height x 4 bytes from
    // it. A missing or short frame is passed over and the last copied picture, if there is one,
    // stays on show.
    if (frame == nullptr || frame->mWidth <= 0 || frame->mHeight <= 0 ||
        frame->mPixels.size() < size_t(frame->mWidth) * size_t(frame->mHeight) * 4)
        return mCurrent >= 0;
    // The player hands over its two buffers in turn: another buffer is a new frame.
    if (frame != mpLastFrame || mCurrent < 0) {
        if (!CopyFrame(*frame)) {
            ConsolePrintf("Movie '%s': a %d x %d frame could not be copied into its texture\n", mName.AsCString(),
                          frame->mWidth, frame->mHeight);
            return false;
        }
        // Remembered only after a successful copy, so a frame that failed is tried again at the
        // next draw.
        mpLastFrame = frame;
    }
    return true;
}

// Draws only in views of type 0 whose slot mask includes the pass. The effect variant is found
// before TakeFrame, so no frame is uploaded when there is nothing to draw it with.
void RenderObject_HLSMovie::DrawView(::RenderView& view) {
    using namespace hlsmovieobject;
    Agent* agent = mpAgent.Get();
    HLSMovieAttachment* movie = Movie();
    RenderPass* pass = view.GetPass(kPassNoShadows);
    if (view.mParams.mViewType != 0 || agent == nullptr || movie == nullptr || pass == nullptr ||
        (view.mSlotMask[0] & (1u << kPassNoShadows)) == 0)
        return;
    const drawsupport::DrawContext context = drawsupport::ContextOf(*pass);
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(kEffectRGB, 0, 0, -1);
    K3EffectCacheVariant* variant =
        program != nullptr ? K3EffectCache::GetEffectForFrame(context.mpFrame, context.mFrameNumber, program, 0) : nullptr;
    if (variant == nullptr || context.mpHeap == nullptr)
        return;
    // Without a movie (no source, or it was emptied) the player has no frame: nothing is drawn
    // until a new source brings one.
    if (!movie->GetEntry().GetPlayer().HasMovie() || !TakeFrame())
        return;
    K3EffectParameters set;
    drawsupport::DrawBlocks blocks;
    if (!drawsupport::AddBlocks(context, &set, true, nullptr, &blocks) || !FillCamera(context, view, *pass, blocks.mpView))
        return;
    const Transform world = agent->GetWorldTransform();
    Matrix4 object;
    // The quad's corners lie at -0.5 and 0.5, so scaling by the movie's size centres it on the
    // agent: a width of 4 reaches from -2 to 2 along the agent's own x axis.
    object.SetScaleRotationTranslation(Vector3(movie->GetWidth(), movie->GetHeight(), 1.0f), world.mRot, world.mTrans);
    BufferObject_Fill(blocks.mpObject, object, ObjectRecord());
    const float noClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // White, so that the colour does not tint the movie.
    BufferSimple_FillColor(blocks.mpSimple, Color(1.0f, 1.0f, 1.0f, 1.0f), noClip);
    if (context.mpFrame != nullptr)
        blocks.mpGroup->MarkUsed(context.mpFrame);
    K3Texture* texture = GetCurrentTexture();
    K3EffectParameterGroup* frame = set.AddSingleParameter(*context.mpHeap, kParameterRGB);
    if (texture == nullptr || frame == nullptr || !frame->SetTexture(kParameterRGB, texture, kMovieSampler))
        return;
    if (context.mpFrame != nullptr)
        texture->MarkUsed(*context.mpFrame);
    // The instance is added to the pass last, when its parameters are complete; the returns above
    // therefore leave no half-filled item behind.
    K3RenderInst* item = pass->NewInstWithParameters(set);
    if (item == nullptr)
        return;
    item->mpVariant = variant;
    item->mpVertexState = DefaultRenderResources::GetDefaultVertexState(kCentredQuadState, context.mFrameNumber);
    item->SetVertexRange(0, 4);
    // The four vertices of the strip make two triangles.
    item->SetPrimitives(kTriangleStrip, 0, 2, 1);
    item->mRenderState = K3RenderStateBlock::GetDefault();
    // Unlike the overlays, the movie is part of the scene: nearer geometry hides it, and it writes
    // depth to hide what lies behind. With culling off it shows from both sides.
    item->mRenderState.SetValue(eRSF_DepthTest, 1);
    item->mRenderState.SetValue(eRSF_DepthWrite, 1);
    item->mRenderState.SetValue(eRSF_DepthFunc, 3);
    item->mRenderState.SetValue(eRSF_CullMode, 0);
}

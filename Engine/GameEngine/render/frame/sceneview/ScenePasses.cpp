/*
 * Describes, orders and adds the passes a scene draws into its views. AddFullViewPasses asks
 * ListFullViewPasses for the ordered kinds; for each one GetScenePassDesc picks targets and
 * clears, and AddScenePass turns that description into a pass per view. GetFullViewPassReads then
 * names the targets to hold until the pass has run, and callbacks in the settings let post effects
 * slot in between. The passes are tied together through shared targets: a later pass often draws
 * over what an earlier one left, so the order of the list and the choice of clears depend on each
 * other.
 */
#include "render/frame/sceneview/ScenePasses.h"

#include "render/frame/RenderFrameGraph.h"

namespace {

// Render-target identifiers the scene passes use.
enum : int32_t {
    kTargetBackBuffer = 0,
    kTargetHDRBackBuffer = 1,
    kTargetDepth = 3,
    kTargetGBuffer0 = 4,
    kTargetGBuffer1 = 5,
    kTargetVelocity = 6,
    kTargetLinearDepth = 7,
    kTargetAlphaLinearDepth = 8,
    kTargetOcclusion = 10,
    kTargetEnvLightShadows = 11,
    kTargetQuarterBackBuffer = 12,
    kTargetQuarterLinearDepth = 14,
    kTargetLinesStencil = 41,
};

// Starts a description with every colour slot at -1, so a kind binds only the colours it sets
// afterwards.
ScenePassDesc PassOn(int32_t kind, int32_t depth) {
    ScenePassDesc desc;
    desc.mKind = kind;
    desc.mTargets.Init(-1);
    desc.mTargets.SetDepth(depth);
    return desc;
}

// `first` decides only whether the first view's own pass carries these clears. Views after the
// first get a clear pass whenever one of the three flags is set, whatever `first` says.
void SetClears(ScenePassDesc& desc, bool colour, bool depth, bool stencil, bool first) {
    desc.mbClearColor = colour;
    desc.mbClearDepth = depth;
    desc.mbClearStencil = stencil;
    desc.mbClearInFirstPass = first;
}

// The HDR back buffer, with the second G-buffer target beside it for the brush away from
// level 0.
void SetMainTargets(ScenePassDesc& desc, const ScenePassContext& context) {
    desc.mTargets.SetColor(kTargetHDRBackBuffer, 0);
    // At level 0 the brush target is bound by the G-buffer pass instead. Level 3 runs that pass
    // too, so there both it and the main passes bind the target.
    if (context.mbBrushActive && context.mTechniqueLevel != 0)
        desc.mTargets.SetColor(kTargetGBuffer1, 1);
}

// The stencil setting wins over the MSAA quality. Without it, quality 4 gives target 43, while a
// quality other than 2, 4 or 8, such as 0, falls back to the stencil target 41.
int32_t LinesTarget(const ScenePassContext& context) {
    if (context.mbNPRStencilLines)
        return kTargetLinesStencil;
    switch (context.mNPRMSAAQuality) {
        case 2: return 42;
        case 4: return 43;
        case 8: return 44;
        default: return kTargetLinesStencil;
    }
}

bool HasClears(const ScenePassDesc& desc) { return desc.mbClearColor || desc.mbClearDepth || desc.mbClearStencil; }

// `kind` can differ from desc.mKind: the clear pass put before a further view takes the Clear slot
// but keeps the targets and clear values of the pass it serves. No clear flags are set here; the
// caller adds them with CopyClears where they belong.
RenderPassParams PassParamsFor(const ScenePassDesc& desc, const ScenePassContext& context, int32_t kind) {
    RenderPassParams params;
    params.mTargets = desc.mTargets;
    params.mSlot = kind;
    params.mKind = GetRenderPassSlotKind(kind);
    params.mMarkerId = desc.mExtra;
    // A scene pass that clears its colour clears to the scene's background, as a plain view does
    // (not to the target's own clear colour).
    for (int i = 0; i < 4; ++i) params.mClearColor[i] = context.mClearColor[i];
    // The low-resolution layer clears to its target's own values (nothing drawn, alpha 1: the
    // whole image shows through the composite after it), never to the scene's background.
    params.mOwnClearValues = desc.mKind == eScenePass_Downsampled ? 0 : 1;
    // A pass with no targets at all draws straight to the back buffer.
    bool anyTarget = desc.mTargets.mDepth.mID != -1;
    // One bound target, depth or colour, is enough to keep the pass off the back buffer path.
    // Passes with only depth, or only colour as the lines have, therefore still count as having
    // targets.
    for (const K3RenderTargetIDEntry& color : desc.mTargets.mColor) anyTarget = anyTarget || color.mID != -1;
    params.mBackBuffer = anyTarget ? 0 : 1;
    if (desc.mbGameViewPort) {
        params.mOwnViewport = 1;
        params.mXFraction = context.mGameView[0];
        params.mYFraction = context.mGameView[1];
        params.mWidthFraction = context.mGameView[2];
        params.mHeightFraction = context.mGameView[3];
    }
    return params;
}

// Kept apart from PassParamsFor because the same description yields passes with and without
// clears, depending on the view's place in the list.
void CopyClears(RenderPassParams& params, const ScenePassDesc& desc) {
    params.mClearColorFlag = desc.mbClearColor;
    params.mClearDepthFlag = desc.mbClearDepth;
    params.mClearStencilFlag = desc.mbClearStencil;
}

// A sub-view pass goes into a new sub-view of the first view for every view: the passes drawn
// there (the lines) are resolved in the first view right after them.
RenderView* TargetViewOf(RenderView* view, RenderView* first, const ScenePassDesc& desc) {
    // Each call makes another sub-view, and all of them hang off `first`: three views give three
    // sub-views of views[0], none of views[1] or views[2].
    if (!desc.mbSubView) return view;
    static const uint8_t kAfterParent[3] = {1, 1, 0};
    return first->CreateSubViewLike(kAfterParent);
}

}  // namespace

// Views are handled in order, and a failure stops at once without taking back what was added. A
// null result can therefore leave passes, or a lone clear pass, in the earlier views.
RenderPass* AddScenePass(const ScenePassDesc& desc, RenderView* const* views, int32_t count,
                         const ScenePassContext& context, const char* name) {
    if (count < 1 || views == nullptr || context.mpUses == nullptr) return nullptr;
    FrameRenderTargets& uses = *context.mpUses;
    RenderPass* last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // views[0] is tested for every view because sub-view passes are created on it. A null view
        // anywhere in the list ends the call.
        RenderView* view = views[i] != nullptr && views[0] != nullptr ? TargetViewOf(views[i], views[0], desc) : nullptr;
        if (view == nullptr) return nullptr;
        // All views share the same targets, so each further view must clear what the one before it
        // left. A G-buffer pass over three views makes five passes: one that clears by itself,
        // then a clear and a draw for each of the other two.
        if (HasClears(desc) && i > 0) {
            RenderPassParams clear = PassParamsFor(desc, context, eScenePass_Clear);
            CopyClears(clear, desc);
            RenderPass* clearPass = view->AddPass(clear, uses);
            if (clearPass == nullptr) return nullptr;
            clearPass->SetName("Scene Clear \"%s\"", name);
        }
        RenderPassParams params = PassParamsFor(desc, context, desc.mKind);
        if (i == 0 && desc.mbClearInFirstPass) CopyClears(params, desc);
        last = view->AddPass(params, uses);
        if (last == nullptr) return nullptr;
        last->SetName("Scene \"%s\"", name);
    }
    // This is the last view's pass, so a target tied to it stays alive until all the views have
    // drawn.
    return last;
}

// Sets the pass kind directly and leaves the slot and targets at their defaults, as a dispatch
// needs only its size. Of `context` only mpUses is read, so the other fields may stay unset.
RenderPass* AddSceneComputePass(RenderView* view, const ScenePassContext& context, int32_t width, int32_t height) {
    if (view == nullptr || context.mpUses == nullptr) return nullptr;
    RenderPassParams params;
    params.mKind = 1;
    params.mWidth = width;
    params.mHeight = height;
    RenderPass* pass = view->AddPass(params, *context.mpUses);
    if (pass != nullptr) pass->SetName("Scene Compute");
    return pass;
}

const char* GetScenePassName(int32_t kind) {
    switch (kind) {
        case eScenePass_GBuffer: return "GBuffer";
        case eScenePass_GBufferSimple: return "GBuffer_Simple";
        case eScenePass_SSS: return "SSS";
        case eScenePass_MainShadows: return "Main_Shadows";
        case eScenePass_MainPostShadows: return "Main_PostShadows";
        case eScenePass_MainAlpha: return "Main_Alpha";
        case eScenePass_AfterPostEffects:
        case eScenePass_AfterPostEffectsLate: return "Main_AfterPostEffects";
        case eScenePass_Downsampled: return "Downsampled";
        case eScenePass_Glow: return "Glow";
        case eScenePass_Velocity: return "Velocity";
        case eScenePass_ForceLinearDepth: return "ForceLinearDepth";
        case eScenePass_MainLines: return "Main_Lines";
        case eScenePass_LinesCSGBuffer: return "LinesCS_GBuffer";
        // Matches GetScenePassDesc, which turns an unknown kind into a Clear pass.
        default: return "Clear";
    }
}

// Every kind starts with the depth target and no colour; the cases below change only what differs.
// The result depends on the arguments alone, so a description can be fetched and adjusted before
// it goes to AddScenePass.
ScenePassDesc GetScenePassDesc(int32_t kind, const ScenePassContext& context, bool fullPath, bool direct) {
    const bool simpleLevel = context.mTechniqueLevel == 1 || context.mTechniqueLevel == 2;
    ScenePassDesc desc = PassOn(kind, kTargetDepth);
    switch (kind) {
        case eScenePass_GBuffer: {
            // Slots are packed without gaps, so the linear depth's slot varies: slot 1 with the
            // brush off, slot 2 with it on. Whatever is drawn here must write its outputs in the
            // same arrangement.
            int32_t slot = 0;
            desc.mTargets.SetColor(kTargetGBuffer0, slot++);
            if (context.mbBrushActive) desc.mTargets.SetColor(kTargetGBuffer1, slot++);
            if (!context.mbLinearDepth) desc.mTargets.SetColor(kTargetLinearDepth, slot++);
            SetClears(desc, true, true, true, true);
            break;
        }
        case eScenePass_GBufferSimple:
            SetMainTargets(desc, context);
            SetClears(desc, true, true, true, true);
            break;
        case eScenePass_SSS:
            SetClears(desc, true, false, false, false);
            break;
        case eScenePass_MainShadows:
            SetMainTargets(desc, context);
            // On the full path this is the first main pass to draw into the HDR target, so it
            // clears the colour. At the other levels GBufferSimple has already drawn there, and a
            // clear would wipe its image.
            SetClears(desc, fullPath, false, false, true);
            break;
        case eScenePass_MainPostShadows:
        case eScenePass_MainAlpha:
            SetMainTargets(desc, context);
            break;
        case eScenePass_AfterPostEffects:
        case eScenePass_AfterPostEffectsLate:
            if (direct) {
                // Depth must go as well: with no target left, PassParamsFor marks the pass as
                // drawing to the back buffer, and the view port flag then limits it to the game
                // view.
                desc.mTargets.SetDepth(-1);
                desc.mbGameViewPort = 1;
            } else {
                desc.mTargets.SetColor(kTargetBackBuffer, 0);
            }
            break;
        case eScenePass_Downsampled:
            desc.mTargets.SetDepth(-1);
            desc.mTargets.SetColor(kTargetQuarterBackBuffer, 0);
            // Cleared in the first view too: a pass with nothing drawn and no clear is skipped,
            // and the pooled layer's old contents would then be laid over the image.
            SetClears(desc, true, false, false, true);
            break;
        case eScenePass_Glow:
            desc.mTargets.SetColor(kTargetGBuffer0, 0);
            // On the full path the G-buffer pass has written this same target earlier in the
            // frame, so a clear here would destroy its contents.
            SetClears(desc, simpleLevel, false, false, false);
            break;
        case eScenePass_Velocity:
            desc.mTargets.SetColor(kTargetVelocity, 0);
            SetClears(desc, true, false, false, false);
            break;
        case eScenePass_ForceLinearDepth:
            desc.mTargets.SetColor(kTargetAlphaLinearDepth, 0);
            SetClears(desc, true, false, false, false);
            break;
        case eScenePass_MainLines:
            desc.mTargets.SetDepth(-1);
            desc.mTargets.SetColor(LinesTarget(context), 0);
            desc.mbSubView = 1;
            SetClears(desc, true, false, false, false);
            break;
        case eScenePass_LinesCSGBuffer:
            // Depth and stencil only: this kind runs first in the list, and the forced linear
            // depth pass after it uses the same depth target without clearing it.
            SetClears(desc, false, true, true, true);
            break;
        default:
            desc.mKind = eScenePass_Clear;
            break;
    }
    return desc;
}

RenderPass* AddNamedScenePass(int32_t kind, RenderView* const* views, int32_t count, const ScenePassContext& context,
                              bool fullPath, bool direct) {
    return AddScenePass(GetScenePassDesc(kind, context, fullPath, direct), views, count, context,
                        GetScenePassName(kind));
}

namespace {

// Collects kinds in the caller's array and drops those beyond its capacity. The longest list,
// level 0 with every option on, has 13 kinds, so the limit of 16 leaves room for three more.
struct FullViewPassList {
    int32_t* mpKinds;
    int32_t mCount = 0;
    void Add(int32_t kind) {
        if (mCount < kMaxFullViewPasses) mpKinds[mCount++] = kind;
    }
};

bool IsFullPath(int32_t level) { return level == 0 || level == 3; }

}  // namespace

// The order is what callers rely on, as passes build on each other's targets. Level 1 with every
// option off gives six kinds: GBufferSimple, MainShadows, MainPostShadows, MainAlpha and the two
// end passes.
int32_t ListFullViewPasses(const FullViewSettings& settings, int32_t* pOut) {
    FullViewPassList list{pOut};
    const int32_t level = settings.mTechniqueLevel;
    const bool full = IsFullPath(level);
    if (full) {
        if (settings.mbLinearDepthPasses) {
            list.Add(eScenePass_LinesCSGBuffer);
            list.Add(eScenePass_ForceLinearDepth);
        }
        list.Add(eScenePass_GBuffer);
        if (settings.mbGlow) list.Add(eScenePass_Glow);
        // Level 3 takes the full path without these two, so the motion blur setting has no effect
        // there.
        if (level == 0) {
            if (settings.mbMotionBlur) list.Add(eScenePass_Velocity);
            list.Add(eScenePass_SSS);
        }
    } else {
        if (settings.mbLinearDepthPasses) list.Add(eScenePass_ForceLinearDepth);
        list.Add(eScenePass_GBufferSimple);
    }
    list.Add(eScenePass_MainShadows);
    list.Add(eScenePass_MainPostShadows);
    if (settings.mbNPRLines) list.Add(eScenePass_MainLines);
    list.Add(eScenePass_MainAlpha);
    // On the full path the glow is a post effect (its buffer is made from the lit image).
    if (!full && settings.mbGlow) list.Add(eScenePass_Glow);
    if (settings.mbLowResAlpha) list.Add(eScenePass_Downsampled);
    list.Add(eScenePass_AfterPostEffects);
    list.Add(eScenePass_AfterPostEffectsLate);
    return list.mCount;
}

// Lists only reads beyond the pass's own targets; a kind without a case has none. The lines pass
// has the most, three. A new read must fit within kMaxScenePassReads, since the lambda drops the
// excess silently and the target would not be held.
int32_t GetFullViewPassReads(int32_t kind, const FullViewSettings& settings, int32_t* pOut) {
    int32_t count = 0;
    const auto read = [&](int32_t id) {
        if (count < kMaxScenePassReads) pOut[count++] = id;
    };
    switch (kind) {
        case eScenePass_MainShadows:
            read(kTargetOcclusion);
            read(kTargetEnvLightShadows);
            break;
        case eScenePass_MainPostShadows: read(kTargetEnvLightShadows); break;
        case eScenePass_Downsampled: read(kTargetQuarterLinearDepth); break;
        case eScenePass_MainLines:
            if (settings.mbFlagZeroObjects) {
                read(kTargetLinearDepth);
                read(kTargetAlphaLinearDepth);
                read(kTargetDepth);
            }
            break;
        case eScenePass_MainAlpha:
            if (settings.mbFlagZeroObjects || settings.mbParticleLinearDepth) {
                read(kTargetLinearDepth);
                if (settings.mbNPRLines) read(kTargetAlphaLinearDepth);
            }
            break;
        default: break;
    }
    return count;
}

// A kind whose pass can't be added is left out of the count, but the loop goes on, and its steps
// and callbacks still run. Callbacks must not assume that the pass next to them exists.
int32_t AddFullViewPasses(const FullViewSettings& settings, RenderView* const* views, int32_t count,
                          const ScenePassContext& context) {
    int32_t kinds[kMaxFullViewPasses];
    const int32_t total = ListFullViewPasses(settings, kinds);
    const bool full = IsFullPath(settings.mTechniqueLevel);
    int32_t added = 0;
    bool lit = false;
    const auto step = [&settings](int32_t at) {
        if (settings.mpStep != nullptr) settings.mpStep(settings.mpPostUser, at);
    };
    for (int32_t i = 0; i < total; ++i) {
        // The lighting step comes before whichever of these is listed first: Velocity at level 0
        // with motion blur, SSS at level 0 without it, MainShadows at level 3. `lit` keeps it to
        // one call, and the simple levels never make it.
        const bool litPass = kinds[i] == eScenePass_Velocity || kinds[i] == eScenePass_SSS ||
                             kinds[i] == eScenePass_MainShadows;
        if (full && litPass && !lit) {
            lit = true;
            step(eFullViewStep_Lighting);
        }
        bool direct = false;
        if (kinds[i] == eScenePass_AfterPostEffects) {
            // Read before the callback runs, so a change the callback makes to this setting comes
            // too late for the pass.
            direct = settings.mbDirectEnd;
            if (settings.mpPostEffects != nullptr) settings.mpPostEffects(settings.mpPostUser);
        }
        if (kinds[i] == eScenePass_AfterPostEffectsLate) {
            direct = settings.mbLastEnd;
            if (settings.mpResolve != nullptr) settings.mpResolve(settings.mpPostUser);
        }
        if (kinds[i] == eScenePass_Downsampled) step(eFullViewStep_BeforeDownsampled);
        RenderPass* pass = AddNamedScenePass(kinds[i], views, count, context, full, direct);
        if (pass != nullptr) {
            ++added;
            int32_t reads[kMaxScenePassReads];
            const int32_t readCount = GetFullViewPassReads(kinds[i], settings, reads);
            // `pass` belongs to the last view, so the targets read are held until that view has
            // drawn. A non-null pass also implies that mpUses is set, as AddScenePass checks it.
            for (int32_t r = 0; r < readCount; ++r) pass->AddReleaseTarget(*context.mpUses, reads[r]);
        }
        if (kinds[i] == eScenePass_Downsampled) step(eFullViewStep_Downsampled);
        if (kinds[i] == eScenePass_AfterPostEffectsLate) step(eFullViewStep_End);
        if (kinds[i] == eScenePass_MainPostShadows) step(eFullViewStep_PostShadows);
        if (kinds[i] == eScenePass_MainLines) step(eFullViewStep_Lines);
        if (kinds[i] == eScenePass_MainAlpha) step(eFullViewStep_Alpha);
    }
    return added;
}

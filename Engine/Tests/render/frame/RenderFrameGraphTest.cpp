// Frame graphs built on a heap and executed on a recording device: viewports, names, slots,
// shared camera blocks, balanced target uses over many frames and the execution cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"

namespace {

// Each device call as one line of text.
class RecordingDevice final : public RenderGraphDevice {
public:
    // The ways of binding get different words, so a test can tell which one the graph chose. The
    // target set itself is not recorded.
    void SetTargets(const K3RenderTargetSet&, const RenderTargetClear& c) override { Add("targets", c); }
    void SetTargetsKeepDepth(const K3RenderTargetSet&, const RenderTargetClear& c) override { Add("keepdepth", c); }
    void SetBackBufferTargets(const RenderTargetClear& c) override { Add("backbuffer", c); }
    void PushTargets(const K3RenderTargetSet&, const RenderTargetClear& c) override { Add("push", c); }
    void PopTargets() override { mCalls.push_back("pop"); }
    // The frame brackets, apart from the calls the execution cases compare.
    void BeginFrame() override { mBrackets.push_back("frame"); }
    void EndFrame() override { mBrackets.push_back("end frame"); }
    void Clear(const RenderTargetClear& c) override { Add("clear", c); }
    // Kept out of mCalls, so the expected texts of the execution cases leave viewport changes out.
    void SetViewport(const PixelViewport& v) override {
        mViewports.push_back(v);
    }
    // A fixed grey; it never appears in the recorded text, which notes only which parts are
    // cleared.
    void GetBackBufferClearColor(float pOut[4]) override {
        for (int i = 0; i < 4; ++i)
            pOut[i] = 0.25f;
    }
    // Records just the pass's name, which is why the tests give their passes distinct ones.
    void DrawPass(const RenderPass& pass, RenderTargetTable&, const Vector4*, uint32_t) override {
        mCalls.push_back(std::string("draw ") + pass.GetName());
    }
    void BeginFrameTargets() override {
        // The number of calls so far places the bracket among them: 0 means before the first call,
        // the full count means after the last.
        mBeginTargetsAt = int32_t(mCalls.size());
        mBrackets.push_back("frame targets");
    }
    void EndFrameTargets() override {
        mEndTargetsAt = int32_t(mCalls.size());
        mBrackets.push_back("end frame targets");
    }
    void SetPassTargets(const PassTargetFormats& formats) override { mFormats.push_back(formats); }
    // Joins the calls with "; ". An empty text means that the device was asked for nothing, which
    // several cases expect.
    std::string Calls() const {
        std::string text;
        for (const std::string& call : mCalls)
            text += (text.empty() ? "" : "; ") + call;
        return text;
    }

    std::vector<std::string> mCalls;
    std::vector<std::string> mBrackets;
    std::vector<PixelViewport> mViewports;
    std::vector<PassTargetFormats> mFormats;  // one per pass drawn
    // -1 stays in place when the graph never opens or closes the bracket.
    int32_t mBeginTargetsAt = -1, mEndTargetsAt = -1;  // call counts when the frame's targets began and ended

private:
    // Appends the clear flags in the fixed order c, d, s. Colour alone gives "keepdepth clear:c",
    // all three give "targets clear:cds", and no flag leaves the bare word.
    void Add(const char* what, const RenderTargetClear& c) {
        std::string call = what;
        if (c.mbClearColor || c.mbClearDepth || c.mbClearStencil)
            call += std::string(" clear:") + (c.mbClearColor ? "c" : "") + (c.mbClearDepth ? "d" : "") +
                    (c.mbClearStencil ? "s" : "");
        mCalls.push_back(call);
    }
};

// Hands out textures and counts those not given back.
struct CountingPool {
    // Keeps each texture alive until the pool goes, so the raw pointers handed out stay valid even
    // after their release. Nothing is reused.
    std::vector<std::unique_ptr<K3Texture>> mTextures;
    // Acquires minus releases; has to be back at 0 after a run.
    int32_t mOutstanding = 0;
    RenderTargetTablePool Get() {
        RenderTargetTablePool pool;
        // The callbacks are plain function pointers and cannot capture, so the pool travels as the
        // user pointer. It has to stay at the same address for as long as a graph may call it.
        pool.mpUser = this;
        pool.mpAcquire = [](const RenderTargetDescription&, const char*, void* user) {
            auto* self = static_cast<CountingPool*>(user);
            self->mTextures.push_back(std::make_unique<K3Texture>());
            ++self->mOutstanding;
            return self->mTextures.back().get();
        };
        // Only counts. The texture pointer is not matched with one handed out, so the tests check
        // the balance, not the identity.
        pool.mpRelease = [](K3Texture*, void* user) { --static_cast<CountingPool*>(user)->mOutstanding; };
        return pool;
    }
};

// One frame: its heap, use counter and graph with one scene.
struct Frame {
    // First member because the other two are constructed with it.
    LinearHeap mHeap{64 * 1024};
    FrameRenderTargets mUses{mHeap, 1280, 720, 1.0f};
    // Has no render frame behind it: these tests look at the device calls and never process
    // resource updates.
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mpScene = nullptr;

    // The parameter tables are set up before a pass is made, since camera blocks are laid out from
    // them. This runs for each Frame, so also many times in one process.
    Frame() {
        K3EffectParameterTables::Initialize();
        mGraph.SetGameViewSize(1280, 720);
        mpScene = mGraph.CreateEmptyScene();
    }
    // Without arguments the view has no camera and no border.
    RenderView* View(Camera* camera = nullptr, int32_t border = 0) {
        RenderViewParams params;
        params.mpCamera = camera;
        params.mBorder = border;
        return mGraph.CreateView(mpScene, params);
    }
    // Each call declares a new target, so two calls with the same size still give different ids.
    int32_t Target(uint32_t size = 64) { return mUses.DeclareSized(size, size, eRenderTargetUsage_RGBA8, 0); }
    // Derives the kind from the slot so that the two agree. -1 as target means none; the test then
    // sets a size itself or marks the back buffer.
    static RenderPassParams Pass(int32_t target, int32_t slot = 17) {
        RenderPassParams params(target);
        params.mSlot = slot;
        params.mKind = GetRenderPassSlotKind(slot);
        return params;
    }
    // The items are bare instances without an effect; they only make the pass count as having
    // something to draw. With 0 items the pass stays in the view but is not drawn.
    RenderPass* Add(RenderView* view, const RenderPassParams& params, const char* name, int32_t items = 1) {
        RenderPass* pass = view->AddPass(params, mUses);
        pass->SetName("%s", name);
        for (int32_t i = 0; i < items; ++i)
            pass->NewInst();
        return pass;
    }
    // The pool has to be set before Execute asks for textures. Returns Execute's result, which is
    // true only if a pass bound the back buffer.
    bool Run(RecordingDevice& device, CountingPool& pool) {
        mGraph.GetTargets().SetPool(pool.Get());
        EXPECT_TRUE(mGraph.Prepare(mUses));
        return mGraph.Execute(device, nullptr, 1);
    }
};

}  // namespace

TEST(RenderFrameGraph, PassSizesAndViewports) {
    Frame f;
    RenderView* view = f.View(nullptr, 2);
    // No target and no size: the pass gets width 0 and an empty viewport, but still the full depth
    // range of 0 to 1.
    RenderPass* none = view->CreatePass(RenderPassParams(), f.mUses);
    EXPECT_EQ(none->mWidth, 0);
    const PixelViewport zero = none->mViewport;
    EXPECT_EQ(zero.mWidth, 0);
    EXPECT_EQ(zero.mOriginX, 0);
    EXPECT_EQ(zero.mMinDepth, 0.0f);
    EXPECT_EQ(zero.mMaxDepth, 1.0f);
    RenderPass* sized = view->CreatePass(Frame::Pass(f.Target(100)), f.mUses);  // size of its target
    EXPECT_EQ(sized->mWidth, 100);
    EXPECT_EQ(sized->mViewport.mWidth, 96);  // border 2 on each side
    EXPECT_EQ(sized->mViewport.mOriginY, 2);
    RenderPassParams own = Frame::Pass(-1);
    own.mWidth = 200;
    own.mHeight = 100;
    own.mOwnViewport = 1;
    own.mXFraction = 0.5f;
    own.mWidthFraction = 0.5f;
    RenderPass* half = view->CreatePass(own, f.mUses);
    // The fractions apply to the full pass size and the border comes after: 0.5 * 200 + 2 = 102
    // for the origin, 0.5 * 200 - 4 = 96 for the width. The height has no fraction set and keeps
    // all of it, 100 - 4 = 96.
    EXPECT_EQ(half->mViewport.mOriginX, 102);
    EXPECT_EQ(half->mViewport.mWidth, 96);
    EXPECT_EQ(half->mViewport.mHeight, 96);
}

TEST(RenderFrameGraph, NamesAreCutTo1023Characters) {
    Frame f;
    RenderView* view = f.View();
    EXPECT_STREQ(view->GetName(), "View");
    EXPECT_STREQ(f.mpScene->GetName(), "Scene");
    // Longer than the limit, so the cut falls among the x characters and the "!" of the format is
    // lost with the rest.
    const std::string longName(1500, 'x');
    view->SetName("%s!", longName.c_str());
    EXPECT_EQ(std::string(view->GetName()), std::string(1023, 'x'));
    RenderPass* pass = view->AddPass(RenderPassParams(), f.mUses);
    // Passes, like views and scenes, have a default name until SetName replaces it.
    EXPECT_STREQ(pass->GetName(), "Pass");
    pass->SetName("Pass %d of %s", 3, "Main");
    EXPECT_STREQ(pass->GetName(), "Pass 3 of Main");
}

TEST(RenderFrameGraph, ASecondPassInASlotTakesItAndBothRun) {
    Frame f;
    RenderView* view = f.View();
    const int32_t target = f.Target();
    RenderPass* first = f.Add(view, Frame::Pass(target, 6), "first");
    RenderPass* second = f.Add(view, Frame::Pass(target, 6), "second");
    // The slot lookup returns the pass added last. The first is no longer reachable by slot but
    // stays in the view's item list, so it still runs.
    EXPECT_EQ(view->GetPass(6), second);
    EXPECT_NE(first, second);
    // One bit for each occupied slot, so two passes in slot 6 set the same single bit.
    EXPECT_EQ(view->mSlotMask[0], 1u << 6);
    EXPECT_EQ(view->NewInst(6) != nullptr, true);
    EXPECT_EQ(view->NewInst(5), nullptr);  // no pass in the slot: nothing, not a crash
    EXPECT_EQ(view->AddDispatch(K3EffectParameters()), nullptr);
    RecordingDevice device;
    CountingPool pool;
    // False because neither pass draws to the back buffer.
    EXPECT_FALSE(f.Run(device, pool));
    // Both passes have the same target, so it is bound and cleared once and "draw second" follows
    // without another bind.
    EXPECT_EQ(device.Calls(), "keepdepth clear:c; draw first; draw second");  // no depth entry: colour only
    EXPECT_EQ(pool.mOutstanding, 0);
}

TEST(RenderFrameGraph, PassesOfOneCameraKeyShareACameraBlock) {
    Frame f;
    Camera camera;
    camera.SetHFOV(1.0f);
    camera.SetNearClip(0.5f);
    camera.SetFarClip(50.0f);
    // No target, so the size is given here. It decides the viewport, which takes part in choosing
    // the shared block.
    RenderPassParams params = Frame::Pass(-1);
    params.mWidth = 1280;
    params.mHeight = 720;
    RenderView* a = f.View(&camera);
    RenderView* b = f.View(&camera);
    RenderPass* pa = a->AddPass(params, f.mUses);
    RenderPass* pb = b->AddPass(params, f.mUses);
    // Two views, one camera and equal viewports: a single block.
    EXPECT_EQ(f.mpScene->GetCameraBlockCount(), 1);
    // Compares pointers: both passes hold the very same group, not two with equal contents.
    EXPECT_EQ(pa->mPassParams.FindGroup(0), pb->mPassParams.FindGroup(0));
    f.View(&camera, 3)->AddPass(params, f.mUses);  // another border: another viewport
    EXPECT_EQ(f.mpScene->GetCameraBlockCount(), 2);
    f.View()->AddPass(params, f.mUses);  // another camera
    EXPECT_EQ(f.mpScene->GetCameraBlockCount(), 3);
    // The block's values are read only after Prepare.
    ASSERT_TRUE(f.mGraph.Prepare(f.mUses));
    const K3EffectParameterGroup* group = pa->mPassParams.FindGroup(0);
    ASSERT_NE(group, nullptr);
    K3EffectParameterEntry entry;
    ASSERT_TRUE(group->FindEntry(0, &entry) && entry.mpObject != nullptr);
    const auto* words = static_cast<const float*>(entry.mpObject);
    // The offset counts floats, as it is used directly as an index into `words`.
    const int32_t offset = K3EffectParameterTables::FindMember(0, "sBackbufferParams")->mOffset;
    EXPECT_FLOAT_EQ(words[offset + 0], 1.0f / 1280);
    EXPECT_FLOAT_EQ(words[offset + 3], -1.0f / 720);
    EXPECT_FLOAT_EQ(words[K3EffectParameterTables::FindMember(0, "sCameraFar")->mOffset], 50.0f);
}

TEST(RenderFrameGraph, DepthOfFieldSources) {
    Camera camera;
    camera.SetNearClip(1.0f);
    camera.SetFarClip(80.0f);
    ScenePostSettings scene;
    scene.mbDofEnabled = true;
    scene.mDofFar = 0.0f;  // becomes the camera's far clip
    // Below the smallest value allowed, so it comes out as 0.01.
    scene.mDofNearFalloff = 0.001f;
    // Above the range, so it comes out as 1.
    scene.mDofFarMax = 3.0f;
    RenderPostValues values;
    BuildDepthOfFieldValues(camera, scene, 3, 1280, &values);
    EXPECT_FLOAT_EQ(values.mDofFar, 80.0f);
    EXPECT_FLOAT_EQ(values.mDofNearFalloff, 0.01f);
    EXPECT_FLOAT_EQ(values.mDofFarMax, 1.0f);
    // Far clip minus near clip: 80 - 1.
    EXPECT_FLOAT_EQ(values.mDepthRange, 79.0f);
    EXPECT_FLOAT_EQ(values.mDofKernel, 2.0f);
    camera.SetDOFEnabled(true);  // the camera's own settings win
    camera.SetDOFFar(30.0f);
    camera.SetUseHQDOF(false);
    // Each call gets a fresh result, so values left from the call before cannot make a check pass.
    RenderPostValues own;
    BuildDepthOfFieldValues(camera, scene, 0, 1280, &own);
    // The scene is still enabled with its own far distance, so 30 proves that the camera's
    // settings took over.
    EXPECT_FLOAT_EQ(own.mDofFar, 30.0f);
    EXPECT_FLOAT_EQ(own.mDofKernel, 4.0f);
    // With both sources off, nothing is written and the fields keep their zeros.
    scene.mbDofEnabled = false;
    camera.SetDOFEnabled(false);
    RenderPostValues off;
    BuildDepthOfFieldValues(camera, scene, 0, 1280, &off);
    EXPECT_EQ(off.mDofKernel, 0.0f);
    EXPECT_EQ(off.mDepthRange, 0.0f);  // the camera's depth values come with depth of field only
    EXPECT_EQ(off.mCameraNear, 0.0f);
}

// The focal scale of the post and brush blocks is the camera's focal length, from its
// horizontal field of view whatever the viewport's aspect ratio.
TEST(RenderFrameGraph, PostValuesTakeTheCamerasFocalLength) {
    Camera camera;
    camera.SetHFOV(60.0f);
    // Set to something other than 1 on purpose: if the aspect ratio entered the formula, the
    // result would move away from 0.866.
    camera.SetAspectRatio(16.0f / 9.0f);
    camera.SetFarClip(50.0f);
    RenderPostValues values;
    FillCameraPostValues(camera, false, &values);
    // SetHFOV takes degrees. Half of 60 is 30, its tangent is 0.57735, and 1 / 1.1547 gives
    // 0.8660.
    EXPECT_NEAR(values.mCameraFocalScale, 0.8660254f, 1e-5f);  // 1 / (2 tan 30 degrees)
    EXPECT_FLOAT_EQ(values.mCameraFar, 50.0f);
}

// Graphs of declared targets written and read by passes of several views, one view disabled,
// release lists on views and passes: every frame gives back every texture it took.
TEST(RenderFrameGraph, UseCountsBalanceOverManyFrames) {
    // Shared by all frames, so a texture not given back in one frame would still be counted in the
    // next.
    CountingPool pool;
    // The remainders by 2, 3 and 4 used below repeat after 12 frames, so 40 frames go through each
    // combination at least three times.
    for (int32_t frame = 0; frame < 40; ++frame) {
        Frame f;
        const int32_t a = f.Target(), b = f.Target(32), c = f.Target(16);
        RenderView* main = f.View();
        f.Add(main, Frame::Pass(a, 3), "write a", frame % 3);
        f.Add(main, Frame::Pass(b, 4), "write b");
        // This view never draws into c; the release list alone gives it a use that has to be
        // counted down.
        main->AddReleaseTarget(f.mUses, c);
        RenderView* other = f.View();
        // On even frames the view is disabled. Its passes do not run, yet the uses they registered
        // on a, b and c must still be given up.
        other->mParams.mEnabled = uint8_t(frame % 2);
        f.Add(other, Frame::Pass(c), "write c", frame % 4);
        RenderPass* last = f.Add(other, Frame::Pass(a), "write a again");
        // Sits in the view that may be disabled, so b's last use is sometimes dropped without the
        // pass being drawn.
        last->AddReleaseTarget(f.mUses, b);
        // The third flag is the flip-on-push one, changed with the frame so that both ways of
        // returning to the parent are covered.
        const uint8_t flags[3] = {1, 1, uint8_t(frame % 2)};
        RenderView* nested = main->CreateSubView(flags, RenderViewParams());
        f.Add(nested, Frame::Pass(c), "nested");
        RecordingDevice device;
        f.Run(device, pool);
        EXPECT_EQ(pool.mOutstanding, 0) << "frame " << frame;
        // The pool's balance could hide errors that cancel out, so each target's own counter is
        // checked too.
        for (int32_t id : {a, b, c})
            EXPECT_EQ(f.mGraph.GetTargets().Find(id)->mRemainingUses, 0) << "frame " << frame << " id " << id;
        f.mGraph.Reset();
        EXPECT_EQ(f.mGraph.GetViewCount(), 0);
        // `main` can still be read here because the frame's heap lives on; Reset has emptied its
        // item list.
        EXPECT_EQ(main->mpFirstItem, nullptr);
    }
}

// The execution cases, each a small graph and the device calls it makes.
TEST(RenderFrameGraph, ExecutionCases) {
    // mBuild is a plain function pointer, so the lambdas below cannot capture. What they need
    // comes in as arguments, or through the static counter.
    struct Case {
        const char* mName;
        void (*mBuild)(Frame& f, RenderView* view, int32_t t1, int32_t t2, int32_t depth);
        const char* mCalls;
        // What Execute has to return: whether a pass bound the back buffer.
        bool mBackBuffer;
    };
    static int32_t sCallbacks = 0;
    const Case cases[] = {
        {"a pass without items or clears binds nothing but runs its callbacks",
         [](Frame& f, RenderView* view, int32_t t1, int32_t, int32_t) {
             RenderPass* pass = f.Add(view, Frame::Pass(t1), "empty", 0);
             pass->AddCallback([](RenderPass*, uint32_t, void*) { ++sCallbacks; }, nullptr);
         },
         "", false},
        {"requireAllSlots runs only when the slot has items",
         [](Frame& f, RenderView* view, int32_t t1, int32_t t2, int32_t) {
             RenderPassParams needs3 = Frame::Pass(t1);
             // Bit 3 stands for slot 3.
             needs3.mRequireAllSlots = 1u << 3;
             f.Add(view, needs3, "skipped");
             // The slot has a pass but no items, which is not enough, so "skipped" does not run.
             f.Add(view, Frame::Pass(t2, 3), "slot 3", 0);
             // The requirement is judged within one view: here slot 3 has an item, and the same
             // parameters now let "runs" draw.
             RenderView* second = f.View();
             f.Add(second, Frame::Pass(t2, 3), "slot 3 drawn");
             RenderPassParams again = needs3;
             f.Add(second, again, "runs");
         },
         "keepdepth clear:c; draw slot 3 drawn; keepdepth clear:c; draw runs", false},
        {"identical bindings: the second only sets its viewport and clears",
         [](Frame& f, RenderView* view, int32_t t1, int32_t, int32_t depth) {
             RenderPassParams p = Frame::Pass(t1);
             p.mTargets.SetDepth(depth);
             f.Add(view, p, "one");
             // The targets stay the same, so there is no new bind. The explicit clear flag becomes
             // a separate clear, of colour only.
             p.mClearColorFlag = 1;
             f.Add(view, p, "two");
         },
         "targets clear:cds; draw one; clear clear:c; draw two", false},
        {"a colour-only change keeps the depth buffer",
         [](Frame& f, RenderView* view, int32_t t1, int32_t t2, int32_t depth) {
             RenderPassParams p = Frame::Pass(t1);
             p.mTargets.SetDepth(depth);
             f.Add(view, p, "one");
             // Depth stays bound while the colour target changes, so "two" clears its new colour
             // target and leaves the depth written by "one" alone.
             p.mTargets.SetColor(t2, 0);
             f.Add(view, p, "two");
         },
         "targets clear:cds; draw one; keepdepth clear:c; draw two", false},
        {"a nested view pushes once and pops after its last item",
         [](Frame& f, RenderView* view, int32_t t1, int32_t t2, int32_t) {
             f.Add(view, Frame::Pass(t1), "parent");
             const uint8_t flags[3] = {1, 1, 0};
             RenderView* nested = view->CreateSubView(flags, RenderViewParams());
             // The first nested pass causes the push. The second has the same target and draws
             // straight away, and after the pop the parent goes on without binding again.
             f.Add(nested, Frame::Pass(t2), "nested one");
             f.Add(nested, Frame::Pass(t2), "nested two");
             f.Add(view, Frame::Pass(t1), "parent again");
         },
         "keepdepth clear:c; draw parent; push clear:c; draw nested one; draw nested two; pop; draw parent again",
         false},
        {"a flip-on-push nested view leaves its parent to bind its targets afresh",
         [](Frame& f, RenderView* view, int32_t t1, int32_t t2, int32_t) {
             f.Add(view, Frame::Pass(t1), "parent");
             // Same graph shape as the case before except for the third flag. After the pop the
             // parent's target is bound and cleared once more.
             const uint8_t flags[3] = {1, 1, 1};
             RenderView* nested = view->CreateSubView(flags, RenderViewParams());
             f.Add(nested, Frame::Pass(t2), "nested");
             f.Add(view, Frame::Pass(t1), "parent again");
         },
         "keepdepth clear:c; draw parent; push clear:c; draw nested; pop; keepdepth clear:c; draw parent again",
         false},
        {"a disabled view draws nothing",
         [](Frame& f, RenderView* view, int32_t t1, int32_t, int32_t) {
             f.Add(view, Frame::Pass(t1), "hidden");
             // Set after the pass was added: the flag is read when the graph runs, not when it is
             // built.
             view->mParams.mEnabled = 0;
         },
         "", false},
        {"the back buffer is reported drawn only when a pass bound it",
         [](Frame& f, RenderView* view, int32_t t1, int32_t, int32_t) {
             f.Add(view, Frame::Pass(t1), "offscreen");
             RenderPassParams p = Frame::Pass(-1);
             p.mBackBuffer = 1;
             // The back buffer is no declared target, so the pass states its size here.
             p.mWidth = 64;
             p.mHeight = 64;
             f.Add(view, p, "onscreen");
         },
         "keepdepth clear:c; draw offscreen; backbuffer clear:cds; draw onscreen", true},
        {"a nested view whose first pass draws to the back buffer binds it and pushes nothing",
         [](Frame& f, RenderView* view, int32_t t1, int32_t, int32_t) {
             f.Add(view, Frame::Pass(t1), "parent");
             const uint8_t flags[3] = {1, 1, 0};
             RenderView* nested = view->CreateSubView(flags, RenderViewParams());
             RenderPassParams p = Frame::Pass(-1);
             // The parent's target is replaced by the back buffer directly, so there is no "push"
             // and no "pop" in the expected text.
             p.mBackBuffer = 1;
             p.mWidth = 64;
             p.mHeight = 64;
             f.Add(nested, p, "composite");
         },
         "keepdepth clear:c; draw parent; backbuffer clear:cds; draw composite", true},
    };
    // Each case has its own frame, pool and device, so bindings and counts do not carry over.
    for (const Case& c : cases) {
        Frame f;
        CountingPool pool;
        RecordingDevice device;
        RenderTargetDescription depthDesc;
        depthDesc.mWidth = depthDesc.mHeight = 64;
        depthDesc.mUsage = eRenderTargetUsage_DepthStencil;
        // Declared for each case, used or not; a target no pass touches must end with zero uses as
        // well.
        const int32_t t1 = f.Target(), t2 = f.Target(), depth = f.mUses.Declare(depthDesc);
        sCallbacks = 0;
        c.mBuild(f, f.View(), t1, t2, depth);
        EXPECT_EQ(f.Run(device, pool), c.mBackBuffer) << c.mName;
        EXPECT_EQ(device.Calls(), c.mCalls) << c.mName;
        EXPECT_EQ(pool.mOutstanding, 0) << c.mName;
        for (int32_t id : {t1, t2, depth})
            EXPECT_EQ(f.mGraph.GetTargets().Find(id)->mRemainingUses, 0) << c.mName;
        // Picks the one case that counts callbacks by a word in its name, so that word has to stay
        // in the name.
        if (std::string(c.mName).find("callbacks") != std::string::npos) {
            EXPECT_EQ(sCallbacks, 1);
        }
    }
}

// The draw context learns what each pass draws into; the frame's targets are begun before the
// first device call and ended after the last.
TEST(RenderFrameGraph, PassesTellTheirTargetFormats) {
    Frame f;
    CountingPool pool;
    RecordingDevice device;
    RenderView* view = f.View();
    // Width and height differ, so swapping them would fail the checks below.
    const int32_t target = f.mUses.DeclareSized(64, 32, eRenderTargetUsage_RGBA8, 0);
    f.Add(view, Frame::Pass(target), "offscreen");
    RenderPassParams deep = Frame::Pass(target);
    // Level 1 of a 64 x 32 target is 32 x 16; these are the colour sizes compared with the depth
    // buffer's below.
    deep.mTargets.mColor[0].mMip = 1;
    deep.mTargets.mDepth.mID = eRenderTargetID_DepthBuffer;
    f.Add(view, deep, "with depth");
    // No size is set, so this pass is expected to report the back buffer's width.
    RenderPassParams screen;
    screen.mBackBuffer = 1;
    f.Add(view, screen, "screen");
    f.Add(view, Frame::Pass(target), "empty", 0);  // no items: not drawn
    ASSERT_TRUE(f.Run(device, pool));
    // Four passes were added, but the one without items reports no formats.
    ASSERT_EQ(device.mFormats.size(), 3u);
    const PassTargetFormats& a = device.mFormats[0];
    EXPECT_EQ(a.mColor[0], eRenderTargetUsage_RGBA8);
    // -1 marks an entry with nothing bound.
    EXPECT_EQ(a.mColor[1], -1);
    EXPECT_EQ(a.mDepth, -1);
    EXPECT_EQ(a.mWidth, 64);
    EXPECT_EQ(a.mHeight, 32);
    EXPECT_EQ(a.mBackBuffer, 0);
    const PassTargetFormats& d = device.mFormats[1];  // the largest bound size: the depth buffer's
    const RenderTargetDescription& depth = f.mGraph.GetTargets().Find(eRenderTargetID_DepthBuffer)->mDesc;
    EXPECT_EQ(d.mDepth, depth.mUsage);
    EXPECT_EQ(d.mWidth, int32_t(std::max(depth.mWidth, 32u)));
    EXPECT_EQ(d.mHeight, int32_t(std::max(depth.mHeight, 16u)));
    const PassTargetFormats& b = device.mFormats[2];
    EXPECT_EQ(b.mBackBuffer, 1);
    EXPECT_EQ(b.mWidth, int32_t(RenderDevice::GetBackBufferWidth()));
    // The back buffer shows up only in its own flag; the colour entries stay empty.
    EXPECT_EQ(b.mColor[0], -1);
    // No device call had been recorded when the targets were begun.
    EXPECT_EQ(device.mBeginTargetsAt, 0);
    EXPECT_EQ(device.mEndTargetsAt, int32_t(device.mCalls.size()));
    EXPECT_EQ(pool.mOutstanding, 0);
}

// A frame's views run inside the device frame, itself inside the frame's target bracket; a
// graph without views calls neither.
TEST(RenderFrameGraph, ViewsRunInsideTheFrameBrackets) {
    {
        Frame f;
        RecordingDevice device;
        CountingPool pool;
        f.Add(f.View(), Frame::Pass(f.Target()), "P");
        f.Run(device, pool);
        // The targets' bracket encloses the frame's, so textures are there before the frame opens
        // and are let go after it closes.
        EXPECT_EQ(device.mBrackets,
                  (std::vector<std::string>{"frame targets", "frame", "end frame", "end frame targets"}));
        EXPECT_EQ(device.Calls(), "keepdepth clear:c; draw P");
        f.mGraph.Reset();
    }
    // The constructor still makes a scene, so this graph is not empty; it only lacks a view.
    Frame f;
    RecordingDevice device;
    CountingPool pool;
    f.Run(device, pool);
    EXPECT_TRUE(device.mBrackets.empty());
}

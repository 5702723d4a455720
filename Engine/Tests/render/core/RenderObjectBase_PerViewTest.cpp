#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/core/RenderObjectBase_PerView.h"

namespace {

class RecordingObject final : public RenderObjectBase_PerView {
public:
    RecordingObject() : RenderObjectBase_PerView(nullptr, 0, 0) {}
    void RenderView(::RenderView& view) override { mDrawn.push_back(&view); }
    std::vector<::RenderView*> mDrawn;
};

::RenderView* FakeView(int i) { return reinterpret_cast<::RenderView*>(static_cast<uintptr_t>(0x100 + 0x10 * i)); }

}  // namespace

// The frame's draw hands each view its mask holds to RenderView once, in list order (newest
// chunk first), and clears every dirty bit, also when it drew nothing.
TEST(RenderObjectBase_PerView, DrawsTheMaskedViewsInListOrderThenClearsTheDirtyBits) {
    RenderObjectViewChunk older;
    for (int i = 0; i < 4; ++i)
        older.mpViews[i] = FakeView(i);
    RenderObjectViewChunk newest;
    newest.mpViews[0] = FakeView(4);
    newest.mpViews[1] = FakeView(5);
    newest.mpNext = &older;
    const RenderObjectViewList views{&newest, 2};

    RecordingObject object;
    ASSERT_EQ(object.mRenderDirty, RenderObjectInterface::kAllDirtyBits);
    RenderObjectInterface& asFrameSees = object;
    asFrameSees.Render(views, 0, nullptr);
    EXPECT_TRUE(object.mDrawn.empty());
    EXPECT_EQ(object.mRenderDirty, 0u);

    object.SetDirty(0x30, 1);
    asFrameSees.Render(views, 0x3B, nullptr);  // every view but the list's third (older chunk's first)
    EXPECT_EQ(object.mDrawn, (std::vector<::RenderView*>{FakeView(4), FakeView(5), FakeView(1), FakeView(2), FakeView(3)}));
    EXPECT_EQ(object.mRenderDirty, 0u);
}

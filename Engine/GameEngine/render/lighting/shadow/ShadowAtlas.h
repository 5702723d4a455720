#pragma once
// Shadow maps of one frame: a render target of its own per map (DeclareShadowMap) or a
// rectangle inside a shared page texture (ShadowAtlas). Pages are frame render targets of the
// requested format, at least the minimum page size; maps of other formats never share a
// page. Free space is kept as guillotine-split rectangles, first fit in list order, with a
// gutter of free pixels round every map. Everything lives on the frame heap.
#include <cstdint>

class FrameRenderTargets;
class LinearHeap;

// Where a shadow map is: the render target and the map's texture-coordinate offset and scale
// inside it. The slot for no map is {-1, 0, 0, 1, 1}.
struct ShadowMapSlot {
    int32_t mRenderTarget = -1;
    float mUOffset = 0.0f, mVOffset = 0.0f;
    float mUScale = 1.0f, mVScale = 1.0f;

    bool IsValid() const { return mRenderTarget >= 0; }
};

// A render target of its own, named "ShadowMap <name>": the whole texture.
ShadowMapSlot DeclareShadowMap(FrameRenderTargets& targets, int32_t width, int32_t height, int32_t format,
                               int32_t countWord, const char* name);

class ShadowAtlas {
public:
    struct Rect {
        Rect* mpPrev;
        Rect* mpNext;
        int32_t mX, mY, mWidth, mHeight;
    };
    struct RectList {
        int32_t mCount;
        Rect* mpHead;
        Rect* mpTail;
    };
    struct Page {
        Page* mpPrev;
        Page* mpNext;
        int32_t mRenderTarget;
        int32_t mFormat;
        RectList mFree;
        int32_t mWidth, mHeight;
    };

    ShadowAtlas(LinearHeap& heap, int32_t minimumPageSize, int32_t maximumPages, int32_t gutter);
    void SetPageCountWord(int32_t word) { mPageCountWord = word; }
    void SetClearColor(float r, float g, float b, float a);

    // A map of width x height pixels: in the first page of the format with room, else in a
    // new page; the slot for no map when the page budget is spent (or the heap is full).
    ShadowMapSlot Allocate(FrameRenderTargets& targets, int32_t width, int32_t height, int32_t format);

    int32_t GetPageCount() const { return mPageCount; }
    const Page* GetFirstPage() const { return mpFirstPage; }
    int32_t GetSpareRectCount() const { return mSpare.mCount; }

private:
    Page* NewPage(FrameRenderTargets& targets, int32_t format, int32_t width, int32_t height);
    bool TryPage(ShadowMapSlot* pOut, Page& page, int32_t width, int32_t height);
    Rect* TakeRectNode();
    static void Append(RectList& list, Rect* node);
    static void Unlink(RectList& list, Rect* node);

    LinearHeap& mHeap;
    RectList mSpare{0, nullptr, nullptr};
    int32_t mPageCount = 0;
    Page* mpFirstPage = nullptr;
    Page* mpLastPage = nullptr;
    int32_t mMinimumPageSize;
    int32_t mPageCountWord = 1;
    int32_t mMaximumPages;  // 0: no limit
    int32_t mGutter;
    float mClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

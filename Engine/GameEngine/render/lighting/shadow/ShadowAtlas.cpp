/*
 * Hands out places for shadow maps, either a whole render target or a rectangle cut from a shared
 * page. Allocate tries the pages of the wanted format in the order they were made and appends a
 * new one when none has room. A page starts as one free rectangle, and each placement replaces the
 * rectangle it uses with the two left over. Rectangle nodes move between the pages' free lists and
 * one shared spare list, so the heap is asked for a node only when the spare list is empty.
 */
#include "render/lighting/shadow/ShadowAtlas.h"

#include <algorithm>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "core/memory/LinearHeap.h"
#include "render/target/FrameRenderTargets.h"

namespace {

RenderTargetDescription ShadowTargetDescription(int32_t width, int32_t height, int32_t format, int32_t countWord,
                                                const float (&clear)[4]) {
    RenderTargetDescription desc;
    desc.mType = 1;
    desc.mWidth = uint32_t(width);
    desc.mHeight = uint32_t(height);
    desc.mDepth = 1;
    desc.mMipCount = 1;
    // A count of 0 or less becomes an array of one, so the conversion to unsigned never sees a
    // negative value.
    desc.mArraySize = uint32_t(std::max(countWord, 1));
    desc.mUsage = format;
    desc.mMSAAType = 0;
    std::memcpy(desc.mClear.mColor, clear, sizeof(clear));
    desc.mClear.mDepth = 1.0f;
    desc.mClear.mStencil = 0;
    return desc;
}

}  // namespace

ShadowMapSlot DeclareShadowMap(FrameRenderTargets& targets, int32_t width, int32_t height, int32_t format,
                               int32_t countWord, const char* name) {
    KV_FAIL_COND_V_MSG(width <= 0 || height <= 0, ShadowMapSlot(), "Shadow map '%s': size %d x %d", name, width, height);
    static constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int32_t id = targets.Declare(ShadowTargetDescription(width, height, format, countWord, kBlack));
    if (id < 0)
        return ShadowMapSlot();
    targets.SetDebugName(id, "ShadowMap %s", name != nullptr ? name : "");
    return ShadowMapSlot{id, 0.0f, 0.0f, 1.0f, 1.0f};
}

ShadowAtlas::ShadowAtlas(LinearHeap& heap, int32_t minimumPageSize, int32_t maximumPages, int32_t gutter)
    : mHeap(heap), mMinimumPageSize(std::max(minimumPageSize, 1)), mMaximumPages(std::max(maximumPages, 0)),
      mGutter(std::max(gutter, 0)) {}

// Takes effect for pages made afterwards: NewPage copies the colour into the target's description,
// so a page already declared keeps the one it had.
void ShadowAtlas::SetClearColor(float r, float g, float b, float a) {
    mClearColor[0] = r;
    mClearColor[1] = g;
    mClearColor[2] = b;
    mClearColor[3] = a;
}

ShadowMapSlot ShadowAtlas::Allocate(FrameRenderTargets& targets, int32_t width, int32_t height, int32_t format) {
    KV_FAIL_COND_V_MSG(width <= 0 || height <= 0, ShadowMapSlot(), "Shadow atlas: a map of %d x %d", width, height);
    ShadowMapSlot slot;
    for (Page* page = mpFirstPage; page != nullptr; page = page->mpNext) {
        if (page->mFormat == format && TryPage(&slot, *page, width, height))
            return slot;
    }
    if (mMaximumPages > 0 && mPageCount >= mMaximumPages)
        return ShadowMapSlot();
    // The new page is at least as large as this map with its gutters, so TryPage can then fail
    // only for want of rectangle nodes.
    Page* page = NewPage(targets, format, width, height);
    if (page == nullptr || !TryPage(&slot, *page, width, height))
        return ShadowMapSlot();
    return slot;
}

ShadowAtlas::Page* ShadowAtlas::NewPage(FrameRenderTargets& targets, int32_t format, int32_t width, int32_t height) {
    // The gutter counts on both sides. With a minimum of 1024 and a gutter of 2, a map 1020 wide
    // fits exactly, while one 1022 wide gets a page of 1026.
    const int32_t pageWidth = std::max(mMinimumPageSize, width + 2 * mGutter);
    const int32_t pageHeight = std::max(mMinimumPageSize, height + 2 * mGutter);
    // Both heap blocks are taken before the target is declared, so a full heap does not leave a
    // render target that no page refers to.
    void* block = mHeap.Alloc(int32_t(sizeof(Page)), alignof(Page));
    Rect* whole = TakeRectNode();
    KV_FAIL_COND_V_MSG(block == nullptr || whole == nullptr, nullptr, "Shadow atlas: no room on the frame heap");
    const int32_t id = targets.Declare(ShadowTargetDescription(pageWidth, pageHeight, format, mPageCountWord, mClearColor));
    if (id < 0)
        return nullptr;
    Page* page = new (block) Page{nullptr, nullptr, id, format, {0, nullptr, nullptr}, pageWidth, pageHeight};
    *whole = Rect{nullptr, nullptr, 0, 0, pageWidth, pageHeight};
    Append(page->mFree, whole);
    page->mpPrev = mpLastPage;
    if (mpLastPage != nullptr)
        mpLastPage->mpNext = page;
    else
        mpFirstPage = page;
    mpLastPage = page;
    ++mPageCount;
    return page;
}

bool ShadowAtlas::TryPage(ShadowMapSlot* pOut, Page& page, int32_t width, int32_t height) {
    const int32_t w = width + 2 * mGutter, h = height + 2 * mGutter;
    Rect* fit = page.mFree.mpHead;
    while (fit != nullptr && (fit->mWidth < w || fit->mHeight < h))
        fit = fit->mpNext;
    if (fit == nullptr)
        return false;
    // Both nodes are needed before the free list changes, so a full heap leaves the page's free
    // rectangles as they were.
    Rect* right = TakeRectNode();
    Rect* lower = TakeRectNode();
    if (right == nullptr || lower == nullptr)
        return false;
    // Split along the longer leftover so the larger free part stays whole.
    const bool moreRight = fit->mWidth - w >= fit->mHeight - h;
    *right = Rect{nullptr, nullptr, fit->mX + w, fit->mY, fit->mWidth - w, moreRight ? fit->mHeight : h};
    *lower = Rect{nullptr, nullptr, fit->mX, fit->mY + h, moreRight ? w : fit->mWidth, fit->mHeight - h};
    // In a 1024 x 1024 page with a gutter of 2, a 508 x 508 map takes 512 x 512 at (0, 0). The
    // leftovers tie, so right is 512 x 1024 at (512, 0) and lower 512 x 512 at (0, 512). The
    // slot's offsets are 2 / 1024 and its scales 508 / 1024. A leftover of zero width or height is
    // listed too but never fits, as w and h are at least 1.
    Append(page.mFree, right);
    Append(page.mFree, lower);
    *pOut = ShadowMapSlot{page.mRenderTarget, float(fit->mX + mGutter) / float(page.mWidth),
                          float(fit->mY + mGutter) / float(page.mHeight), float(width) / float(page.mWidth),
                          float(height) / float(page.mHeight)};
    // A node has a single pair of links, so it must leave the free list before it joins the spare
    // one.
    Unlink(page.mFree, fit);
    Append(mSpare, fit);
    return true;
}

// A recycled node still holds its old coordinates, so the caller has to fill in the whole
// rectangle.
ShadowAtlas::Rect* ShadowAtlas::TakeRectNode() {
    if (mSpare.mpHead != nullptr) {
        Rect* node = mSpare.mpHead;
        Unlink(mSpare, node);
        return node;
    }
    void* block = mHeap.Alloc(int32_t(sizeof(Rect)), alignof(Rect));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(Rect));
    return static_cast<Rect*>(block);
}

void ShadowAtlas::Append(RectList& list, Rect* node) {
    node->mpPrev = list.mpTail;
    node->mpNext = nullptr;
    if (list.mpTail != nullptr)
        list.mpTail->mpNext = node;
    else
        list.mpHead = node;
    list.mpTail = node;
    ++list.mCount;
}

// The node must be in this very list: at either end it is the list's own head or tail that is
// rewritten, and the count drops in any case.
void ShadowAtlas::Unlink(RectList& list, Rect* node) {
    if (node->mpPrev != nullptr)
        node->mpPrev->mpNext = node->mpNext;
    else
        list.mpHead = node->mpNext;
    if (node->mpNext != nullptr)
        node->mpNext->mpPrev = node->mpPrev;
    else
        list.mpTail = node->mpPrev;
    node->mpPrev = node->mpNext = nullptr;
    --list.mCount;
}

/*
 * Emulates a GPU device on the CPU: calls are validated, resource bytes are kept in memory, and
 * draws and clears are recorded per frame, but nothing is rasterised and no shader runs. Objects
 * live in one reference-counted registry and are found by id; a refused call logs a message, is
 * counted, and leaves the bindings as they were. The context holds its bindings without
 * references, so the registry tells it to forget an object whose last reference goes. Present
 * closes the current frame record and then lets lagging fences complete. One recursive mutex
 * guards this state, because locked methods call other locked methods.
 */
#include "gpu/HeadlessDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "gpu/GpuFormat.h"
#include "gpu/GpuStageSlots.h"
#include "gpu/GpuValidation.h"

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr uint8_t kDiscardFill = 0xCD;  // what a write-discard map shows: never the old data

// Indexed by GpuObjectKind, so the entries must follow the order of the enum. The assertion below
// catches a missing or extra name, but not two names in the wrong order.
const char* const kKindNames[] = {"none", "texture", "buffer", "shader view", "target view", "depth view",
                                  "unordered view", "shader", "input layout", "blend state",
                                  "depth-stencil state", "rasterizer state", "sampler state", "fence",
                                  "swap chain"};
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == size_t(GpuObjectKind::eCount));

// Indexed by GpuShaderStage; the order here must match the enum, since messages look names up by
// the stage's number.
const char* const kStageNames[] = {"vertex", "pixel", "geometry", "compute", "hull", "domain"};

// Repacks the IEEE bits by hand: the exponent is rebiased from 127 to 15 and the mantissa loses
// its low 13 bits, which cuts rather than rounds. For example 1.0f is 0x3F800000, its exponent
// becomes 15, and the result is 15 << 10 = 0x3C00.
uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Values too small for a normal half become a zero of the same sign; no denormal halves are
    // made.
    if (exponent <= 0)
        return uint16_t(sign);
    // From 65536 upwards the exponent no longer fits in five bits, so the result is an infinity of
    // the same sign.
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

float Saturate(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Writes one texel of `format` holding `color`; false for formats without a CPU encoding.
bool EncodeColor(GpuFormat format, const float color[4], uint8_t* pOut) {
    const GpuFormatInfo& info = GetGpuFormatInfo(format);
    // A local copy, because the channels may be swapped below and the caller's colour must stay as
    // it was for the clear record.
    float c[4] = {color[0], color[1], color[2], color[3]};
    // Formats that store blue first get red and blue exchanged here, so the loop below can write
    // channels in memory order.
    if (info.mbSwapRB)
        std::swap(c[0], c[2]);
    for (uint32_t i = 0; i < info.mChannels; ++i) {
        switch (info.mKind) {
            // Rounds to the nearest step: 0.5 gives 127.5 and so 128, and values outside 0 to 1
            // are clamped first so that they cannot wrap.
            case GpuChannelKind::eUNorm8: pOut[i] = uint8_t(std::lround(Saturate(c[i]) * 255.0f)); break;
            // The scale is 127, not 128, so -1 and 1 are symmetric: -1.0 becomes -127, stored as
            // 0x81, and -128 is not produced.
            case GpuChannelKind::eSNorm8: pOut[i] = uint8_t(int8_t(std::lround(std::clamp(c[i], -1.0f, 1.0f) * 127.0f))); break;
            // Integer channels take the whole part of the float without scaling: 3.7 is stored as
            // 3.
            case GpuChannelKind::eUInt8: pOut[i] = uint8_t(c[i]); break;
            case GpuChannelKind::eUNorm16: {
                const uint16_t v = uint16_t(std::lround(Saturate(c[i]) * 65535.0f));
                // Goes through memcpy because pOut is a plain byte pointer with no alignment
                // promise for wider types.
                std::memcpy(pOut + 2 * i, &v, 2);
                break;
            }
            case GpuChannelKind::eSNorm16: {
                const int16_t v = int16_t(std::lround(std::clamp(c[i], -1.0f, 1.0f) * 32767.0f));
                std::memcpy(pOut + 2 * i, &v, 2);
                break;
            }
            case GpuChannelKind::eUInt16: {
                const uint16_t v = uint16_t(c[i]);
                std::memcpy(pOut + 2 * i, &v, 2);
                break;
            }
            case GpuChannelKind::eFloat16: {
                const uint16_t v = FloatToHalf(c[i]);
                std::memcpy(pOut + 2 * i, &v, 2);
                break;
            }
            case GpuChannelKind::eFloat32: std::memcpy(pOut + 4 * i, &c[i], 4); break;
            case GpuChannelKind::eUInt32: {
                const uint32_t v = uint32_t(c[i]);
                std::memcpy(pOut + 4 * i, &v, 4);
                break;
            }
            default: return false;
        }
    }
    // A format without channels skips the loop entirely and must still report that nothing was
    // encoded.
    return info.mChannels > 0;
}

// Writes depth and stencil into one texel of a depth format, as the flags ask.
void EncodeDepth(GpuFormat format, uint32_t flags, float depth, uint8_t stencil, uint8_t* pTexel) {
    // The two flags are handled apart so that a clear of one part leaves the other part's bits in
    // the texel untouched. A flag for a part the format lacks has no effect.
    const bool writeDepth = (flags & eGpuClear_Depth) != 0;
    const bool writeStencil = (flags & eGpuClear_Stencil) != 0;
    switch (format) {
        case GpuFormat::eD32_Float:
            if (writeDepth)
                std::memcpy(pTexel, &depth, 4);
            break;
        case GpuFormat::eD16_UNorm:
            if (writeDepth) {
                const uint16_t v = uint16_t(std::lround(Saturate(depth) * 65535.0f));
                std::memcpy(pTexel, &v, 2);
            }
            break;
        // Depth sits in the low 24 bits and stencil in the top 8 of one 32-bit word, so the old
        // word is read first and only the asked part is replaced. Depth 1.0 with stencil 0x80
        // gives 0x80FFFFFF.
        case GpuFormat::eD24_UNorm_S8_UInt: {
            uint32_t v;
            std::memcpy(&v, pTexel, 4);
            if (writeDepth)
                v = (v & 0xFF000000u) | uint32_t(std::lround(Saturate(depth) * 16777215.0f));
            if (writeStencil)
                v = (v & 0x00FFFFFFu) | (uint32_t(stencil) << 24);
            std::memcpy(pTexel, &v, 4);
            break;
        }
        // Depth fills bytes 0 to 3 and stencil byte 4. Bytes 5 to 7 are padding and are never
        // written, which ClearDepth relies on noticing.
        case GpuFormat::eD32_Float_S8X24_UInt:
            if (writeDepth)
                std::memcpy(pTexel, &depth, 4);
            if (writeStencil)
                pTexel[4] = stencil;
            break;
        default: break;
    }
}

// Repeats one texel over the whole texels of `size` bytes, doubling the copied run each step.
void FillTexels(uint8_t* bytes, size_t size, const uint8_t* texel, size_t texelBytes) {
    // Rounded down to whole texels, so a tail shorter than one texel is left alone: 10 bytes with
    // 4-byte texels fill 8.
    const size_t total = size / texelBytes * texelBytes;
    if (total == 0)
        return;
    // The first texel seeds the run. With 4-byte texels and 20 bytes in total the filled part then
    // grows 4, 8, 16, 20; the last step copies only the 4 bytes that remain. Source and
    // destination never overlap, since each copy is at most as long as the part already done.
    std::memcpy(bytes, texel, texelBytes);
    for (size_t done = texelBytes; done < total; done *= 2)
        std::memcpy(bytes + done, bytes, done < total - done ? done : total - done);
}

// Whether `bytes` (a whole number of `wordBytes` words) repeats its first word throughout.
// Stops at the first word that differs, so data that does not repeat costs a few compares.
bool RepeatsFirstWord(const uint8_t* bytes, size_t size, size_t wordBytes) {
    // Empty data has no first word to repeat, and a partial last word could not be expressed as a
    // pending fill, so both answer false.
    if (size < wordBytes || size % wordBytes != 0)
        return false;
    for (size_t at = wordBytes; at < size; at += wordBytes)
        if (std::memcmp(bytes + at, bytes, wordBytes) != 0)
            return false;
    return true;
}

// The CPU copy of one subresource. Clears are the common writes (a swap chain's buffers and
// depth target, megabytes, are cleared at start and every frame), so a clear only notes the
// texel; the bytes are made and filled when something first reads or writes them. A copy
// starts as all zero texels, and its block comes from calloc, which maps fresh zero pages
// for large blocks instead of writing zeros over them.
class ResourceBytes {
public:
    // A copy is in one of three states: no block with a fill pending (new or cleared), a block
    // with a fill pending (its bytes are stale), or a block whose bytes are current. Code outside
    // the class sees the same contents in each state.
    ResourceBytes() = default;
    explicit ResourceBytes(size_t size) : mSize(size) {}
    // A copy keeps a pending fill pending, so copying a cleared resource that never had a block
    // allocates nothing.
    ResourceBytes(const ResourceBytes& other) : mSize(other.mSize) { CopyFrom(other); }
    ResourceBytes& operator=(const ResourceBytes& other) {
        if (this != &other) {
            Release();
            mSize = other.mSize;
            CopyFrom(other);
        }
        return *this;
    }
    // The members get their default values first, so the assignment finds a null block to release
    // and simply takes over the other's state.
    ResourceBytes(ResourceBytes&& other) noexcept { *this = std::move(other); }
    ResourceBytes& operator=(ResourceBytes&& other) noexcept {
        if (this != &other) {
            Release();
            // The source is left as an empty copy of size zero with a pending one-byte zero texel,
            // the same state a default-constructed one has. Clearing its block pointer is what
            // keeps the block from being freed twice.
            mSize = std::exchange(other.mSize, 0);
            mpBlock = std::exchange(other.mpBlock, nullptr);
            mbFillPending = std::exchange(other.mbFillPending, true);
            mTexelBytes = std::exchange(other.mTexelBytes, 1);
            std::memcpy(mTexel, other.mTexel, sizeof(mTexel));
            std::memset(other.mTexel, 0, sizeof(other.mTexel));
        }
        return *this;
    }
    ~ResourceBytes() { Release(); }

    size_t size() const { return mSize; }

    // The bytes, made and filled now if a clear is still pending.
    uint8_t* data() {
        // The block is made on first use. An object of size zero never gets one, so its data
        // pointer stays null.
        if (mpBlock == nullptr && mSize != 0) {
            mpBlock = static_cast<uint8_t*>(std::calloc(mSize, 1));
            if (mpBlock == nullptr)
                throw std::bad_alloc();
            // Only valid for a block made just now: an older block may hold other bytes, and a
            // zero fill must then really be written, which the step below does.
            if (mbFillPending && IsZeroTexel())
                mbFillPending = false;  // calloc's zeros are the fill
        }
        if (mbFillPending && mpBlock != nullptr)
            FillTexels(mpBlock, mSize, mTexel, mTexelBytes);
        // From here on the block is the truth. The caller may write through the returned pointer,
        // so a fill left pending would later wipe out those writes.
        mbFillPending = false;
        return mpBlock;
    }

    // Sets every whole texel to `texel`. Bytes past the last whole texel keep what they hold.
    void Fill(const uint8_t* texel, size_t texelBytes) {
        // A texel larger than the 16 bytes of mTexel cannot be remembered, so such a call changes
        // nothing.
        if (texelBytes == 0 || texelBytes > sizeof(mTexel))
            return;
        // A pending fill speaks for the whole copy, which is not true when a tail must keep its
        // bytes. With 10 bytes and a 4-byte texel the bytes are made now, 8 are overwritten and
        // the last 2 keep what they held.
        if (mSize % texelBytes != 0) {
            FillTexels(data(), mSize, texel, texelBytes);
            return;
        }
        // Only the texel is noted. An existing block is kept and becomes stale, so a later read
        // fills it again without a new allocation.
        std::memcpy(mTexel, texel, texelBytes);
        mTexelBytes = uint32_t(texelBytes);
        mbFillPending = true;
    }

    // Calls `fn` on every texel of `texelBytes` bytes; on the one pending texel while the
    // copy is still all alike.
    template <class Fn>
    void ForEachTexel(size_t texelBytes, Fn fn) {
        // The short way needs the pending texel to fit a whole number of times into the asked
        // size. A fresh copy's single zero byte widens to a 4-byte texel, as 4 % 1 is 0; a pending
        // 8-byte texel asked for as 4 bytes does not qualify, and the bytes are walked instead.
        if (texelBytes != 0 && texelBytes <= sizeof(mTexel) && mbFillPending && mSize % texelBytes == 0 &&
            texelBytes % mTexelBytes == 0) {
            uint8_t texel[sizeof(mTexel)];
            FillTexels(texel, texelBytes, mTexel, mTexelBytes);
            // Runs once for the whole copy, so fn must depend on nothing but the texel's bytes. It
            // may not count calls or use the position.
            fn(texel);
            // The changed texel becomes the new pending fill, so clearing only depth and then only
            // stencil still needs no block.
            Fill(texel, texelBytes);
            return;
        }
        uint8_t* bytes = data();
        for (size_t at = 0; at + texelBytes <= mSize; at += texelBytes)
            fn(bytes + at);
    }

    // Works on a const object: it neither makes the block nor settles the pending fill, so reading
    // a resource back does not change its state or memory use.
    std::vector<uint8_t> ToVector() const {
        std::vector<uint8_t> out(mSize);
        if (mpBlock != nullptr)
            std::memcpy(out.data(), mpBlock, mSize);
        // Comes after the block copy on purpose, because a pending fill overrides whatever stale
        // bytes the block still holds.
        if (mbFillPending && !out.empty())
            FillTexels(out.data(), mSize, mTexel, mTexelBytes);
        return out;
    }

private:
    // Looks only at the mTexelBytes bytes in use; the rest of mTexel may still hold parts of an
    // earlier, longer texel.
    bool IsZeroTexel() const {
        for (uint32_t i = 0; i < mTexelBytes; ++i)
            if (mTexel[i] != 0)
                return false;
        return true;
    }
    // Expects mSize to be set and mpBlock to be null already, as both callers arrange; a block
    // still held here would be lost.
    void CopyFrom(const ResourceBytes& other) {
        mbFillPending = other.mbFillPending;
        mTexelBytes = other.mTexelBytes;
        std::memcpy(mTexel, other.mTexel, sizeof(mTexel));
        if (other.mpBlock != nullptr && mSize != 0) {
            // malloc is enough, unlike in data(), since the whole block is overwritten at once.
            mpBlock = static_cast<uint8_t*>(std::malloc(mSize));
            if (mpBlock == nullptr)
                throw std::bad_alloc();
            std::memcpy(mpBlock, other.mpBlock, mSize);
        }
    }
    // Leaves the size and the fill state alone; each caller that goes on using the object sets
    // them afterwards.
    void Release() {
        std::free(mpBlock);
        mpBlock = nullptr;
    }

    // In bytes. It changes only when a whole copy is assigned or moved, never through Fill or
    // data().
    size_t mSize = 0;
    uint8_t* mpBlock = nullptr;
    bool mbFillPending = true;  // every whole texel holds mTexel; the block's bytes are stale
    // Length of the part of mTexel in use. It is never zero, which the modulo in ForEachTexel
    // depends on.
    uint32_t mTexelBytes = 1;
    // Sixteen bytes hold the largest texel EncodeColor can write: four channels of 32 bits.
    uint8_t mTexel[16] = {};
};

// A large buffer made of one repeated word (the default colour streams: 256 KiB of one
// colour each) keeps that word as a pending fill, as a clear does: its bytes are made only
// when something reads or writes them, instead of some sixty fresh pages at every start.
void SetInitialBufferBytes(ResourceBytes& bytes, const uint8_t* initial, size_t size) {
    constexpr size_t kRepeatCheckMinBytes = 64 * 1024;
    constexpr size_t kWordBytes = 4;
    // Small buffers skip the scan, as a pending fill would save them little. A buffer of 64 KiB or
    // more that varies costs only the compares up to its first differing word.
    if (size >= kRepeatCheckMinBytes && RepeatsFirstWord(initial, size, kWordBytes)) {
        // The repeat check has proved the size to be a multiple of the word, so this fill stays
        // pending and makes no block.
        bytes.Fill(initial, kWordBytes);
        return;
    }
    std::memcpy(bytes.data(), initial, size);
}

}  // namespace

const char* GpuObjectKindName(GpuObjectKind kind) {
    // Compares against eCount before indexing, so a kind outside the enum gives a name rather than
    // a read past the table.
    return size_t(kind) < size_t(GpuObjectKind::eCount) ? kKindNames[size_t(kind)] : "unknown";
}

// One registered object. Resources keep their CPU copy; views, shaders, layouts and states
// keep what they were made from.
struct HeadlessDevice::Object {
    // The kind decides which of the fields below have meaning; the others keep their defaults.
    // Code that looks an object up by id checks the kind before it uses them.
    GpuObjectKind mKind = GpuObjectKind::eNone;
    GpuObjectId mId;
    // Starts at one for the creator. Views add one to their resource, and a state found again by
    // its description adds one to itself.
    int32_t mRefs = 1;
    // Resources.
    GpuTextureDesc mTexture;
    GpuBufferDesc mBuffer;
    uint32_t mMipCount = 1;
    uint32_t mSliceCount = 1;
    // One entry per subresource, mips first: index = mip + slice * mMipCount. With 3 mips, mip 1
    // of slice 2 is entry 7. A buffer has exactly one entry.
    std::vector<ResourceBytes> mSubresources;
    // Runs parallel to mSubresources and must be resized with it, since Map and Unmap index both
    // with the same number.
    std::vector<bool> mMapped;
    bool mbBackBuffer = false;
    // Views.
    GpuObjectId mResource;
    // The resolved description, after defaults have been settled, so later code can use its mip
    // and slice ranges as they are.
    GpuViewDesc mView;
    // Shaders and layouts.
    GpuShaderStage mStage = GpuShaderStage::eVertex;
    std::vector<uint8_t> mBytes;  // bytecode, or the state description
    // The semantic pointers in these elements point into mSemantics, which therefore must not
    // change once the layout is made.
    std::vector<GpuInputElement> mElements;
    std::vector<std::string> mSemantics;
    // Fences: the completed value and the signals not yet completed {value, present count}.
    uint64_t mCompleted = 0;
    std::vector<std::pair<uint64_t, uint64_t>> mPending;
    // Swap chains.
    SwapChain* mpSwapChain = nullptr;

    bool IsResource() const { return mKind == GpuObjectKind::eTexture || mKind == GpuObjectKind::eBuffer; }
    // This and the next two getters treat whatever is not a texture as a buffer, so they are
    // meaningful only after IsResource has answered true.
    uint32_t GetBindFlags() const { return mKind == GpuObjectKind::eTexture ? mTexture.mBindFlags : mBuffer.mBindFlags; }
    GpuUsage GetUsage() const { return mKind == GpuObjectKind::eTexture ? mTexture.mUsage : mBuffer.mUsage; }
    uint32_t GetCpuAccess() const { return mKind == GpuObjectKind::eTexture ? mTexture.mCpuAccess : mBuffer.mCpuAccess; }
    // Halves per mip and never falls below one: a 256x16 texture has an 8x1 mip 5, since 16 >> 5
    // would be 0.
    uint32_t MipWidth(uint32_t mip) const { return std::max(1u, mTexture.mWidth >> mip); }
    uint32_t MipHeight(uint32_t mip) const { return std::max(1u, mTexture.mHeight >> mip); }
    uint32_t MipDepth(uint32_t mip) const { return std::max(1u, mTexture.mDepth >> mip); }
    // Rows are packed without padding, and Map reports this same pitch. A caller that assumes a
    // wider, aligned row would read the wrong texels.
    uint32_t RowPitch(uint32_t mip) const { return GetGpuRowPitch(mTexture.mFormat, MipWidth(mip)); }
    // Counts rows as GetGpuRowCount does for the format, not as texel lines, because a compressed
    // format stores several lines in one row of blocks.
    uint32_t SlicePitch(uint32_t mip) const { return RowPitch(mip) * GetGpuRowCount(mTexture.mFormat, MipHeight(mip)); }

    // Sizes the CPU copy: one zeroed block per subresource.
    void AllocateTexture() {
        // A 3D texture has one slice, and its depth lies inside each mip's block; an array has a
        // separate block per slice.
        mSliceCount = mTexture.mDimension == GpuTextureDimension::e3D ? 1 : mTexture.mArraySize;
        mSubresources.clear();  // fresh copies, never the storage of earlier ones
        mSubresources.resize(size_t(mMipCount) * mSliceCount);
        for (uint32_t slice = 0; slice < mSliceCount; ++slice)
            for (uint32_t mip = 0; mip < mMipCount; ++mip)
                mSubresources[mip + slice * mMipCount] = ResourceBytes(size_t(SlicePitch(mip)) * MipDepth(mip));
        mMapped.assign(mSubresources.size(), false);
    }
};

// The context: the bindings of the moment, checked and recorded per draw.
class HeadlessDevice::Context final : public GpuContext {
public:
    // The device is still being constructed when this runs, so the constructor may only keep the
    // reference and reset its own bindings, not call the device.
    explicit Context(HeadlessDevice& device) : mDevice(device) { ResetBindings(); }

    void SetRenderTargets(uint32_t count, const GpuTargetView* targets, GpuDepthView depth) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetRenderTargets);
        // The size rules live in the shared check; the callback supplies the size of each view's
        // mip, not of the whole texture. It answers false for a handle that is dead or of another
        // kind.
        const std::string why = CheckGpuTargetSizes(count, targets, depth, [this](GpuObjectId view, GpuObjectKind kind,
                                                                                  uint32_t* pWidth, uint32_t* pHeight) {
            const Object* v = mDevice.FindKind(view, kind);
            if (v == nullptr)
                return false;
            // Needs no null test: a view holds a reference on its resource, so the resource lives
            // at least as long as the view.
            const Object* r = mDevice.Find(v->mResource);
            *pWidth = r->MipWidth(v->mView.mFirstMip);
            *pHeight = r->MipHeight(v->mView.mFirstMip);
            return true;
        });
        if (!why.empty()) {
            mDevice.Refuse("%s", why.c_str());
            return;
        }
        // Replaces the whole list. Targets bound earlier beyond the new count are gone, not kept.
        mTargets.assign(targets, targets + count);
        mDepth = depth;
    }

    void SetViewport(const GpuViewport& viewport) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetViewport);
        // Stored without a check, and copied into the record of each later draw.
        mViewport = viewport;
    }

    void SetScissorRect(const GpuRect& rect) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetScissorRect);
        const std::string why = CheckGpuScissorRect(rect);
        if (!why.empty()) {
            mDevice.Refuse("%s", why.c_str());
            return;
        }
        mScissor = rect;
    }

    void SetShader(GpuShaderStage stage, GpuShader shader) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetShader);
        // An empty handle skips the checks and unbinds the stage.
        if (shader) {
            const Object* s = mDevice.FindKind(shader, GpuObjectKind::eShader);
            if (s == nullptr) {
                mDevice.Refuse("SetShader: the shader is not alive");
                return;
            }
            // A shader remembers the stage it was made for; the check is needed because the handle
            // type is the same for all stages.
            if (s->mStage != stage) {
                mDevice.Refuse("SetShader: a %s shader bound to the %s stage", kStageNames[size_t(s->mStage)],
                               kStageNames[size_t(stage)]);
                return;
            }
        }
        Stage(stage).mShader = shader;
    }

    void SetInputLayout(GpuInputLayout layout) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetInputLayout);
        // An empty layout is allowed, and CheckDraw then skips its vertex buffer checks.
        if (layout && mDevice.FindKind(layout, GpuObjectKind::eInputLayout) == nullptr) {
            mDevice.Refuse("SetInputLayout: the layout is not alive");
            return;
        }
        mLayout = layout;
    }

    void SetVertexBuffers(uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetVertexBuffers);
        if (firstSlot + count > uint32_t(kGpuMaxVertexBuffers)) {
            mDevice.Refuse("SetVertexBuffers: slots %u-%u beyond %d", firstSlot, firstSlot + count - 1, kGpuMaxVertexBuffers);
            return;
        }
        // All buffers are checked before the first slot is written, so a refused call never leaves
        // half of its buffers bound. The other calls that bind several slots follow the same
        // order.
        for (uint32_t i = 0; i < count; ++i)
            if (!CheckBuffer(buffers[i], eGpuBind_VertexBuffer, "SetVertexBuffers", "vertex buffer"))
                return;
        // Missing stride or offset arrays count as zeros. A stride of zero also exempts the slot
        // from the range check in CheckDraw.
        for (uint32_t i = 0; i < count; ++i)
            mVertex[firstSlot + i] = {firstSlot + i, buffers[i], strides ? strides[i] : 0, offsets ? offsets[i] : 0};
    }

    void SetIndexBuffer(GpuBuffer buffer, GpuFormat format, uint32_t offset) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetIndexBuffer);
        // The format matters only with a buffer; unbinding accepts any format.
        if (buffer && format != GpuFormat::eR16_UInt && format != GpuFormat::eR32_UInt) {
            mDevice.Refuse("SetIndexBuffer: index format %s is neither R16_UInt nor R32_UInt",
                           GetGpuFormatInfo(format).mpName);
            return;
        }
        if (!CheckBuffer(buffer, eGpuBind_IndexBuffer, "SetIndexBuffer", "index buffer"))
            return;
        mIndexBuffer = buffer;
        mIndexFormat = format;
        mIndexOffset = offset;
    }

    void SetTopology(GpuTopology topology) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetTopology);
        mTopology = topology;
    }

    void SetConstantBuffers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetConstantBuffers);
        if (firstSlot + count > uint32_t(kGpuMaxConstantBuffers)) {
            mDevice.Refuse("SetConstantBuffers: slots beyond %d", kGpuMaxConstantBuffers);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!CheckBuffer(buffers[i], eGpuBind_ConstantBuffer, "SetConstantBuffers", "constant buffer"))
                return;
        Stage(stage).SetConstantBuffers(firstSlot, count, buffers);
    }

    void SetConstantBufferRange(GpuShaderStage stage, uint32_t slot, GpuBuffer buffer, uint32_t firstConstant,
                                uint32_t constantCount) override {
        Lock lock(mDevice.mMutex);
        // Counted together with SetConstantBuffers, so the call totals do not tell the two apart.
        Count(GpuCall::eSetConstantBuffers);
        if (!mDevice.mOptions.mCapabilities.mbConstantBufferRanges) {
            mDevice.Refuse("SetConstantBufferRange: the device binds no constant-buffer ranges");
            return;
        }
        if (slot >= uint32_t(kGpuMaxConstantBuffers)) {
            mDevice.Refuse("SetConstantBufferRange: slot %u beyond %d", slot, kGpuMaxConstantBuffers);
            return;
        }
        if (!CheckBuffer(buffer, eGpuBind_ConstantBuffer, "SetConstantBufferRange", "constant buffer"))
            return;
        // Unbinding skips the range check, because the range of an empty slot has no use.
        const std::string why = buffer ? CheckGpuConstantBufferRange(firstConstant, constantCount) : std::string();
        if (!why.empty()) {
            mDevice.Refuse("%s", why.c_str());
            return;
        }
        Stage(stage).SetConstantBufferRange(slot, buffer, firstConstant, constantCount);
    }

    // What is bound in a constant-buffer slot, with its range.
    GpuBuffer GetConstantBuffer(GpuShaderStage stage, uint32_t slot, uint32_t* pFirst, uint32_t* pCount) {
        if (slot >= uint32_t(kGpuMaxConstantBuffers))
            return {};
        if (pFirst != nullptr)
            *pFirst = Stage(stage).mConstantRanges[slot][0];
        if (pCount != nullptr)
            *pCount = Stage(stage).mConstantRanges[slot][1];
        return Stage(stage).mConstantBuffers[slot];
    }

    GpuShader GetShader(GpuShaderStage stage) { return Stage(stage).mShader; }
    GpuSamplerState GetSampler(GpuShaderStage stage, uint32_t slot) {
        return slot < uint32_t(kGpuMaxSamplers) ? Stage(stage).mSamplers[slot] : GpuSamplerState{};
    }

    void SetShaderViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuShaderView* views) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetShaderViews);
        if (firstSlot + count > uint32_t(kGpuMaxShaderViews)) {
            mDevice.Refuse("SetShaderViews: slots beyond %d", kGpuMaxShaderViews);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (views[i] && mDevice.FindKind(views[i], GpuObjectKind::eShaderView) == nullptr) {
                mDevice.Refuse("SetShaderViews: the view in slot %u is not alive", firstSlot + i);
                return;
            }
        for (uint32_t i = 0; i < count; ++i)
            Stage(stage).mShaderViews[firstSlot + i] = views[i];
        // Only ever grows until the bindings are reset, even when the views are unbound again.
        // Binding 4 views from slot 2 makes it 6. It may thus be too high, which costs a few empty
        // looks in CheckHazards, but never too low, which would hide a view from that check.
        if (count > 0)
            mShaderViewEnd[size_t(stage)] = std::max(mShaderViewEnd[size_t(stage)], firstSlot + count);
    }

    void SetSamplers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuSamplerState* samplers) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetSamplers);
        if (firstSlot + count > uint32_t(kGpuMaxSamplers)) {
            mDevice.Refuse("SetSamplers: slots beyond %d", kGpuMaxSamplers);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (samplers[i] && mDevice.FindKind(samplers[i], GpuObjectKind::eSamplerState) == nullptr) {
                mDevice.Refuse("SetSamplers: the sampler in slot %u is not alive", firstSlot + i);
                return;
            }
        for (uint32_t i = 0; i < count; ++i)
            Stage(stage).mSamplers[firstSlot + i] = samplers[i];
    }

    void SetUnorderedViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuUnorderedView* views) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetUnorderedViews);
        // Other stages are refused here, and CheckHazards accordingly looks for written views only
        // in the pixel and compute stages.
        if (stage != GpuShaderStage::ePixel && stage != GpuShaderStage::eCompute) {
            mDevice.Refuse("SetUnorderedViews: the %s stage has no unordered views", kStageNames[size_t(stage)]);
            return;
        }
        if (firstSlot + count > uint32_t(kGpuMaxUnorderedViews)) {
            mDevice.Refuse("SetUnorderedViews: slots beyond %d", kGpuMaxUnorderedViews);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (views[i] && mDevice.FindKind(views[i], GpuObjectKind::eUnorderedView) == nullptr) {
                mDevice.Refuse("SetUnorderedViews: the view in slot %u is not alive", firstSlot + i);
                return;
            }
        for (uint32_t i = 0; i < count; ++i)
            Stage(stage).mUnorderedViews[firstSlot + i] = views[i];
    }

    // The blend factor and the sample mask are dropped, so draw records do not show them. The
    // three state setters below take the handle as given, without looking it up.
    void SetBlendState(GpuBlendState state, const float*, uint32_t) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetBlendState);
        mBlend = state;
    }
    void SetDepthStencilState(GpuDepthStencilState state, uint32_t stencilRef) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetDepthStencilState);
        mDepthStencil = state;
        mStencilRef = stencilRef;
    }
    void SetRasterizerState(GpuRasterizerState state) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSetRasterizerState);
        mRasterizer = state;
    }

    // The draw calls all end in IssueDraw, and the arguments a kind does not have are passed as
    // neutral values: one instance, base vertex zero, no argument buffer.
    void Draw(uint32_t vertexCount, uint32_t startVertex) override {
        IssueDraw(GpuDrawKind::eDraw, vertexCount, 1, startVertex, 0, {}, 0);
    }
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override {
        IssueDraw(GpuDrawKind::eDrawIndexed, indexCount, 1, startIndex, baseVertex, {}, 0);
    }
    // The start instance is ignored and does not reach the draw record; the same goes for the
    // indexed form below.
    void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t) override {
        IssueDraw(GpuDrawKind::eDrawInstanced, vertexCount, instanceCount, startVertex, 0, {}, 0);
    }
    void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                              uint32_t) override {
        IssueDraw(GpuDrawKind::eDrawIndexedInstanced, indexCount, instanceCount, startIndex, baseVertex, {}, 0);
    }
    // The counts are recorded as zero because they lie in the argument buffer, which is checked
    // for size but not read.
    void DrawInstancedIndirect(GpuBuffer arguments, uint32_t offset) override {
        IssueDraw(GpuDrawKind::eDrawIndirect, 0, 0, 0, 0, arguments, offset);
    }
    void DrawIndexedInstancedIndirect(GpuBuffer arguments, uint32_t offset) override {
        IssueDraw(GpuDrawKind::eDrawIndexedIndirect, 0, 0, 0, 0, arguments, offset);
    }

    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eDispatch);
        // Each axis is limited on its own; zero groups are accepted and recorded as such.
        if (x > kGpuMaxDispatchGroups || y > kGpuMaxDispatchGroups || z > kGpuMaxDispatchGroups) {
            mDevice.Refuse("Dispatch: %u x %u x %u groups, at most %u in each", x, y, z, kGpuMaxDispatchGroups);
            return;
        }
        // The checks come first, so a wrong dispatch is refused even when recording is switched
        // off.
        if (!CheckCompute() || !mDevice.mOptions.mbRecordDraws)
            return;
        GpuDrawRecord record = Snapshot(GpuDrawKind::eDispatch);
        record.mGroups[0] = x;
        record.mGroups[1] = y;
        record.mGroups[2] = z;
        mDevice.mCurrent.mDraws.push_back(std::move(record));
    }

    void DispatchIndirect(GpuBuffer arguments, uint32_t offset) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eDispatch);
        // The arguments are three 32-bit group counts, 12 bytes. The group limit is not applied
        // here, as the counts are not read.
        if (!CheckArguments(arguments, offset, 12) || !CheckCompute() || !mDevice.mOptions.mbRecordDraws)
            return;
        GpuDrawRecord record = Snapshot(GpuDrawKind::eDispatchIndirect);
        record.mArguments = arguments;
        record.mArgumentsOffset = offset;
        mDevice.mCurrent.mDraws.push_back(std::move(record));
    }

    void ClearTarget(GpuTargetView view, const float color[4]) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eClearTarget);
        const Object* v = mDevice.FindKind(view, GpuObjectKind::eTargetView);
        if (v == nullptr) {
            mDevice.Refuse("ClearTarget: the target view is not alive");
            return;
        }
        // The texture is alive because the view holds a reference on it.
        Object* r = mDevice.Find(v->mResource);
        uint8_t texel[16] = {};
        // Encodes in the view's format, not the texture's, since a view may give the texels
        // another interpretation than the resource was made with.
        const bool encoded = EncodeColor(v->mView.mFormat, color, texel);
        const uint32_t texelBytes = GetGpuFormatInfo(v->mView.mFormat).mBlockBytes;
        // When the format has no CPU encoding, or the view is on a buffer, the bytes stay as they
        // are, but the clear is still recorded below.
        if (encoded && r->mKind == GpuObjectKind::eTexture)
            ForViewSubresources(*r, v->mView,
                                [&](ResourceBytes& bytes) { bytes.Fill(texel, texelBytes); });
        GpuClearRecord record;
        record.mView = view;
        std::memcpy(record.mColor, color, sizeof(record.mColor));
        mDevice.mCurrent.mClears.push_back(record);
    }

    void ClearDepth(GpuDepthView view, uint32_t clearFlags, float depth, uint8_t stencil) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eClearDepth);
        const Object* v = mDevice.FindKind(view, GpuObjectKind::eDepthView);
        if (v == nullptr) {
            mDevice.Refuse("ClearDepth: the depth view is not alive");
            return;
        }
        // Without this test the call would be recorded as a clear although it changes nothing.
        if ((clearFlags & (eGpuClear_Depth | eGpuClear_Stencil)) == 0) {
            mDevice.Refuse("ClearDepth: neither depth nor stencil asked for");
            return;
        }
        Object* r = mDevice.Find(v->mResource);
        const uint32_t texelBytes = GetGpuFormatInfo(v->mView.mFormat).mBlockBytes;
        // A clear of depth and stencil writes whole texels, all alike; a clear of one of them
        // keeps the other's bytes in each texel.
        uint8_t zeros[16] = {}, ones[16];
        std::memset(ones, 0xFF, sizeof(ones));
        // Encoding over all-zero and over all-one bytes shows which bits the clear leaves alone:
        // the results agree only if every bit was written. For D24S8 with depth alone the top byte
        // stays 00 in one and FF in the other, so the slower way is taken.
        EncodeDepth(v->mView.mFormat, clearFlags, depth, stencil, zeros);
        EncodeDepth(v->mView.mFormat, clearFlags, depth, stencil, ones);
        const bool wholeTexels = texelBytes <= sizeof(zeros) && std::memcmp(zeros, ones, texelBytes) == 0;
        ForViewSubresources(*r, v->mView, [&](ResourceBytes& bytes) {
            if (wholeTexels) {
                bytes.Fill(zeros, texelBytes);
                return;
            }
            // Keeps the untouched part of each texel. While the copy is still all alike this
            // handles a single texel and stays pending, so a depth-only clear of a fresh target is
            // cheap too.
            bytes.ForEachTexel(texelBytes, [&](uint8_t* pTexel) {
                EncodeDepth(v->mView.mFormat, clearFlags, depth, stencil, pTexel);
            });
        });
        GpuClearRecord record;
        record.mView = view;
        record.mDepthFlags = clearFlags;
        record.mDepth = depth;
        record.mStencil = stencil;
        mDevice.mCurrent.mClears.push_back(record);
    }

    void UpdateSubresource(GpuObjectId resource, uint32_t subresource, const GpuBox* box, const void* data,
                           uint32_t rowPitch, uint32_t slicePitch) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eUpdateSubresource);
        Object* r = mDevice.Find(resource);
        if (r == nullptr || !r->IsResource()) {
            mDevice.Refuse("UpdateSubresource: the resource is not alive");
            return;
        }
        // Dynamic and staging resources are written through Map, and immutable ones not at all.
        if (r->GetUsage() != GpuUsage::eDefault) {
            mDevice.Refuse("UpdateSubresource: only resources of default usage can be updated");
            return;
        }
        if (r->GetBindFlags() & eGpuBind_DepthStencil) {
            mDevice.Refuse("UpdateSubresource: a depth-stencil resource cannot be updated");
            return;
        }
        if (subresource >= r->mSubresources.size()) {
            mDevice.Refuse("UpdateSubresource: subresource %u of %zu", subresource, r->mSubresources.size());
            return;
        }
        if (data == nullptr) {
            mDevice.Refuse("UpdateSubresource: no data");
            return;
        }
        // Holds a reference, not a pointer to the bytes: the block may not exist yet and is made
        // by the first data() call below, after the last check has passed.
        ResourceBytes& bytes = r->mSubresources[subresource];
        if (r->mKind == GpuObjectKind::eBuffer) {
            // Partial updates of a constant buffer depend on the same capability as binding ranges
            // of one, so both are switched by one option.
            if (box != nullptr && (r->mBuffer.mBindFlags & eGpuBind_ConstantBuffer) &&
                !mDevice.mOptions.mCapabilities.mbConstantBufferRanges) {
                mDevice.Refuse("UpdateSubresource: a constant buffer is updated whole, not by a box");
                return;
            }
            // For a buffer the box counts bytes from mLeft to mRight, and its other sides are
            // ignored. The data pointer corresponds to mLeft, not to the start of the buffer.
            const uint32_t left = box ? box->mLeft : 0, right = box ? box->mRight : uint32_t(bytes.size());
            if (left >= right || right > bytes.size()) {
                mDevice.Refuse("UpdateSubresource: bytes %u-%u outside a buffer of %zu", left, right, bytes.size());
                return;
            }
            std::memcpy(bytes.data() + left, data, right - left);
            return;
        }
        // Subresources are numbered mips first, so the remainder gives the mip: with 3 mips,
        // subresource 7 is mip 1.
        const uint32_t mip = subresource % r->mMipCount;
        const GpuFormatInfo& info = GetGpuFormatInfo(r->mTexture.mFormat);
        GpuBox full{0, 0, 0, r->MipWidth(mip), r->MipHeight(mip), r->MipDepth(mip)};
        const GpuBox b = box ? *box : full;
        // An empty or reversed box is refused along with one that reaches outside the mip, so the
        // widths computed below cannot wrap.
        if (b.mLeft >= b.mRight || b.mTop >= b.mBottom || b.mFront >= b.mBack || b.mRight > full.mRight ||
            b.mBottom > full.mBottom || b.mBack > full.mBack) {
            mDevice.Refuse("UpdateSubresource: box outside mip %u (%ux%ux%u)", mip, full.mRight, full.mBottom, full.mBack);
            return;
        }
        const uint32_t block = info.mBlockSize;
        // Compressed texels can only be written as whole blocks, so a box starting inside one has
        // no byte address. The right and bottom edges need not lie on a block boundary.
        if (block > 1 && (b.mLeft % block || b.mTop % block)) {
            mDevice.Refuse("UpdateSubresource: a compressed box must start on a block");
            return;
        }
        const uint32_t rowBytes = GetGpuRowPitch(r->mTexture.mFormat, b.mRight - b.mLeft);
        const uint32_t rows = GetGpuRowCount(r->mTexture.mFormat, b.mBottom - b.mTop);
        // A smaller pitch would make the rows of the source overlap. A larger one is fine, and the
        // extra bytes are skipped.
        if (rowPitch < rowBytes) {
            mDevice.Refuse("UpdateSubresource: row pitch %u below the %u bytes of a row", rowPitch, rowBytes);
            return;
        }
        const uint32_t dstPitch = r->RowPitch(mip), dstSlice = r->SlicePitch(mip);
        // Turns texels into bytes and rows by way of blocks. With 4x4 blocks of 8 bytes, left 8
        // gives x = 8 / 4 * 8 = 16 and top 12 gives row 3. For uncompressed formats the block size
        // is 1 and the division changes nothing.
        const uint32_t x = b.mLeft / block * info.mBlockBytes, y = b.mTop / block;
        const uint8_t* source = static_cast<const uint8_t*>(data);
        // The destination counts from the start of the mip, while the source counts from the
        // corner of the box; hence z - b.mFront on one side and y + row on the other. The caller's
        // slice pitch matters only when the box is deeper than one.
        for (uint32_t z = b.mFront; z < b.mBack; ++z)
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(bytes.data() + size_t(z) * dstSlice + size_t(y + row) * dstPitch + x,
                            source + size_t(z - b.mFront) * slicePitch + size_t(row) * rowPitch, rowBytes);
    }

    GpuResult Map(GpuObjectId resource, uint32_t subresource, GpuMapMode mode, GpuMapped* pOut) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eMap);
        // Cleared before any check, so a caller that ignores the result finds a null pointer and
        // not an old one.
        if (pOut != nullptr)
            *pOut = {};
        Object* r = mDevice.Find(resource);
        if (r == nullptr || !r->IsResource() || pOut == nullptr) {
            mDevice.Refuse("Map: the resource is not alive");
            return GpuResult::eInvalidCall;
        }
        if (subresource >= r->mSubresources.size()) {
            mDevice.Refuse("Map: subresource %u of %zu", subresource, r->mSubresources.size());
            return GpuResult::eInvalidCall;
        }
        if (!CheckMapMode(*r, mode))
            return GpuResult::eInvalidCall;
        // One map at a time per subresource; others of the same resource may be mapped meanwhile.
        if (r->mMapped[subresource]) {
            mDevice.Refuse("Map: subresource %u is mapped already", subresource);
            return GpuResult::eInvalidCall;
        }
        // Tested after the call's own rules, so wrong arguments are refused even on a removed
        // device. It also comes before the injected failure, which is therefore not used up by a
        // device that is gone.
        if (mDevice.mStatus != GpuResult::eOk)
            return mDevice.mStatus;
        // Each injected failure uses up one count and returns before the subresource is marked, so
        // no Unmap may follow it.
        if (mDevice.mFailMaps > 0) {
            --mDevice.mFailMaps;
            mDevice.Message("Map: failed (injected)");
            return GpuResult::eOutOfMemory;
        }
        ResourceBytes& bytes = r->mSubresources[subresource];
        // The old contents are really lost, so a caller that writes only part of the buffer sees
        // 0xCD in the rest. Other modes keep the bytes.
        if (mode == GpuMapMode::eWriteDiscard)
            bytes.Fill(&kDiscardFill, 1);
        r->mMapped[subresource] = true;
        // Settles a pending fill and hands out the block itself, so writes land in the resource at
        // once. The pointer holds only as long as the block is not replaced, which is why
        // CopyResource refuses mapped resources.
        pOut->mpData = bytes.data();
        if (r->mKind == GpuObjectKind::eTexture) {
            const uint32_t mip = subresource % r->mMipCount;
            pOut->mRowPitch = r->RowPitch(mip);
            pOut->mSlicePitch = r->SlicePitch(mip);
        } else {
            // A buffer is a single row, so both pitches are its whole size.
            pOut->mRowPitch = pOut->mSlicePitch = uint32_t(bytes.size());
        }
        return GpuResult::eOk;
    }

    void Unmap(GpuObjectId resource, uint32_t subresource) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eUnmap);
        Object* r = mDevice.Find(resource);
        // The order of the tests matters: the subresource is compared with the size before the
        // vector is indexed.
        if (r == nullptr || !r->IsResource() || subresource >= r->mMapped.size() || !r->mMapped[subresource]) {
            mDevice.Refuse("Unmap: subresource %u is not mapped", subresource);
            return;
        }
        // Nothing is copied back, since the caller wrote directly into the resource's bytes.
        r->mMapped[subresource] = false;
    }

    void CopyResource(GpuObjectId destination, GpuObjectId source) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eCopyResource);
        Object* d = mDevice.Find(destination);
        const Object* s = mDevice.Find(source);
        if (d == nullptr || s == nullptr || !d->IsResource() || d->mKind != s->mKind || d == s) {
            mDevice.Refuse("CopyResource: two different live resources of one kind are needed");
            return;
        }
        if (d->GetUsage() == GpuUsage::eImmutable) {
            mDevice.Refuse("CopyResource: the destination is immutable");
            return;
        }
        // Textures need equal extent, mips and slices, but their formats only have to be of one
        // family, since the bytes are copied without conversion. The assignment below relies on
        // this, as it replaces the subresources one for one.
        const bool sameShape = d->mKind == GpuObjectKind::eBuffer
                                   ? d->mBuffer.mByteWidth == s->mBuffer.mByteWidth
                                   : d->mTexture.mWidth == s->mTexture.mWidth && d->mTexture.mHeight == s->mTexture.mHeight &&
                                         d->mTexture.mDepth == s->mTexture.mDepth && d->mMipCount == s->mMipCount &&
                                         d->mSliceCount == s->mSliceCount &&
                                         GetGpuFormatInfo(d->mTexture.mFormat).mFamily ==
                                             GetGpuFormatInfo(s->mTexture.mFormat).mFamily;
        if (!sameShape) {
            mDevice.Refuse("CopyResource: the resources differ in size or format");
            return;
        }
        // Assigning the subresources frees the destination's blocks, which would leave a mapped
        // pointer dangling, and a mapped source may still be in the middle of being written.
        if (std::find(d->mMapped.begin(), d->mMapped.end(), true) != d->mMapped.end() ||
            std::find(s->mMapped.begin(), s->mMapped.end(), true) != s->mMapped.end()) {
            mDevice.Refuse("CopyResource: a mapped resource cannot be copied");
            return;
        }
        // Copies the pending fills as they are, so copying one cleared texture to another does not
        // allocate their bytes.
        d->mSubresources = s->mSubresources;
    }

    void Signal(GpuFence fence, uint64_t value) override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eSignal);
        Object* f = mDevice.FindKind(fence, GpuObjectKind::eFence);
        if (f == nullptr) {
            mDevice.Refuse("Signal: the fence is not alive");
            return;
        }
        // Remembers the present count at the time of the signal, from which the lag mode measures
        // its delay.
        f->mPending.emplace_back(value, mDevice.mPresentCount);
        // In immediate mode this completes the value before Signal returns; in the other modes it
        // may stay pending.
        mDevice.UpdateFences();
    }

    void ClearState() override {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eClearState);
        ResetBindings();
    }

    void Flush() override {
        Lock lock(mDevice.mMutex);
        // Only counted: draws are recorded when they are issued, so nothing is waiting to be sent.
        Count(GpuCall::eFlush);
    }

    // Drops every binding of a released object, as the back end lets go of it.
    void Forget(GpuObjectId id) {
        // One generic lambda serves the different handle types, as each converts to GpuObjectId.
        // The checks further down use the result of Find for bound handles without a null test,
        // and that holds only because each checked binding is dropped here when its object goes.
        auto clear = [id](auto& handle) {
            if (GpuObjectId(handle) == id)
                handle = {};
        };
        // A released target leaves an empty entry, so the targets after it keep their slots.
        for (auto& t : mTargets)
            clear(t);
        clear(mDepth);
        clear(mLayout);
        clear(mIndexBuffer);
        clear(mBlend);
        clear(mDepthStencil);
        clear(mRasterizer);
        for (auto& v : mVertex)
            clear(v.mBuffer);
        for (GpuStageSlots& s : mStages)
            s.Forget(id);
    }

private:
    // Called before a call is checked, so a refused call is counted under its own name and again
    // under eRefused.
    void Count(GpuCall call) { ++mDevice.mCurrent.mCalls[size_t(call)]; }
    GpuStageSlots& Stage(GpuShaderStage stage) { return mStages[size_t(stage)]; }

    void ResetBindings() {
        mTargets.clear();
        mDepth = {};
        mViewport = {};
        mScissor = {};
        mLayout = {};
        // Each vertex slot keeps its own number even when empty, because Snapshot copies that
        // number into the record.
        for (uint32_t i = 0; i < uint32_t(kGpuMaxVertexBuffers); ++i)
            mVertex[i] = {i, {}, 0, 0};
        mIndexBuffer = {};
        mIndexFormat = GpuFormat::eUnknown;
        mIndexOffset = 0;
        mTopology = GpuTopology::eUndefined;
        for (GpuStageSlots& s : mStages)
            s = GpuStageSlots{};
        // Must be reset together with the stage slots, and this is the only place where it goes
        // down again.
        mShaderViewEnd.fill(0);
        mBlend = {};
        mDepthStencil = {};
        mStencilRef = 0;
        mRasterizer = {};
    }

    // An empty handle passes, since binding it means unbinding. The failing paths return what
    // Refuse returns, which is always false.
    bool CheckBuffer(GpuBuffer buffer, uint32_t bindFlag, const char* call, const char* what) {
        if (!buffer)
            return true;
        const Object* b = mDevice.FindKind(buffer, GpuObjectKind::eBuffer);
        if (b == nullptr)
            return mDevice.Refuse("%s: the buffer is not alive", call);
        if ((b->mBuffer.mBindFlags & bindFlag) == 0)
            return mDevice.Refuse("%s: the buffer was not made to bind as a %s", call, what);
        return true;
    }

    bool CheckMapMode(const Object& r, GpuMapMode mode) {
        const std::string why = CheckGpuMapMode(r.mKind == GpuObjectKind::eBuffer, r.GetUsage(), r.GetCpuAccess(), mode);
        return why.empty() || mDevice.Refuse("%s", why.c_str());
    }

    // Unlike CheckBuffer this refuses an empty handle, because an indirect call cannot do without
    // its arguments.
    bool CheckArguments(GpuBuffer arguments, uint32_t offset, uint32_t size) {
        const Object* b = mDevice.FindKind(arguments, GpuObjectKind::eBuffer);
        if (b == nullptr)
            return mDevice.Refuse("indirect call: the argument buffer is not alive");
        if ((b->mBuffer.mFlags & eGpuResource_IndirectArgs) == 0)
            return mDevice.Refuse("indirect call: the buffer was not made for arguments");
        // The sum is made in 64 bits so that an offset near the top of the 32-bit range cannot
        // wrap. 20 bytes at offset 48 end at 68 and are refused in a buffer of 64.
        if (offset % 4 != 0 || uint64_t(offset) + size > b->mBuffer.mByteWidth)
            return mDevice.Refuse("indirect call: arguments at %u (%u bytes) outside a buffer of %u", offset, size,
                                  b->mBuffer.mByteWidth);
        return true;
    }

    // Whether a resource bound for reading is also bound as a target or for writing.
    // Only slots below the highest one ever bound since the last ClearState can hold a view.
    bool CheckHazards(bool compute) {
        // Sized for the worst case of full targets, a depth view and a full set of unordered
        // views, so that the check, which runs for each draw, allocates nothing.
        const Object* written[kGpuMaxTargets + 1 + kGpuMaxUnorderedViews];
        size_t writtenCount = 0;
        if (!compute) {
            // The target list may hold empty entries, which are skipped.
            for (GpuTargetView t : mTargets)
                if (t)
                    written[writtenCount++] = mDevice.Find(t);
            if (mDepth)
                written[writtenCount++] = mDevice.Find(mDepth);
        }
        // A dispatch can write only through the compute stage's views; a draw is checked against
        // those of the pixel stage.
        const GpuStageSlots& uavStage = mStages[size_t(compute ? GpuShaderStage::eCompute : GpuShaderStage::ePixel)];
        for (GpuUnorderedView u : uavStage.mUnorderedViews)
            if (u)
                written[writtenCount++] = mDevice.Find(u);
        if (writtenCount == 0)
            return true;
        const Object* const* writtenEnd = written + writtenCount;
        for (size_t stage = 0; stage < mStages.size(); ++stage) {
            // Keeps the two pipelines apart: a dispatch looks at the compute stage alone and a
            // draw at the other stages, so a texture read by an idle compute shader does not block
            // a draw into it.
            if ((stage == size_t(GpuShaderStage::eCompute)) != compute)
                continue;
            for (uint32_t slot = 0; slot < mShaderViewEnd[stage]; ++slot) {
                GpuShaderView v = mStages[stage].mShaderViews[slot];
                if (!v)
                    continue;
                const Object* read = mDevice.Find(v);
                // Another mip or slice of a written resource may be read.
                const auto shares = [read](const Object* w) {
                    // The same resource alone is no conflict; the two views must also share a
                    // subresource. This lets a mip chain be made by reading one mip while drawing
                    // into the next.
                    return w->mResource == read->mResource && GpuViewsShareSubresources(w->mView, read->mView);
                };
                if (std::any_of(static_cast<const Object* const*>(written), writtenEnd, shares))
                    return mDevice.Refuse("draw: %s view %u reads a resource bound as a target", kStageNames[stage], slot);
            }
        }
        return true;
    }

    bool CheckCompute() {
        if (!Stage(GpuShaderStage::eCompute).mShader)
            return mDevice.Refuse("Dispatch: no compute shader bound");
        return CheckHazards(true);
    }

    // The checks of a draw: shaders, topology, buffers and their ranges, hazards.
    bool CheckDraw(GpuDrawKind kind, uint32_t count, uint32_t start, GpuBuffer arguments, uint32_t offset) {
        // The one shader a draw must have. A missing pixel shader is accepted, as in passes that
        // write only depth.
        if (!Stage(GpuShaderStage::eVertex).mShader)
            return mDevice.Refuse("draw: no vertex shader bound");
        if (mTopology == GpuTopology::eUndefined)
            return mDevice.Refuse("draw: no primitive topology set");
        const bool indexed = kind == GpuDrawKind::eDrawIndexed || kind == GpuDrawKind::eDrawIndexedInstanced ||
                             kind == GpuDrawKind::eDrawIndexedIndirect;
        const bool indirect = kind == GpuDrawKind::eDrawIndirect || kind == GpuDrawKind::eDrawIndexedIndirect;
        // The sizes are those of the Direct3D 11 argument layouts: five 32-bit values for an
        // indexed draw and four for a plain one.
        if (indirect && !CheckArguments(arguments, offset, indexed ? 20 : 16))
            return false;
        if (indexed) {
            if (!mIndexBuffer)
                return mDevice.Refuse("draw: indexed draw without an index buffer");
            const uint32_t size = mIndexFormat == GpuFormat::eR16_UInt ? 2 : 4;
            // In 64 bits, since start + count alone can pass the 32-bit limit. With 16-bit
            // indices, offset 4, start 6 and count 3, the end is 4 + 9 * 2 = 22 bytes.
            const uint64_t end = uint64_t(mIndexOffset) + (uint64_t(start) + count) * size;
            const uint32_t width = mDevice.Find(mIndexBuffer)->mBuffer.mByteWidth;
            // Indirect draws are exempt, because their real counts are unknown here and start and
            // count are just zeros.
            if (!indirect && end > width)
                return mDevice.Refuse("draw: indices %u-%u beyond an index buffer of %u bytes", start, start + count, width);
        }
        if (mLayout) {
            const Object* layout = mDevice.Find(mLayout);
            for (const GpuInputElement& e : layout->mElements) {
                const VertexSlot& slot = mVertex[e.mSlot];
                // Tested before the exemptions below, so an empty slot is refused for indexed,
                // indirect and instanced reads as well.
                if (!slot.mBuffer)
                    return mDevice.Refuse("draw: the layout reads vertex buffer slot %u, which is empty", e.mSlot);
                // The reach is known only for plain per-vertex reads. An indexed draw depends on
                // the values of its indices, an indirect one on its arguments, per-instance data
                // on the instances, and a stride of zero reads the same element each time.
                if (indexed || indirect || e.mbPerInstance || slot.mStride == 0)
                    continue;
                // Asks for whole strides, the last vertex included: offset 32, start 2, count 3
                // and stride 16 need 32 + 5 * 16 = 112 bytes.
                const uint64_t end = uint64_t(slot.mOffset) + (uint64_t(start) + count) * slot.mStride;
                const uint32_t width = mDevice.Find(slot.mBuffer)->mBuffer.mByteWidth;
                if (end > width)
                    return mDevice.Refuse("draw: vertices %u-%u beyond vertex buffer slot %u of %u bytes", start,
                                          start + count, e.mSlot, width);
            }
        }
        return CheckHazards(false);
    }

    void IssueDraw(GpuDrawKind kind, uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex,
                   GpuBuffer arguments, uint32_t offset) {
        Lock lock(mDevice.mMutex);
        Count(GpuCall::eDraw);
        // The checks run whether or not draws are recorded, so switching recording off changes
        // neither the refusals nor the messages.
        if (!CheckDraw(kind, count, start, arguments, offset) || !mDevice.mOptions.mbRecordDraws)
            return;
        GpuDrawRecord record = Snapshot(kind);
        record.mCount = count;
        record.mInstanceCount = instances;
        record.mStart = start;
        record.mBaseVertex = baseVertex;
        record.mArguments = arguments;
        record.mArgumentsOffset = offset;
        mDevice.mCurrent.mDraws.push_back(std::move(record));
    }

    // Copies the bindings by value, so that later Set calls do not alter a draw already recorded.
    // The handles in a record hold no references and may name objects that have been released
    // since.
    GpuDrawRecord Snapshot(GpuDrawKind kind) const {
        GpuDrawRecord record;
        record.mKind = kind;
        const bool compute = kind == GpuDrawKind::eDispatch || kind == GpuDrawKind::eDispatchIndirect;
        for (size_t stage = 0; stage < mStages.size(); ++stage) {
            if ((stage == size_t(GpuShaderStage::eCompute)) != compute)
                continue;
            const GpuStageSlots& s = mStages[stage];
            GpuStageBindings& out = record.mStages[stage];
            out.mShader = s.mShader;
            // Keeps only occupied slots, each with its slot number, so a position in the list is
            // not the same as the slot.
            auto collect = [](const auto& slots, size_t n, std::vector<GpuBoundSlot>& into) {
                for (size_t i = 0; i < n; ++i)
                    if (slots[i])
                        into.push_back({uint32_t(i), slots[i]});
            };
            collect(s.mConstantBuffers, kGpuMaxConstantBuffers, out.mConstantBuffers);
            // The ranges are added afterwards, because collect knows only slots and handles. They
            // are looked up by mSlot and not by position in the list.
            for (GpuBoundSlot& bound : out.mConstantBuffers) {
                bound.mFirstConstant = s.mConstantRanges[bound.mSlot][0];
                bound.mConstantCount = s.mConstantRanges[bound.mSlot][1];
            }
            collect(s.mShaderViews, kGpuMaxShaderViews, out.mShaderViews);
            collect(s.mSamplers, kGpuMaxSamplers, out.mSamplers);
            collect(s.mUnorderedViews, kGpuMaxUnorderedViews, out.mUnorderedViews);
        }
        // A dispatch record ends here; its input, target and state fields stay at their defaults,
        // even if a draw's bindings are still set.
        if (compute)
            return record;
        record.mTopology = mTopology;
        record.mInputLayout = mLayout;
        for (const VertexSlot& v : mVertex)
            if (v.mBuffer)
                record.mVertexBuffers.push_back({v.mSlot, v.mBuffer, v.mStride, v.mOffset});
        record.mIndexBuffer = mIndexBuffer;
        record.mIndexFormat = mIndexFormat;
        record.mIndexOffset = mIndexOffset;
        record.mTargets = mTargets;
        record.mDepth = mDepth;
        record.mViewport = mViewport;
        record.mScissor = mScissor;
        record.mBlend = mBlend;
        record.mDepthStencil = mDepthStencil;
        record.mStencilRef = mStencilRef;
        record.mRasterizer = mRasterizer;
        return record;
    }

    // Calls `fn` on the CPU copy of every subresource a target or depth view covers.
    template <class Fn>
    void ForViewSubresources(Object& r, const GpuViewDesc& view, Fn fn) {
        if (r.mKind != GpuObjectKind::eTexture)
            return;
        // A 3D texture keeps its whole depth in one block per mip, so the view's slice range is
        // not used and fn sees that one block. Other textures are walked slice by slice, at the
        // single mip the view names.
        const bool is3D = r.mTexture.mDimension == GpuTextureDimension::e3D;
        const uint32_t first = is3D ? 0 : view.mFirstSlice;
        const uint32_t count = is3D ? 1 : view.mSliceCount;
        for (uint32_t slice = first; slice < first + count; ++slice)
            fn(r.mSubresources[view.mFirstMip + slice * r.mMipCount]);
    }

    using VertexSlot = GpuVertexBinding;

    // The device owns this context, so the reference stays valid for the context's whole life.
    HeadlessDevice& mDevice;
    std::vector<GpuTargetView> mTargets;
    GpuDepthView mDepth;
    GpuViewport mViewport;
    GpuRect mScissor;
    GpuInputLayout mLayout;
    // Indexed by slot, with the slot number repeated inside each entry.
    VertexSlot mVertex[kGpuMaxVertexBuffers];
    GpuBuffer mIndexBuffer;
    GpuFormat mIndexFormat = GpuFormat::eUnknown;
    uint32_t mIndexOffset = 0;
    GpuTopology mTopology = GpuTopology::eUndefined;
    std::array<GpuStageSlots, size_t(GpuShaderStage::eCount)> mStages;
    std::array<uint32_t, size_t(GpuShaderStage::eCount)> mShaderViewEnd{};  // past the highest slot bound
    GpuBlendState mBlend;
    GpuDepthStencilState mDepthStencil;
    uint32_t mStencilRef = 0;
    GpuRasterizerState mRasterizer;
};

// A swap chain with one back buffer that the headless device keeps as a texture.
class HeadlessDevice::SwapChain final : public GpuSwapChain {
public:
    // Does not make the back buffer yet: CreateSwapChain registers the swap chain first and calls
    // MakeBackBuffer afterwards.
    SwapChain(HeadlessDevice& device, const GpuSwapChainDesc& desc) : mDevice(device), mDesc(desc) {}

    // Registers the texture directly, without AdmitCreation, so a back buffer never uses up an
    // injected creation failure. ResizeBuffers uses it too, which gives the new buffer a new id.
    bool MakeBackBuffer() {
        GpuTextureDesc texture;
        texture.mWidth = mDesc.mWidth;
        texture.mHeight = mDesc.mHeight;
        texture.mFormat = mDesc.mFormat;
        texture.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
        auto object = std::make_unique<Object>();
        object->mKind = GpuObjectKind::eTexture;
        object->mTexture = texture;
        // Only marks the texture in the live object report.
        object->mbBackBuffer = true;
        object->AllocateTexture();
        // The chain owns the one reference that registration starts with; ResizeBuffers and
        // Destroy give it back.
        mBackBuffer = GpuTexture{mDevice.Register(std::move(object))};
        return true;
    }

    GpuTexture GetBackBuffer() override {
        Lock lock(mDevice.mMutex);
        // Each call adds a reference that the caller has to release. One that is kept makes the
        // next ResizeBuffers fail.
        mDevice.AddRef(mBackBuffer);
        return mBackBuffer;
    }

    GpuResult ResizeBuffers(uint32_t width, uint32_t height) override {
        Lock lock(mDevice.mMutex);
        // One reference is the chain's own. Another comes from a GetBackBuffer not yet released or
        // from a view still alive on the texture, so both must go before a resize.
        if (mDevice.GetRefCount(mBackBuffer) > 1) {
            mDevice.Refuse("ResizeBuffers: the back buffer is still referenced");
            return GpuResult::eInvalidCall;
        }
        // Zero keeps the present size of that side.
        if (width != 0)
            mDesc.mWidth = width;
        if (height != 0)
            mDesc.mHeight = height;
        // As the last reference, this frees the old texture and its id. Handles fetched earlier
        // are dead afterwards, and callers must ask for the back buffer again.
        mDevice.Release(mBackBuffer);
        MakeBackBuffer();
        return GpuResult::eOk;
    }

    GpuResult Present(uint32_t syncInterval) override {
        Lock lock(mDevice.mMutex);
        GpuResult result = mDevice.mStatus;
        // An injected failure is used once and then cleared. A removed device is the exception: it
        // goes into mStatus, so later presents, maps and new objects fail as well.
        if (result == GpuResult::eOk && mDevice.mFailPresent != GpuResult::eOk) {
            result = mDevice.mFailPresent;
            mDevice.mFailPresent = GpuResult::eOk;
            if (result == GpuResult::eDeviceRemoved)
                mDevice.mStatus = result;
        }
        // Runs for failed presents too, so each one closes a frame and counts towards the fence
        // lag; the frame record keeps the result.
        mDevice.OnPresent(syncInterval, result);
        return result;
    }

    GpuSwapChainDesc GetDesc() const override {
        Lock lock(mDevice.mMutex);
        return mDesc;
    }

    bool GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) override {
        Lock lock(mDevice.mMutex);
        if (pOut == nullptr || mDevice.mbFailDisplayModes || format == GpuFormat::eUnknown)
            return false;
        *pOut = mDevice.mOptions.mDisplayModes;
        return true;
    }

    // May destroy this object before it returns, when it gives back the last reference, so nothing
    // may touch the swap chain afterwards.
    void Release() override { mDevice.Release(mId); }

    // Called as the registry drops the swap chain.
    void Destroy() { mDevice.Release(mBackBuffer); }

    // Set by CreateSwapChain once the registry has given out the id; Release needs it.
    GpuObjectId mId;

private:
    HeadlessDevice& mDevice;
    GpuSwapChainDesc mDesc;
    GpuTexture mBackBuffer;
};

HeadlessDevice::HeadlessDevice(const HeadlessDeviceOptions& options)
    : mOptions(options), mpContext(std::make_unique<Context>(*this)) {}

// The report comes first, while the objects still exist. It also reaches the message callback,
// which therefore has to stay usable until the device is gone.
HeadlessDevice::~HeadlessDevice() {
    ReportLiveObjects();
    // The registry entries hold swap chains as plain pointers, so they are not freed with the map.
    // Destroy is not called here, as that would erase entries from the map being walked.
    for (auto& entry : mObjects)
        delete entry.second->mpSwapChain;  // leaked swap chains; their back buffers go with the registry
}

void HeadlessDevice::SetMessageCallback(GpuMessageCallback callback, void* user) {
    Lock lock(mMutex);
    mpCallback = callback;
    mpCallbackUser = user;
}

// Expects the lock to be held. The callback runs under it; the mutex is recursive, so the callback
// may call the device again from the same thread.
void HeadlessDevice::Message(const std::string& text) {
    mMessages.push_back(text);
    if (mpCallback != nullptr)
        mpCallback(mpCallbackUser, text.c_str());
}

// Always returns false, so a check can end with "return Refuse(...)", and a creation method can
// write "return Refuse(...), T{}" to refuse and give back an empty handle in one statement. Text
// longer than the buffer is cut.
template <class... Args>
bool HeadlessDevice::Refuse(const char* format, Args... args) {
    char text[512];
    // Without arguments the text is printed through "%s", so a percent sign in it is not taken for
    // a format.
    if constexpr (sizeof...(Args) == 0)
        std::snprintf(text, sizeof(text), "%s", format);
    else
        std::snprintf(text, sizeof(text), format, args...);
    ++mRefusedCount;
    ++mCurrent.mCalls[size_t(GpuCall::eRefused)];
    Message(std::string("GPU: refused: ") + text);
    return false;
}

bool HeadlessDevice::AdmitCreation(const char* what) {
    // Comes before the injected failure, so attempts on a removed device do not count towards it.
    if (mStatus != GpuResult::eOk) {
        Message(std::string("GPU: the device is removed; no ") + what + " made");
        return false;
    }
    // Counts down once per creation that got this far. With FailNthCreation(3) the counter goes 3,
    // 2, 1, 0, and the third creation fails; at zero it stays off. Callers check the description
    // first, so refused descriptions are not counted.
    if (mFailCreationIn > 0 && --mFailCreationIn == 0) {
        Message(std::string("GPU: out of memory making a ") + what + " (injected)");
        return false;
    }
    return true;
}

GpuObjectId HeadlessDevice::Register(std::unique_ptr<Object> object) {
    // Serials go up and are not handed out again, so a handle to a destroyed object finds nothing
    // rather than a newer object.
    object->mId = GpuObjectId::Make(object->mKind, mNextSerial++);
    // Copied out before the object is moved into the map, after which the local pointer is null.
    const GpuObjectId id = object->mId;
    mObjects.emplace(id.mValue, std::move(object));
    return id;
}

// Takes no lock, so the caller must hold it. The pointer stays valid only until the object's last
// reference is released.
HeadlessDevice::Object* HeadlessDevice::Find(GpuObjectId id) const {
    auto found = mObjects.find(id.mValue);
    return found == mObjects.end() ? nullptr : found->second.get();
}

// A live object of the wrong kind looks the same as a dead one to the caller, which is why
// messages say "not alive" for both.
HeadlessDevice::Object* HeadlessDevice::FindKind(GpuObjectId id, GpuObjectKind kind) const {
    Object* object = Find(id);
    return object != nullptr && object->mKind == kind ? object : nullptr;
}

GpuTexture HeadlessDevice::CreateTexture(const GpuTextureDesc& desc, const GpuSubresourceData* initial) {
    Lock lock(mMutex);
    GpuTextureDesc resolved;
    const std::string why = CheckGpuTextureDesc(desc, initial != nullptr, &resolved);
    // The comma runs Refuse for its effect and returns the empty handle.
    if (!why.empty())
        return Refuse("%s", why.c_str()), GpuTexture{};
    const uint32_t mips = resolved.mMipLevels;
    if (!AdmitCreation("texture"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eTexture;
    object->mTexture = resolved;
    object->mMipCount = mips;
    // Needs the resolved description and the mip count to be set, as it computes the size of each
    // subresource from them.
    object->AllocateTexture();
    if (desc.mFlags & eGpuResource_Uninitialised) {
        // Undefined contents: a byte pattern, so that a reader of texels never written stands
        // out (kept pending: nothing is allocated for it).
        const uint8_t pattern = HeadlessDevice::kUninitialisedByte;
        for (ResourceBytes& bytes : object->mSubresources)
            bytes.Fill(&pattern, 1);
    }
    // Follows the uninitialised pattern so that given data replaces it. The array must have one
    // entry per subresource, in the same mips-first order.
    if (initial != nullptr) {
        for (size_t i = 0; i < object->mSubresources.size(); ++i) {
            const uint32_t mip = uint32_t(i % mips);
            const uint32_t rowBytes = object->RowPitch(mip);
            const uint32_t rows = GetGpuRowCount(desc.mFormat, object->MipHeight(mip));
            const GpuSubresourceData& data = initial[i];
            // The object is not registered yet, so this return frees it, and no id or live object
            // is left behind.
            if (data.mpData == nullptr || data.mRowPitch < rowBytes)
                return Refuse("CreateTexture: data of subresource %zu missing or its row pitch too small", i), GpuTexture{};
            const uint8_t* source = static_cast<const uint8_t*>(data.mpData);
            // Reads the source with the caller's pitches and writes packed rows, as rowBytes is
            // the mip's own pitch. A 3D texture gets one round per depth layer of the mip.
            for (uint32_t z = 0; z < object->MipDepth(mip); ++z)
                for (uint32_t row = 0; row < rows; ++row)
                    std::memcpy(object->mSubresources[i].data() + size_t(z) * object->SlicePitch(mip) + size_t(row) * rowBytes,
                                source + size_t(z) * data.mSlicePitch + size_t(row) * data.mRowPitch, rowBytes);
        }
    }
    return GpuTexture{Register(std::move(object))};
}

GpuBuffer HeadlessDevice::CreateBuffer(const GpuBufferDesc& desc, const void* initial) {
    Lock lock(mMutex);
    const std::string why = CheckGpuBufferDesc(desc, initial != nullptr);
    if (!why.empty())
        return Refuse("%s", why.c_str()), GpuBuffer{};
    if (!AdmitCreation("buffer"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eBuffer;
    object->mBuffer = desc;
    // The copy made by assign is still a pending zero fill, so a buffer without initial data takes
    // no memory until it is first used.
    object->mSubresources.assign(1, ResourceBytes(desc.mByteWidth));
    object->mMapped.assign(1, false);
    if (initial != nullptr)
        SetInitialBufferBytes(object->mSubresources[0], static_cast<const uint8_t*>(initial), desc.mByteWidth);
    return GpuBuffer{Register(std::move(object))};
}

template <class T>
T HeadlessDevice::CreateView(GpuObjectKind kind, GpuObjectId resource, const GpuViewDesc* desc) {
    Lock lock(mMutex);
    const char* name = GpuObjectKindName(kind);
    Object* r = Find(resource);
    if (r == nullptr || !r->IsResource())
        return Refuse("Create %s: the resource is not alive", name), T{};
    // Without a description a default one is used, which ResolveGpuViewDesc then settles in place
    // from the resource. What is stored is the result, not the caller's input.
    GpuViewDesc view = desc ? *desc : GpuViewDesc{};
    const bool isTexture = r->mKind == GpuObjectKind::eTexture;
    // Exactly one of the two description pointers is set, which tells the check what kind of
    // resource it has.
    const std::string why = ResolveGpuViewDesc(kind, isTexture ? &r->mTexture : nullptr, isTexture ? nullptr : &r->mBuffer, &view);
    if (!why.empty())
        return Refuse("%s", why.c_str()), T{};
    // Comes before the resource's count is raised, so a failed creation leaves no stray reference.
    if (!AdmitCreation(name))
        return T{};
    auto object = std::make_unique<Object>();
    object->mKind = kind;
    object->mResource = resource;
    object->mView = view;
    ++r->mRefs;  // a view keeps its resource
    return T{Register(std::move(object))};
}

GpuShaderView HeadlessDevice::CreateShaderView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuShaderView>(GpuObjectKind::eShaderView, resource, desc);
}
GpuTargetView HeadlessDevice::CreateTargetView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuTargetView>(GpuObjectKind::eTargetView, resource, desc);
}
GpuDepthView HeadlessDevice::CreateDepthView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuDepthView>(GpuObjectKind::eDepthView, resource, desc);
}
GpuUnorderedView HeadlessDevice::CreateUnorderedView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuUnorderedView>(GpuObjectKind::eUnorderedView, resource, desc);
}

GpuShader HeadlessDevice::CreateShader(GpuShaderStage stage, const void* bytecode, size_t size) {
    Lock lock(mMutex);
    if (bytecode == nullptr || size == 0)
        return Refuse("CreateShader: no bytecode"), GpuShader{};
    // The stage is later used to index the stage name table, so a value past the enum must not get
    // in.
    if (stage >= GpuShaderStage::eCount)
        return Refuse("CreateShader: unknown stage"), GpuShader{};
    if (!AdmitCreation("shader"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eShader;
    object->mStage = stage;
    // The bytecode is copied and not looked into; the caller may free its memory after the call.
    object->mBytes.assign(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size);
    return GpuShader{Register(std::move(object))};
}

GpuInputLayout HeadlessDevice::CreateInputLayout(const GpuInputElement* elements, uint32_t count,
                                                 const void* vertexBytecode, size_t size) {
    Lock lock(mMutex);
    if (vertexBytecode == nullptr || size == 0)
        return Refuse("CreateInputLayout: no vertex shader bytecode"), GpuInputLayout{};
    const std::string why = CheckGpuInputElements(elements, count);
    if (!why.empty())
        return Refuse("%s", why.c_str()), GpuInputLayout{};
    if (!AdmitCreation("input layout"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eInputLayout;
    object->mElements.assign(elements, elements + count);
    // The caller's strings need not outlive the call, so each name is copied and the element is
    // pointed at the copy.
    for (GpuInputElement& e : object->mElements)
        e.mpSemantic = object->mSemantics.emplace_back(e.mpSemantic).c_str();
    // The strings may have moved while the vector grew: point again once it is complete.
    for (uint32_t i = 0; i < count; ++i)
        object->mElements[i].mpSemantic = object->mSemantics[i].c_str();
    // Kept as given and not compared with the elements.
    object->mBytes.assign(static_cast<const uint8_t*>(vertexBytecode), static_cast<const uint8_t*>(vertexBytecode) + size);
    return GpuInputLayout{Register(std::move(object))};
}

// Looks through the registry for a state of the same kind and description and shares it, as
// Direct3D 11 does. Two equal creations give one handle with two references, so each must be
// released.
template <class Desc>
GpuObjectId HeadlessDevice::FindOrCreateState(GpuObjectKind kind, const Desc& desc) {
    for (auto& entry : mObjects) {
        Object& object = *entry.second;
        if (object.mKind == kind && GpuSameStateDesc(object.mBytes, desc)) {
            // A shared state returns before AdmitCreation, so it neither counts towards an
            // injected failure nor fails on a removed device.
            ++object.mRefs;
            return object.mId;
        }
    }
    if (!AdmitCreation(GpuObjectKindName(kind)))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = kind;
    object->mBytes.resize(sizeof(Desc));
    // The raw bytes of the description are the object's whole content: later searches compare
    // against them, and GetSamplerDesc copies them back.
    std::memcpy(object->mBytes.data(), static_cast<const void*>(&desc), sizeof(Desc));
    return Register(std::move(object));
}

GpuBlendState HeadlessDevice::CreateBlendState(const GpuBlendDesc& desc) {
    Lock lock(mMutex);
    return GpuBlendState{FindOrCreateState(GpuObjectKind::eBlendState, desc)};
}

GpuDepthStencilState HeadlessDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc) {
    Lock lock(mMutex);
    return GpuDepthStencilState{FindOrCreateState(GpuObjectKind::eDepthStencilState, desc)};
}

GpuRasterizerState HeadlessDevice::CreateRasterizerState(const GpuRasterizerDesc& desc) {
    Lock lock(mMutex);
    return GpuRasterizerState{FindOrCreateState(GpuObjectKind::eRasterizerState, desc)};
}

GpuSamplerState HeadlessDevice::CreateSamplerState(const GpuSamplerDesc& desc) {
    Lock lock(mMutex);
    const std::string why = CheckGpuSamplerDesc(desc);
    if (!why.empty())
        return Refuse("%s", why.c_str()), GpuSamplerState{};
    return GpuSamplerState{FindOrCreateState(GpuObjectKind::eSamplerState, desc)};
}

GpuFence HeadlessDevice::CreateFence(uint64_t initialValue) {
    Lock lock(mMutex);
    if (!AdmitCreation("fence"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eFence;
    // A fence starts as if this value had been signalled already, so waiting for it or anything
    // lower succeeds at once.
    object->mCompleted = initialValue;
    return GpuFence{Register(std::move(object))};
}

GpuSwapChain* HeadlessDevice::CreateSwapChain(const GpuSwapChainDesc& desc) {
    Lock lock(mMutex);
    const std::string why = CheckGpuSwapChainDesc(desc);
    if (!why.empty())
        return Refuse("%s", why.c_str()), nullptr;
    if (!AdmitCreation("swap chain"))
        return nullptr;
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eSwapChain;
    auto swapChain = new SwapChain(*this, desc);
    object->mpSwapChain = swapChain;
    // The id must be set before the pointer is handed out, as Release works through it. The
    // registry owns the chain: the caller lets go with Release and must not delete it.
    swapChain->mId = Register(std::move(object));
    // A second registered object, so a new swap chain adds two to the count of live objects.
    swapChain->MakeBackBuffer();
    return swapChain;
}

void HeadlessDevice::AddRef(GpuObjectId id) {
    Lock lock(mMutex);
    // An id that is not alive is ignored, here and in Release.
    if (Object* object = Find(id))
        ++object->mRefs;
}

void HeadlessDevice::Release(GpuObjectId id) {
    Lock lock(mMutex);
    ReleaseLocked(id);
}

// Frees an object when its last reference goes and passes the release on to what it held.
// Releasing the last view of a texture whose creator has already let go destroys both.
void HeadlessDevice::ReleaseLocked(GpuObjectId id) {
    auto found = mObjects.find(id.mValue);
    if (found == mObjects.end())
        return;
    Object& object = *found->second;
    if (--object.mRefs > 0)
        return;
    // The object is taken out of the registry before anything else happens, because the steps
    // below release other objects and may change the map. By then its id already counts as dead.
    std::unique_ptr<Object> gone = std::move(found->second);
    mObjects.erase(found);
    // Drops the bindings while nothing can look the object up any more, so the context never keeps
    // a handle that Find would not know.
    mpContext->Forget(id);
    if (gone->mResource)
        ReleaseLocked(gone->mResource);  // the view's reference on its resource
    if (gone->mpSwapChain != nullptr) {
        // Gives back the chain's reference on its back buffer, which survives if a view or a
        // caller still holds it. It must run before the delete, as it uses the chain's own fields.
        gone->mpSwapChain->Destroy();
        delete gone->mpSwapChain;
    }
}

void HeadlessDevice::UpdateFences() {
    for (auto& entry : mObjects) {
        Object& fence = *entry.second;
        if (fence.mKind != GpuObjectKind::eFence)
            continue;
        auto done = [this](const std::pair<uint64_t, uint64_t>& signal) {
            // In lag mode a signal completes once enough presents have followed it: with a lag of
            // 2, one made at present count 5 completes at 7. Any other mode leaves signals pending
            // until they are completed by hand.
            return mFenceMode == HeadlessFenceMode::eImmediate ||
                   (mFenceMode == HeadlessFenceMode::eLagFrames && mPresentCount - signal.second >= mFenceLag);
        };
        // Moves the signals still waiting to the front in their old order, so the finished ones
        // form one run at the end that can be erased together.
        auto keep = std::stable_partition(fence.mPending.begin(), fence.mPending.end(),
                                          [&](const auto& signal) { return !done(signal); });
        // Takes the maximum, so the completed value never goes back when a lower value is
        // signalled after a higher one.
        for (auto it = keep; it != fence.mPending.end(); ++it)
            fence.mCompleted = std::max(fence.mCompleted, it->first);
        fence.mPending.erase(keep, fence.mPending.end());
    }
}

uint64_t HeadlessDevice::GetFenceCompletedValue(GpuFence fence) {
    Lock lock(mMutex);
    // Brings the fences up to date first. An unknown fence then answers 0.
    UpdateFences();
    const Object* f = FindKind(fence, GpuObjectKind::eFence);
    return f != nullptr ? f->mCompleted : 0;
}

// Nothing moves the fences here but flushes and presents, which a waiting caller makes itself.
bool HeadlessDevice::WaitForFenceValue(GpuFence fence, uint64_t value, uint32_t) {
    // Never blocks, and the time-out is ignored: it reports whether the value has been reached
    // now. In lag mode a caller that loops on it without presenting would not get any further.
    return GetFenceCompletedValue(fence) >= value;
}

void HeadlessDevice::OnPresent(uint32_t syncInterval, GpuResult result) {
    // Raised before the record is closed, so the first frame has the number 1.
    ++mPresentCount;
    mCurrent.mNumber = mPresentCount;
    mCurrent.mSyncInterval = syncInterval;
    mCurrent.mPresentResult = result;
    // Moving leaves mCurrent in an unspecified state, hence the fresh record assigned below before
    // any further call is counted.
    mFrames.push_back(std::move(mCurrent));
    // At least one frame is kept even when the option is zero, so GetLastFrame always has the
    // frame just presented.
    while (mFrames.size() > std::max(1u, mOptions.mKeptFrames))
        mFrames.pop_front();
    mCurrent = GpuFrameRecord{};
    // Must follow the raised count, since the lag is measured against it.
    UpdateFences();
}

GpuContext* HeadlessDevice::GetImmediateContext() {
    return mpContext.get();
}

GpuResult HeadlessDevice::GetStatus() const {
    Lock lock(mMutex);
    return mStatus;
}

int32_t HeadlessDevice::GetLiveObjectCount() const {
    Lock lock(mMutex);
    return int32_t(mObjects.size());
}

int32_t HeadlessDevice::GetLiveObjectCount(GpuObjectKind kind) const {
    Lock lock(mMutex);
    return int32_t(std::count_if(mObjects.begin(), mObjects.end(), [kind](const auto& e) { return e.second->mKind == kind; }));
}

bool HeadlessDevice::IsAlive(GpuObjectId object) const {
    Lock lock(mMutex);
    return Find(object) != nullptr;
}

int32_t HeadlessDevice::GetRefCount(GpuObjectId object) const {
    Lock lock(mMutex);
    const Object* o = Find(object);
    // Zero means not alive, as an object with no references is removed at once.
    return o != nullptr ? o->mRefs : 0;
}

std::string HeadlessDevice::Describe(const Object& o) const {
    char text[256];
    // Keeps the low 56 bits of the id, so the report shows the serial without the bits above it.
    const unsigned long long serial = o.mId.mValue & ((1ull << 56) - 1);
    switch (o.mKind) {
        case GpuObjectKind::eTexture:
            std::snprintf(text, sizeof(text), "texture #%llu: %uD %ux%ux%u mips %u slices %u %s%s", serial,
                          unsigned(o.mTexture.mDimension), o.mTexture.mWidth, o.mTexture.mHeight, o.mTexture.mDepth,
                          o.mMipCount, o.mSliceCount, GetGpuFormatInfo(o.mTexture.mFormat).mpName,
                          o.mbBackBuffer ? " (back buffer)" : "");
            break;
        case GpuObjectKind::eBuffer:
            std::snprintf(text, sizeof(text), "buffer #%llu: %u bytes, bind 0x%x", serial, o.mBuffer.mByteWidth,
                          o.mBuffer.mBindFlags);
            break;
        case GpuObjectKind::eShader:
            std::snprintf(text, sizeof(text), "shader #%llu: %s, %zu bytes", serial, kStageNames[size_t(o.mStage)],
                          o.mBytes.size());
            break;
        default:
            std::snprintf(text, sizeof(text), "%s #%llu", GpuObjectKindName(o.mKind), serial);
            break;
    }
    return text;
}

int32_t HeadlessDevice::ReportLiveObjects() {
    Lock lock(mMutex);
    std::vector<const Object*> live;
    for (const auto& entry : mObjects)
        live.push_back(entry.second.get());
    // Sorted by id, so the report comes out in the same order however the registry iterates.
    std::sort(live.begin(), live.end(), [](const Object* a, const Object* b) { return a->mId.mValue < b->mId.mValue; });
    for (const Object* o : live)
        Message("GPU: live object " + Describe(*o) + ", " + std::to_string(o->mRefs) + " reference(s)");
    return int32_t(live.size());
}

std::vector<uint8_t> HeadlessDevice::ReadSubresource(GpuObjectId resource, uint32_t subresource) const {
    Lock lock(mMutex);
    const Object* r = Find(resource);
    if (r == nullptr || !r->IsResource() || subresource >= r->mSubresources.size())
        return {};
    const ResourceBytes& bytes = r->mSubresources[subresource];
    // Returns a copy with a pending clear already applied, so the result can be read without the
    // lock and later writes do not show in it.
    return bytes.ToVector();
}

bool HeadlessDevice::GetTextureDesc(GpuTexture texture, GpuTextureDesc* pOut) const {
    Lock lock(mMutex);
    const Object* r = FindKind(texture, GpuObjectKind::eTexture);
    if (r == nullptr || pOut == nullptr)
        return false;
    *pOut = r->mTexture;
    return true;
}

bool HeadlessDevice::GetBufferDesc(GpuBuffer buffer, GpuBufferDesc* pOut) const {
    Lock lock(mMutex);
    const Object* r = FindKind(buffer, GpuObjectKind::eBuffer);
    if (r == nullptr || pOut == nullptr)
        return false;
    *pOut = r->mBuffer;
    return true;
}

bool HeadlessDevice::GetSamplerDesc(GpuSamplerState sampler, GpuSamplerDesc* pOut) const {
    Lock lock(mMutex);
    const Object* r = FindKind(sampler, GpuObjectKind::eSamplerState);
    // The size test guards the copy below, which writes a whole description into the caller's
    // struct.
    if (r == nullptr || pOut == nullptr || r->mBytes.size() != sizeof(GpuSamplerDesc))
        return false;
    std::memcpy(static_cast<void*>(pOut), r->mBytes.data(), sizeof(GpuSamplerDesc));
    return true;
}

GpuObjectId HeadlessDevice::GetViewResource(GpuObjectId view) const {
    Lock lock(mMutex);
    const Object* v = Find(view);
    // An object that is not a view has no resource, so it gives an empty id just like a dead one.
    return v != nullptr ? v->mResource : GpuObjectId{};
}

bool HeadlessDevice::GetViewDesc(GpuObjectId view, GpuViewDesc* pOut) const {
    Lock lock(mMutex);
    const Object* v = Find(view);
    // Having a resource is what marks an object as a view here, whichever of the four view kinds
    // it is.
    if (v == nullptr || !v->mResource || pOut == nullptr)
        return false;
    *pOut = v->mView;
    return true;
}

std::vector<uint8_t> HeadlessDevice::GetShaderBytecode(GpuShader shader) const {
    Lock lock(mMutex);
    const Object* s = FindKind(shader, GpuObjectKind::eShader);
    return s != nullptr ? s->mBytes : std::vector<uint8_t>{};
}

int32_t HeadlessDevice::GetRefusedCount() const {
    Lock lock(mMutex);
    return mRefusedCount;
}

std::vector<std::string> HeadlessDevice::GetMessages() const {
    Lock lock(mMutex);
    return mMessages;
}

void HeadlessDevice::ClearMessages() {
    Lock lock(mMutex);
    // The count of refused calls is left alone, so GetRefusedCount still includes those whose
    // messages are gone.
    mMessages.clear();
}

bool HeadlessDevice::HasMessage(const char* text) const {
    Lock lock(mMutex);
    return std::any_of(mMessages.begin(), mMessages.end(), [text](const std::string& m) { return m.find(text) != std::string::npos; });
}

std::vector<GpuFrameRecord> HeadlessDevice::GetFrames() const {
    Lock lock(mMutex);
    return {mFrames.begin(), mFrames.end()};
}

GpuFrameRecord HeadlessDevice::GetLastFrame() const {
    Lock lock(mMutex);
    // Before the first present this is an empty record, not the frame in progress, which
    // GetCurrentFrame returns.
    return mFrames.empty() ? GpuFrameRecord{} : mFrames.back();
}

GpuFrameRecord HeadlessDevice::GetCurrentFrame() const {
    Lock lock(mMutex);
    return mCurrent;
}

uint64_t HeadlessDevice::GetPresentCount() const {
    Lock lock(mMutex);
    return mPresentCount;
}

void HeadlessDevice::SetFenceMode(HeadlessFenceMode mode, uint32_t lagFrames) {
    Lock lock(mMutex);
    mFenceMode = mode;
    mFenceLag = lagFrames;
    // Signals already pending are judged by the new mode straight away; a switch to immediate
    // completes them all.
    UpdateFences();
}

void HeadlessDevice::CompleteAllFences() {
    Lock lock(mMutex);
    // Needs no test of the kind, because only fences ever have pending signals.
    for (auto& entry : mObjects) {
        Object& fence = *entry.second;
        for (const auto& signal : fence.mPending)
            fence.mCompleted = std::max(fence.mCompleted, signal.first);
        fence.mPending.clear();
    }
}

void HeadlessDevice::CompleteFence(GpuFence fence, uint64_t value) {
    Lock lock(mMutex);
    Object* f = FindKind(fence, GpuObjectKind::eFence);
    if (f == nullptr)
        return;
    // Completes the signals up to the given value and keeps the higher ones. With 3 and 7 pending,
    // a value of 5 completes 3 only: the fence moves to a value that was signalled, not to the one
    // asked for.
    auto keep = std::stable_partition(f->mPending.begin(), f->mPending.end(), [value](const auto& s) { return s.first > value; });
    for (auto it = keep; it != f->mPending.end(); ++it)
        f->mCompleted = std::max(f->mCompleted, it->first);
    f->mPending.erase(keep, f->mPending.end());
}

void HeadlessDevice::SetDisplayModes(const std::vector<GpuDisplayMode>& modes, bool fail) {
    Lock lock(mMutex);
    // Replaces the modes from the options. With fail set, GetDisplayModes answers false whatever
    // the list holds.
    mOptions.mDisplayModes = modes;
    mbFailDisplayModes = fail;
}

void HeadlessDevice::FailNthCreation(int32_t n) {
    Lock lock(mMutex);
    // 1 makes the next creation fail; zero or less turns the injection off.
    mFailCreationIn = n;
}

void HeadlessDevice::FailNextMaps(int32_t count) {
    Lock lock(mMutex);
    // Sets the number of failures rather than adding to it, so zero cancels those not yet used.
    mFailMaps = count;
}

void HeadlessDevice::FailNextPresent(GpuResult result) {
    Lock lock(mMutex);
    // Passing eOk cancels a failure that has not been used yet. A result of eDeviceRemoved
    // outlasts the one present it is meant for, as Present stores it in the status.
    mFailPresent = result;
}

bool HeadlessDevice::SupportsTypedUnorderedAccess(GpuFormat format) const {
    // The formats every Direct3D 11 device can write through typed unordered views.
    const GpuFormatInfo& info = GetGpuFormatInfo(format);
    // A block size of 1 rules out compressed formats, and the swap flag those that store blue
    // first. The sRGB and three-channel float formats pass the general tests, so they are excluded
    // by name.
    return format != GpuFormat::eUnknown && !info.mbTypeless && !info.mbDepth && info.mBlockSize == 1 &&
           info.mChannels > 0 && info.mKind != GpuChannelKind::eDepth && !info.mbSwapRB &&
           format != GpuFormat::eRGBA8_UNorm_sRGB && format != GpuFormat::eRGB32_Float;
}

GpuBuffer HeadlessDevice::GetBoundConstantBuffer(GpuShaderStage stage, uint32_t slot, uint32_t* pFirst, uint32_t* pCount) const {
    Lock lock(mMutex);
    // The lock is taken here because the context's getter does not take it. The outputs stay unset
    // for a slot out of range.
    return mpContext->GetConstantBuffer(stage, slot, pFirst, pCount);
}

GpuShader HeadlessDevice::GetBoundShader(GpuShaderStage stage) const {
    Lock lock(mMutex);
    return mpContext->GetShader(stage);
}

GpuSamplerState HeadlessDevice::GetBoundSampler(GpuShaderStage stage, uint32_t slot) const {
    Lock lock(mMutex);
    return mpContext->GetSampler(stage, slot);
}

std::unique_ptr<GpuDevice> CreateHeadlessGpuDevice(const HeadlessDeviceOptions& options) {
    // Handed out as the general interface; a caller that needs the injection and inspection
    // methods has to work with HeadlessDevice itself.
    return std::make_unique<HeadlessDevice>(options);
}

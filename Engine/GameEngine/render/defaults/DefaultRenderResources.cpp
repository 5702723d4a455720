/*
 * Creates, hands out and releases the renderer's shared default resources: vertex states, index
 * lists, solid and lookup textures, toon ramps, parameter defaults and the default font.
 * Initialise makes the start-up set on the calling thread, while StartInitialise leaves the vertex
 * states and index lists to a job. The getters for those buffers call WaitForBuffers first, so
 * whoever needs one early joins the job. Lookup textures and toon ramps are fetched or made when
 * asked for. Shutdown also waits for the job before it releases anything.
 */
#include "render/defaults/DefaultRenderResources.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "core/math/colour/Color.h"
#include "core/threads/Thread.h"
#include "os/sync/CriticalSection.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultGeometry.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "app/prefs/PrefsSave.h"

namespace defaultrenderresources {

// What the renderer's shutdown releases. It is made once and never destroyed: a game that ends
// without that shutdown (a stalled render thread keeps the device) must not release these at
// exit, after the resource cache and its locations are gone.
struct HeldRenderDefaults {
    Ptr<K3GFXVertexState> mVertexStates[DefaultRenderResources::kVertexStateCount];
    Ptr<K3GFXBuffer> mQuadIndices;
    Ptr<K3GFXBuffer> mOctagonIndices;
    HandleLock<K3Texture> mWhite, mBlack, mRandomLookup, mTetrahedralLookup, mSMAAArea, mSMAASearch;
    HandleLock<Font> mDefaultFont;
};
// The names below are references to members of this holder, so assigning to one changes the
// holder. Being references, they have no destructor that would release anything at exit.
HeldRenderDefaults& gHeld = *new HeldRenderDefaults();
Ptr<K3GFXVertexState> (&gVertexStates)[DefaultRenderResources::kVertexStateCount] = gHeld.mVertexStates;
Ptr<K3GFXBuffer>& gQuadIndices = gHeld.mQuadIndices;
Ptr<K3GFXBuffer>& gOctagonIndices = gHeld.mOctagonIndices;
HandleLock<K3Texture>& gWhite = gHeld.mWhite;
HandleLock<K3Texture>& gBlack = gHeld.mBlack;
HandleLock<K3Texture>& gRandomLookup = gHeld.mRandomLookup;
HandleLock<K3Texture>& gTetrahedralLookup = gHeld.mTetrahedralLookup;
HandleLock<K3Texture>& gSMAAArea = gHeld.mSMAAArea;
HandleLock<K3Texture>& gSMAASearch = gHeld.mSMAASearch;
HandleLock<Font>& gDefaultFont = gHeld.mDefaultFont;
// A plain pointer to the font that gDefaultFont holds. It must be cleared whenever that handle is
// dropped.
Font* gpDefaultFontObject = nullptr;
// Owns its textures through raw pointers, keyed by ramp. Ramp 0 never gets an entry, since it is
// answered with the white texture.
std::map<int32_t, K3Texture*> gToonTextures;
K3EffectParameterBuffer* gpParameterBuffer = nullptr;  // holds one reference
// Start of each parameter block in the default buffer, counted in 32-bit words, not bytes. All
// zero until a buffer has been made.
uint32_t gParameterOffsets[kK3EffectBufferParameterCount] = {};
// The job making the buffers while start-up goes on, pending until someone waits for it.
CriticalSection gBuffersLock;
// Set only after the job's handle is stored and cleared only after the buffers are complete, so a
// thread that reads false with acquire order may use the slots without the lock.
std::atomic<bool> gbBuffersPending{false};

// Its handle is never destroyed: a process that ends without shutting the renderer down must
// not release the job at exit, after the heaps it came from are gone.
JobHandleBase& BuffersJob() {
    static JobHandleBase* spHandle = new JobHandleBase();
    return *spHandle;
}

constexpr int32_t kIndexFormat16 = 16;  // R16_UINT

// Returns null after logging when the upload fails, so callers test the result. For the two shared
// lists the slot then stays empty and the next MakeBuffers tries again.
Ptr<K3GFXBuffer> MakeIndexBuffer(const uint16_t* indices, size_t count, const char* what) {
    Ptr<K3GFXBuffer> buffer(new K3GFXBuffer());
    buffer->mFlags = eGFXBuffer_Index;
    buffer->mElementFormat = kIndexFormat16;
    buffer->mElementCount = uint32_t(count);
    if (!buffer->Upload(buffer->mElementCount, indices)) {
        ConsolePrintf("Renderer: the %s could not be made\n", what);
        return nullptr;
    }
    return buffer;
}

Ptr<K3GFXBuffer> MakeIndexBuffer(const std::vector<uint16_t>& indices, const char* what) {
    return MakeIndexBuffer(indices.data(), indices.size(), what);
}

// Each quad has four vertices and two triangles, 0 1 2 and 2 3 0. For i = 8 the quad is 1 and the
// corner 2, giving 1 * 4 + 2 = 6. Sixteen bits can address 16384 quads, the last one using
// vertices 65532 to 65535.
constexpr uint16_t QuadCornerIndex(uint32_t i) {
    constexpr uint16_t kCorner[6] = {0, 1, 2, 2, 3, 0};
    return uint16_t((i / 6) * 4 + kCorner[i % 6]);
}

// The quad list is written by the buffers' job at start-up, beside the other default buffers:
// a table of this size made while compiling runs past clang's constant-evaluation limit.
Ptr<K3GFXBuffer> MakeQuadIndices() {
    std::vector<uint16_t> indices(DefaultRenderResources::kQuadIndexCount);
    for (uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = QuadCornerIndex(i);
    return MakeIndexBuffer(indices, "quad index list");
}

// Builds one vertex state and its index buffer, if it has one. Returns null for an index that has
// no shape and after any failed step, so a half-made state never reaches a slot.
Ptr<K3GFXVertexState> MakeState(int32_t index) {
    DefaultShape shape;
    // The colour streams are uploaded straight from their bytes in read-only data.
    const bool colours = DefaultGeometry::DescribeColourStream(index, &shape);
    if (!colours && !DefaultGeometry::BuildShape(index, &shape))
        return nullptr;
    // The colour shape carries no bytes of its own, so both the pointer and the size come from
    // elsewhere: 65535 vertices * 4 bytes = 262140.
    const uint8_t* vertices = colours ? DefaultGeometry::ColourStreamBytes() : shape.mVertices.data();
    const size_t vertexBytes = colours ? size_t(shape.mVertexCount) * 4 : shape.mVertices.size();
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    if (shape.mVertexSource >= 0) {
        // The source state has to be in its slot already. Its vertex buffer is shared rather than
        // copied, and the attributes are repeated because they belong to each state.
        const K3GFXVertexState* source = gVertexStates[shape.mVertexSource].Get();
        if (source == nullptr)
            return nullptr;
        state->mpVertexBuffers[0] = source->mpVertexBuffers[0];
        state->mVertexBufferCount = source->mVertexBufferCount;
        state->mAttributeCount = source->mAttributeCount;
        for (uint32_t i = 0; i < source->mAttributeCount; ++i)
            state->mAttributes[i] = source->mAttributes[i];
    } else {
        DynamicVertexElement elements[kDynamicVertexMaxElements];
        const int32_t count = GetDynamicVertexFormat(shape.mFormat, elements);
        K3GFXBuffer* buffer = state->AddVertexBuffer(shape.mVertexCount, elements, uint32_t(count), 0, 0);
        // The size worked out from the format must equal the bytes the builder wrote. Upload is
        // told only a vertex count, so a shape with too few bytes would make it read past the end
        // of the data.
        if (buffer == nullptr || buffer->GetSize() != vertexBytes || !buffer->Upload(shape.mVertexCount, vertices)) {
            ConsolePrintf("Renderer: default vertex state %d could not be made\n", index);
            return nullptr;
        }
    }
    if (!shape.mIndices.empty()) {
        state->mpIndexBuffer = MakeIndexBuffer(shape.mIndices, "index list of a default vertex state");
        if (!state->mpIndexBuffer)
            return nullptr;
    }
    // Only state 3 gets a per-instance vertex count, one for each of its four corners. It is also
    // the state that HandBuffersToDynamicDraws passes on as the instance stream.
    if (index == 3)
        state->mVertexCountPerInstance = 4;
    return state;
}

// A solid 1 x 1 texture registered in the handle object cache under `address`.
void MakeSolidTexture(HandleLock<K3Texture>& slot, const char* name, const Color& colour, const char* address) {
    // A slot that still holds its object is kept, so running the initialisation again does not
    // replace a texture already in use.
    if (slot.GetHandleObjectInfo() != nullptr && slot.GetObject() != nullptr)
        return;
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    auto* texture = new K3Texture();
    texture->mName = name;
    if (!texture->CreateSolidColor(colour)) {
        ConsolePrintf("Renderer: the texture '%s' could not be made\n", name);
        // The texture has not been given to the cache yet, so it must be destroyed here.
        K3RenderResource::Destroy(texture);
        return;
    }
    slot = cache->SetCachedObject(ResourceAddress(address), texture, GetTypeDescription<K3Texture>());
}

// Drops the lock and the handle; with `unload` the object leaves the cache as well (the
// textures made here, and the default font, whose pages live on the GPU).
template <class T>
void DropHandle(HandleLock<T>& slot, bool unload) {
    // A second handle keeps the object's info reachable after the slot is cleared. The unload has
    // to come after the slot's lock is gone, and by then the slot can no longer name the object.
    HandleBase keep(slot.GetHandleObjectInfo());
    slot.Clear();
    if (unload && keep.GetHandleObjectInfo() != nullptr)
        keep.GetHandleObjectInfo()->Unload();
}

// Returns null while the slot is empty, which is the case before initialisation and after
// ReleaseTextures. Otherwise the texture is marked as used in the given frame.
K3Texture* Stamped(HandleLock<K3Texture>& slot, uint32_t frameNumber) {
    if (slot.GetHandleObjectInfo() == nullptr)
        return nullptr;
    K3Texture* texture = slot.GetObject();
    if (texture != nullptr)
        texture->RaiseLastUsed(frameNumber);
    return texture;
}

K3Texture* GetLookup(HandleLock<K3Texture>& slot, const char* name, RenderFrame* frame) {
    // The name is resolved on first use, and again while the texture is not loaded, so a lookup
    // dropped by ReleaseTextures comes back at the next request.
    if (slot.GetHandleObjectInfo() == nullptr || !slot.IsLoaded()) {
        Handle<K3Texture> handle;
        handle.SetObjectByName(name);
        slot = handle;
    }
    K3Texture* texture = slot.GetObject();
    // Through the texture, so that surfaces not yet resident are asked for in this frame.
    if (texture != nullptr && frame != nullptr)
        texture->MarkUsed(*frame);
    return texture;
}

// The new reference is taken before the old one is dropped, so passing the buffer already held
// cannot bring its count to zero. Null just releases the current buffer.
void SetParameterBuffer(K3EffectParameterBuffer* buffer) {
    if (buffer != nullptr)
        K3GFXResource::ModifyRefCount(buffer, 1);
    if (gpParameterBuffer != nullptr)
        K3GFXResource::ModifyRefCount(gpParameterBuffer, -1);
    gpParameterBuffer = buffer;
}

// Every block's declared defaults in one buffer, each block at a multiple of 64 words. Only
// for devices that bind constant-buffer ranges; the others bind a missing block's defaults
// from its declaration.
void MakeParameterBuffer() {
    const GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    if (context == nullptr || context->IsPlatformCapable(2))
        return;
    // Offsets are collected locally first; the shared table changes only once the upload has
    // succeeded.
    uint32_t offsets[kK3EffectBufferParameterCount] = {};
    uint32_t total = 0;
    for (int32_t id = 0; id < kK3EffectBufferParameterCount; ++id) {
        offsets[id] = total;
        const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(id);
        // Rounds up to the next multiple of 64 words: a block of 70 words takes (70 + 63) & ~63 =
        // 128. An id without a slot takes no room, so its offset equals that of the next id.
        total += slot != nullptr ? (slot->mSize + 63u) & ~63u : 0u;
    }
    if (total == 0)
        return;
    std::vector<uint32_t> contents(total, 0u);
    for (int32_t id = 0; id < kK3EffectBufferParameterCount; ++id) {
        const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(id);
        // A block that declares no defaults keeps the zeros the vector was filled with.
        if (slot != nullptr && slot->mpDefault != nullptr)
            std::copy(slot->mpDefault, slot->mpDefault + slot->mSize, contents.begin() + offsets[id]);
    }
    auto* buffer = new (std::nothrow) K3EffectParameterBuffer;
    if (buffer == nullptr)
        return;
    SetParameterBufferLayout(buffer, total, eParameterBuffer_Immutable);
    ParameterUploadBatch batch;
    if (!K3EffectParameterBuffer::Update(batch, buffer, contents.data(), total * 4u, 0) ||
        !FlushParameterUploads(batch)) {
        ConsolePrintf("Renderer: the default parameter buffer could not be made\n");
        // No reference has been taken yet, so the buffer is deleted directly instead of through
        // its count.
        delete buffer;
        return;
    }
    // The table and the buffer are replaced together. Any earlier failure leaves both as they
    // were, so offsets never describe a different buffer.
    std::copy(offsets, offsets + kK3EffectBufferParameterCount, gParameterOffsets);
    SetParameterBuffer(buffer);
}

void MakeSolidTextures() {
    MakeSolidTexture(gWhite, "Static White Texture", Color(1.0f, 1.0f, 1.0f, 1.0f), DefaultRenderResources::kWhiteTextureAddress);
    // Alpha is 0 as well, so this texture is transparent black, not opaque.
    MakeSolidTexture(gBlack, "Static Black Texture", Color(0.0f, 0.0f, 0.0f, 0.0f), DefaultRenderResources::kBlackTextureAddress);
}

// The vertex states and index lists. Only device calls (which any thread may make) and
// objects no other thread sees before the buffers are waited for.
void MakeBuffers() {
    // Filled slots are skipped here and in the next steps, so a repeated run makes only what is
    // missing.
    for (int32_t index : {0, 1})
        if (!gVertexStates[index])
            gVertexStates[index] = MakeState(index);
    if (!gOctagonIndices)
        gOctagonIndices = MakeIndexBuffer(DefaultGeometry::OctagonIndices(), "octagon index list");
    if (!gQuadIndices)
        gQuadIndices = MakeQuadIndices();
    // State 7 must come before 8 and 9, which take their vertex buffer from its slot. State 2 is
    // not listed because it has no shape; its slot stays null.
    for (int32_t index : {7, 8, 9, 3, 10, 11, 12, 13, 14, 15, 16})
        if (!gVertexStates[index])
            gVertexStates[index] = MakeState(index);
    // These three are made anew on each run, without the test for an empty slot.
    for (int32_t index : {4, 5, 6})
        gVertexStates[index] = MakeState(index);
}

// The draw cache has to exist by now. Initialise creates it just before this call, and
// StartInitialise creates it before submitting the job that ends here.
void HandBuffersToDynamicDraws() {
    DynamicDrawDataCache::SetQuadIndexBuffer(gQuadIndices.Get());
    DynamicDrawDataCache::SetInstanceStreamState(gVertexStates[3].Get());
}

// Runs on a worker, or directly in WaitForBuffers when the job did not run. It must not call the
// public buffer getters: they would wait for this very job.
void MakeBuffersJob(void*) {
    MakeBuffers();
    HandBuffersToDynamicDraws();
}

}  // namespace defaultrenderresources

uint16_t DefaultRenderResources::QuadIndex(uint32_t i) {
    return defaultrenderresources::QuadCornerIndex(i);
}

void DefaultRenderResources::Initialise() {
    using namespace defaultrenderresources;
    // A job from an earlier StartInitialise may still be writing the same slots, so it has to
    // finish first.
    WaitForBuffers();
    BuildTetrahedralMatrices();
    MakeSolidTextures();
    MakeBuffers();
    MakeParameterBuffer();
    DynamicDrawDataCache::Create();
    HandBuffersToDynamicDraws();
}

void DefaultRenderResources::StartInitialise() {
    using namespace defaultrenderresources;
    WaitForBuffers();
    JobScheduler* scheduler = JobScheduler::Get();
    // Without a scheduler nothing can run in the background, so everything is made before this
    // returns.
    if (scheduler == nullptr) {
        Initialise();
        return;
    }
    BuildTetrahedralMatrices();
    MakeSolidTextures();
    MakeParameterBuffer();
    DynamicDrawDataCache::Create();
    // The buffers are mostly copies of half a megabyte into new device memory: a worker
    // makes them while the main thread goes on with start-up.
    CriticalSectionGuard guard(gBuffersLock);
    // The handle is stored before the flag is raised, both under the lock, so a thread that sees
    // the flag also finds a handle to wait on.
    BuffersJob() = scheduler->SubmitGenericJob(&MakeBuffersJob, nullptr);
    gbBuffersPending.store(true, std::memory_order_release);
}

// Cheap when nothing is pending: one atomic load and no lock. The flag is read again under the
// lock because another thread may have finished the wait meanwhile. Threads arriving during the
// wait block on the lock until the buffers are ready.
void DefaultRenderResources::WaitForBuffers() {
    using namespace defaultrenderresources;
    if (!gbBuffersPending.load(std::memory_order_acquire))
        return;
    CriticalSectionGuard guard(gBuffersLock);
    if (!gbBuffersPending.load(std::memory_order_relaxed))
        return;
    JobScheduler* scheduler = JobScheduler::Get();
    // A job that could not be made never ran: the buffers are made here instead.
    if (scheduler == nullptr || scheduler->Wait(BuffersJob()) != 0)
        MakeBuffersJob(nullptr);
    // The handle is reset before the flag is cleared. The release store comes last, so threads
    // that take the early return above see the finished buffers.
    BuffersJob().Reset();
    gbBuffersPending.store(false, std::memory_order_release);
}

void DefaultRenderResources::Shutdown() {
    using namespace defaultrenderresources;
    // The job writes the slots cleared below, so releasing them while it runs would race with it.
    WaitForBuffers();
    // The dynamic draw data goes first (it draws quad batches with the quad list and the
    // corner state); the next Initialise makes it again.
    DynamicDrawDataCache::Destroy();
    for (Ptr<K3GFXVertexState>& state : gVertexStates)
        state = nullptr;
    gQuadIndices = nullptr;
    gOctagonIndices = nullptr;
    SetParameterBuffer(nullptr);
    // The map holds raw pointers, so its textures are destroyed by hand. The solid textures live
    // in the handle cache and leave through ReleaseTextures instead.
    for (auto& [ramp, texture] : gToonTextures)
        K3RenderResource::Destroy(texture);
    gToonTextures.clear();
    ReleaseTextures();
}

void DefaultRenderResources::ReleaseTextures() {
    using namespace defaultrenderresources;
    // Shutdown has already destroyed the draw cache when it gets here; the flush matters when this
    // is called on its own while that cache is alive.
    if (DynamicDrawDataCache::Exists())
        DynamicDrawDataCache::Flush();
    DropHandle(gWhite, true);
    DropHandle(gBlack, true);
    // The four lookup textures give up only their lock and handle; no unload is requested for
    // them.
    DropHandle(gSMAAArea, false);
    DropHandle(gSMAASearch, false);
    DropHandle(gRandomLookup, false);
    DropHandle(gTetrahedralLookup, false);
    // The font's pages are GPU textures: it is unloaded before the device goes.
    DropHandle(gDefaultFont, true);
    // Left set, this pointer would outlive the unloaded font. Null makes the next GetDefaultFont
    // on the main thread load it again.
    gpDefaultFontObject = nullptr;
}

// Null for an index out of range, for state 2 and for a state that could not be made, so callers
// must test the result. The index is checked first, so a bad one never waits for the job.
K3GFXVertexState* DefaultRenderResources::GetDefaultVertexState(int32_t index, uint32_t frameNumber) {
    if (index < 0 || index >= kVertexStateCount)
        return nullptr;
    WaitForBuffers();
    K3GFXVertexState* state = defaultrenderresources::gVertexStates[index].Get();
    if (state)
        state->SetLastUsedFrame(frameNumber);
    return state;
}

K3GFXBuffer* DefaultRenderResources::GetQuadIndexBuffer() {
    WaitForBuffers();
    return defaultrenderresources::gQuadIndices.Get();
}

K3GFXBuffer* DefaultRenderResources::GetOctagonIndexBuffer() {
    WaitForBuffers();
    return defaultrenderresources::gOctagonIndices.Get();
}

K3Texture* DefaultRenderResources::GetWhiteTexture(uint32_t frameNumber) {
    return defaultrenderresources::Stamped(defaultrenderresources::gWhite, frameNumber);
}

K3Texture* DefaultRenderResources::GetBlackTexture(uint32_t frameNumber) {
    return defaultrenderresources::Stamped(defaultrenderresources::gBlack, frameNumber);
}

K3Texture* DefaultRenderResources::GetToonTexture(RenderFrame* frame, int32_t ramp) {
    using namespace defaultrenderresources;
    const uint32_t frameNumber = frame != nullptr ? frame->GetFrameNumber() : 0;
    // Ramp 0 shares the white texture instead of making one.
    if (ramp == 0)
        return GetWhiteTexture(frameNumber);
    const auto found = gToonTextures.find(ramp);
    if (found != gToonTextures.end()) {
        // A ramp made earlier is returned even without a frame, then stamped with frame number 0.
        // Only making a new one needs a frame, because the ramp is queued on it.
        found->second->RaiseLastUsed(frameNumber);
        return found->second;
    }
    if (frame == nullptr)
        return nullptr;
    auto* texture = new K3Texture();
    texture->mSamplerState.SetValue(0, 0);  // clamp in u and v
    texture->mSamplerState.SetValue(1, 0);
    texture->mName = String::Format("ToonTexture_%d", ramp);
    if (!frame->QueueToonRamp(texture, Color(0.7f, 0.7f, 0.7f, 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f), ramp)) {
        K3RenderResource::Destroy(texture);
        return nullptr;
    }
    // Stored only after the ramp was queued, so a failed one leaves no entry and is tried again at
    // the next request.
    gToonTextures[ramp] = texture;
    return texture;
}

K3Texture* DefaultRenderResources::GetRandomLookupTexture(RenderFrame* frame) {
    return defaultrenderresources::GetLookup(defaultrenderresources::gRandomLookup, "random_lookup.d3dtx", frame);
}
K3Texture* DefaultRenderResources::GetTetrahedralLookupTexture(RenderFrame* frame) {
    return defaultrenderresources::GetLookup(defaultrenderresources::gTetrahedralLookup, "tetrahedral_lookup.d3dtx",
                                             frame);
}
K3Texture* DefaultRenderResources::GetSMAAAreaTexture(RenderFrame* frame) {
    return defaultrenderresources::GetLookup(defaultrenderresources::gSMAAArea, "smaa_area_lookup.d3dtx", frame);
}
K3Texture* DefaultRenderResources::GetSMAASearchTexture(RenderFrame* frame) {
    return defaultrenderresources::GetLookup(defaultrenderresources::gSMAASearch, "smaa_search_lookup.d3dtx", frame);
}

bool DefaultRenderResources::LoadDefaultFont() {
    using namespace defaultrenderresources;
    if (HandleObjectCache::Get() == nullptr)
        return false;
    Handle<Font> handle;
    handle.SetObjectByName(kDefaultFontName);
    gDefaultFont = handle;
    // Loads the font within this call, so the object can be read right after it. A null object
    // after that counts as failure and is logged.
    if (HandleObjectInfo* info = gDefaultFont.GetHandleObjectInfo())
        info->EnsureIsLoaded();
    gpDefaultFontObject = gDefaultFont.GetObject();
    if (gpDefaultFontObject == nullptr)
        ConsolePrintf("Renderer: the default font \"%s\" could not be loaded\n", kDefaultFontName);
    return gpDefaultFontObject != nullptr;
}

Font* DefaultRenderResources::GetDefaultFont(RenderFrame* frame) {
    using namespace defaultrenderresources;
    // Only the main thread may load or look up the font here. Other threads get the pointer
    // already stored, which is null until the main thread has set it.
    if (gpDefaultFontObject == nullptr && Thread::IsMainThread()) {
        // With a handle already in place the load is not repeated; the object is just asked for
        // again.
        if (gDefaultFont.GetHandleObjectInfo() == nullptr)
            LoadDefaultFont();
        else
            gpDefaultFontObject = gDefaultFont.GetObject();
    }
    if (gpDefaultFontObject != nullptr)
        gpDefaultFontObject->MarkUsed(frame);
    return gpDefaultFontObject;
}

// Null when MakeParameterBuffer made no buffer. The pointer is lent: the reference stays with this
// code, so a caller that keeps it past Shutdown needs its own.
K3EffectParameterBuffer* DefaultRenderResources::GetDefaultParameterBuffer() {
    return defaultrenderresources::gpParameterBuffer;
}

// In 32-bit words. An id out of range gives 0, which is also the first block's real offset, so the
// result cannot tell whether a block exists.
uint32_t DefaultRenderResources::GetDefaultParameterOffset(int32_t id) {
    return id >= 0 && id < kK3EffectBufferParameterCount ? defaultrenderresources::gParameterOffsets[id] : 0u;
}

const uint32_t* DefaultRenderResources::GetDefaultParameterOffsets() { return defaultrenderresources::gParameterOffsets; }

// A texture is bound only if the requirements ask for it and the group has the parameter. Both
// tests come before the getter, so an unneeded lookup is never fetched. The three ids must match
// the table in GetLookupRequirements.
void DefaultRenderResources::BindLookupTextures(K3EffectParameterGroup& group, uint32_t requirements,
                                                RenderFrame* frame) {
    constexpr int32_t kSMAAArea = 75, kSMAASearch = 76, kRandomLookup = 77;
    if ((requirements & kNeedsRandomLookup) != 0 && group.Find(kRandomLookup) >= 0)
        group.SetTexture(kRandomLookup, GetRandomLookupTexture(frame));
    if ((requirements & kNeedsSMAAArea) != 0 && group.Find(kSMAAArea) >= 0)
        group.SetTexture(kSMAAArea, GetSMAAAreaTexture(frame));
    if ((requirements & kNeedsSMAASearch) != 0 && group.Find(kSMAASearch) >= 0)
        group.SetTexture(kSMAASearch, GetSMAASearchTexture(frame));
}

uint32_t DefaultRenderResources::GetLookupRequirements(const uint32_t parameterMask[4]) {
    const struct {
        int32_t mId;
        uint32_t mBit;
    } lookups[] = {{75, kNeedsSMAAArea}, {76, kNeedsSMAASearch}, {77, kNeedsRandomLookup}};
    uint32_t requirements = 0;
    // The mask holds 128 parameter bits in four words. Id 77 is in word 77 >> 5 = 2 at bit 77 & 31
    // = 13.
    for (const auto& lookup : lookups)
        if ((parameterMask[lookup.mId >> 5] >> (lookup.mId & 31)) & 1u)
            requirements |= lookup.mBit;
    return requirements;
}

// Saves a property set with no values added under the name module_animation.prop at the given
// location.
void WriteAnimationModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    SavePropertySetToLocation(location, String("module_animation.prop"), &defaults);
}

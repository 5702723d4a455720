// The mesh's procedural lines as a frame records them, on the Vulkan device (lavapipe), whose
// programs they need: the checkered box of the mesh draw tests, its material generating crease
// lines, drawn at technique level 0 into two views side by side. Each view gets its own indirect
// arguments and a compute pass of its own, run before its passes, that clears the arguments of
// every view drawing the box's lines and then generates this view's; its line list draws them
// indirectly from those arguments. The frame runs and is compared with "mesh-lines".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"
#include "support/images/ImageComparison.h"

namespace meshlinesframes {

constexpr int32_t kWidth = 256, kHeight = 144;  // two views side by side
constexpr int32_t kMaterialInput0 = 83;
constexpr int32_t kLinearDepthMap = 53;
constexpr int32_t kMainList = 5, kLineList = 14;

std::unique_ptr<GpuDevice> MakeLinesVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The dispatches of a compute pass in the order they run.
std::vector<const K3ComputeInst*> Dispatches(const RenderPass& pass) {
    std::vector<const K3ComputeInst*> items;
    for (const K3ComputeInst* item = pass.mDraws.mpComputeItems; item != nullptr; item = item->mpNext)
        items.insert(items.begin(), item);
    return items;
}

const void* ResourceOf(const K3ComputeInst& item, int32_t id) {
    const K3EffectParameterGroup* group = item.mpParameters->FindGroup(id);
    K3EffectParameterEntry entry;
    return group != nullptr && group->FindEntry(id, &entry) ? entry.mpObject : nullptr;
}

std::vector<int32_t> WordsOf(const K3ComputeInst& item, int32_t id, int32_t count) {
    const auto* words = static_cast<const int32_t*>(ResourceOf(item, id));
    return words != nullptr ? std::vector<int32_t>(words, words + count) : std::vector<int32_t>();
}

// The first `count` words of a GPU-written buffer, through a staging copy.
std::vector<uint32_t> ReadBackLines(const GFXPlatformBuffer* buffer, uint32_t count) {
    GpuDevice& device = *RenderDevice::GetDevice();
    GpuBufferDesc desc;
    desc.mByteWidth = buffer->GetSize();
    desc.mUsage = GpuUsage::eStaging;
    desc.mCpuAccess = eGpuCpu_Read;
    const GpuBuffer copy = device.CreateBuffer(desc, nullptr);
    std::vector<uint32_t> words;
    if (!copy)
        return words;
    GpuContext& context = *device.GetImmediateContext();
    context.CopyResource(copy, buffer->mBuffer);
    GpuMapped mapped;
    if (context.Map(copy, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
        words.resize(std::min(count, desc.mByteWidth / 4));
        std::memcpy(words.data(), mapped.mpData, words.size() * 4);
        context.Unmap(copy, 0);
    }
    device.Release(copy);
    return words;
}

// Triangles for smooth lines, each over the same three corners, with a normal per corner
// stored in vertex element format `normalFormat` (3 three floats, 25 SN16x4, 38 UN8x4) beside
// the position, and the texture coordinate (0.5, 0.5), which makes no sharp line.
constexpr int32_t kNormalFloat3 = 3, kNormalSN16x4 = 25, kNormalUN8x4 = 38;
const Vector3 kSmoothCorners[3] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(0, 1, 0)};

void PutNormal(uint8_t* out, const Vector3& n, int32_t format) {
    const float v[3] = {n.x, n.y, n.z};
    if (format == kNormalFloat3) {
        std::memcpy(out, v, 12);
    } else if (format == kNormalSN16x4) {
        const int16_t packed[4] = {int16_t(std::lround(v[0] * 32767.0f)), int16_t(std::lround(v[1] * 32767.0f)),
                                   int16_t(std::lround(v[2] * 32767.0f)), 0};
        std::memcpy(out, packed, 8);
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] = uint8_t(std::lround((v[i] + 1.0f) * 0.5f * 255.0f));
        out[3] = 0;
    }
}

// A mesh of one batch over `vertices` (position, normal, texture coordinate) and `indices`,
// its normals stored in `normalFormat`, every stream shader-readable.
Handle<D3DMesh> LinesMesh(const char* name, const std::vector<meshdrawtest::BoxVertex>& vertices,
                          const std::vector<uint16_t>& indices, int32_t format, float radius) {
    const uint32_t normalBytes = format == kNormalFloat3 ? 12 : format == kNormalSN16x4 ? 8 : 4;
    const uint32_t stride = 12 + normalBytes + 8;
    const uint32_t count = uint32_t(vertices.size());
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    const K3GFXVertexState::VertexElement elements[] = {
        {meshdrawtest::kFloat3, meshdrawtest::kAttributePosition, 0}, {format, meshdrawtest::kAttributeNormal, 0},
        {meshdrawtest::kFloat2, meshdrawtest::kAttributeTexCoord, 0}};
    const uint32_t flags = eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
    K3GFXBuffer* buffer = state->AddVertexBuffer(count, elements, 3, 0, 0);
    uint8_t* data = buffer != nullptr ? buffer->GetCPUData() : nullptr;
    for (uint32_t v = 0; data != nullptr && v < count; ++v) {
        const meshdrawtest::BoxVertex& in = vertices[v];
        std::memcpy(data + v * stride, in.mPosition, 12);
        PutNormal(data + v * stride + 12, Vector3(in.mNormal[0], in.mNormal[1], in.mNormal[2]), format);
        std::memcpy(data + v * stride + 12 + normalBytes, in.mUV, 8);
    }
    if (buffer != nullptr) {
        buffer->mFlags |= flags;
        buffer->Upload();
    }
    Ptr<K3GFXBuffer> index(new K3GFXBuffer());
    index->mFlags = eGFXBuffer_Index | flags;
    index->mElementFormat = 16;  // R16_UINT
    index->mElementCount = uint32_t(indices.size());
    if (uint8_t* out = index->GetCPUData())
        std::memcpy(out, indices.data(), indices.size() * sizeof(uint16_t));
    index->Upload();
    state->mpIndexBuffer = index;

    auto* mesh = new D3DMesh;
    mesh->mName = name;
    K3MeshData& meshData = mesh->mMeshData;
    meshData.mPropertyKeyBase = Symbol(name);
    meshData.mBoundingBox.mMin = Vector3(-radius, -radius, -radius);
    meshData.mBoundingBox.mMax = Vector3(radius, radius, radius);
    meshData.mBoundingSphere.mRadius = radius;
    meshData.mVertexStates.AddElement(state);
    K3MeshLOD* lod = meshData.mLODs.AddElement();
    lod->mNumPrimitives = uint32_t(indices.size() / 3);
    lod->mBoundingBox = meshData.mBoundingBox;
    lod->mBoundingSphere = meshData.mBoundingSphere;
    K3MeshBatch* batch = lod->mBatches[0].AddElement();
    batch->mMaterialIndex = 0;
    batch->mMaxVertIndex = count - 1;
    batch->mNumPrimitives = lod->mNumPrimitives;
    batch->mBoundingSphere = meshData.mBoundingSphere;
    batch->mBoundingBox = meshData.mBoundingBox;
    return Handle<D3DMesh>(
        HandleObjectCache::Get()->AddGeneratedObject(mesh, GetTypeDescription<D3DMesh>(), Symbol(name), false));
}

// Triangles over the same three corners, each with its own normals (texture coordinate
// (0.5, 0.5): no sharp line).
Handle<D3DMesh> SmoothLinesMesh(const char* name, const std::vector<std::array<Vector3, 3>>& normals, int32_t format) {
    std::vector<meshdrawtest::BoxVertex> vertices;
    std::vector<uint16_t> indices;
    for (const auto& triangle : normals)
        for (int32_t k = 0; k < 3; ++k) {
            const Vector3& p = kSmoothCorners[k];
            const Vector3& n = triangle[size_t(k)];
            indices.push_back(uint16_t(vertices.size()));
            vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {0.5f, 0.5f}});
        }
    return LinesMesh(name, vertices, indices, format, 1.5f);
}

// A sphere of `rings` bands of `segments` quads, its normals pointing out, the texture
// coordinate running around it and from pole to pole.
Handle<D3DMesh> SphereLinesMesh(const char* name, int32_t rings, int32_t segments) {
    std::vector<meshdrawtest::BoxVertex> vertices;
    std::vector<uint16_t> indices;
    const float pi = 3.14159265f;
    for (int32_t r = 0; r <= rings; ++r)
        for (int32_t s = 0; s <= segments; ++s) {
            const float u = float(s) / float(segments), v = float(r) / float(rings);
            const float theta = v * pi, phi = u * 2.0f * pi;
            const Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi));
            vertices.push_back({{n.x, n.y, n.z}, {n.x, n.y, n.z}, {u, v}});
        }
    for (int32_t r = 0; r < rings; ++r)
        for (int32_t s = 0; s < segments; ++s) {
            const uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + segments + 1);
            // Counter-clockwise seen from outside.
            for (uint16_t i : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
                indices.push_back(i);
        }
    return LinesMesh(name, vertices, indices, kNormalFloat3, 1.0f);
}

// Where the facing of the eye, interpolated from corner i to corner j, is zero; false when it
// does not change sign along the edge.
bool ContourCrossing(int32_t i, int32_t j, const std::array<Vector3, 3>& normals, const Vector3& eye, Vector3* pOut) {
    auto facing = [&](int32_t k) {
        const Vector3 n = normals[size_t(k)], d = eye - kSmoothCorners[k];
        return (n.x * d.x + n.y * d.y + n.z * d.z) / (std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) *
                                                       std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    };
    const float fi = facing(i), fj = facing(j);
    if ((fi < 0.0f) == (fj < 0.0f))
        return false;
    const float t = fi / (fi - fj);
    *pOut = kSmoothCorners[i] + (kSmoothCorners[j] - kSmoothCorners[i]) * t;
    return true;
}

class MeshLinesFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeLinesVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
    }
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpMesh.reset();
        mpTexture.reset();
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // A view of the left or right half (or the whole, `width` 1) with the main list and the line list on the back buffer;
    // the lines read a far linear depth everywhere, so that none is hidden.
    RenderView* AddView(drawtest::DrawFrame& frame, Camera& camera, int32_t half, float width = 0.5f) {
        RenderViewParams params;
        params.mpCamera = &camera;
        params.mWidthFraction = width;
        params.mXFraction = width * float(half);
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        for (int32_t slot : {kMainList, kLineList}) {
            RenderPassParams pass(-1);
            pass.mSlot = slot;
            pass.mBackBuffer = 1;
            pass.mWidth = kWidth;
            pass.mHeight = kHeight;
            if (slot == kLineList)
                if (K3EffectParameterGroup* far = pass.mParams.AddSingleParameter(frame.mHeap, kLinearDepthMap))
                    far->SetTexture(kLinearDepthMap, DefaultRenderResources::GetWhiteTexture(1));
            EXPECT_NE(view->AddPass(pass, frame.mUses), nullptr);
        }
        return view;
    }

    // A mesh with shader-readable streams; its material draws the checker and makes the lines
    // of `lineFlags`.
    RenderObject_Mesh& MakeMesh(drawtest::DrawFrame& frame, const Handle<D3DMesh>& box, uint32_t lineFlags) {
        mpMesh = std::make_unique<RenderObject_Mesh>();
        for (int32_t type : {11, 12, 13}) {
            K3MaterialPassData* pass = mpMaterialData->mCompiledData[0].mPasses.AddElement();
            pass->mPassType = type;
            pass->mBlendMode = 0;
        }
        K3MaterialInstance* material = meshdrawtest::GiveMaterial(*mpMesh, box, mpMaterialData.get());
        material->mFlags |= lineFlags;
        material->mPasses.Set(K3MaterialInstance::kLineGenerationPassType);
        const uint32_t mask[4] = {0, 0, 1u << (kMaterialInput0 - 64), 0};
        K3EffectParameterGroup* textures = K3EffectParameterGroup::Create(frame.mHeap, mask);
        EXPECT_NE(textures, nullptr);
        if (textures != nullptr) {
            textures->SetTexture(kMaterialInput0, mpTexture.get());
            material->mParameterGroup = *textures;
            std::copy(mask, mask + 4, material->mParameterMask);
        }
        mpMesh->mDiffuseColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        // The passes have no depth target: the box's back faces are culled instead.
        mpMesh->mbZTest = false;
        mpMesh->mbZWrite = false;
        mpMesh->mTechniqueLevel = 0;
        return *mpMesh;
    }

    MeshDrawContext LinesContext(drawtest::DrawFrame& frame, uint32_t frameNumber) {
        MeshDrawContext context;
        context.mpFrame = frame.mpFrame;
        context.mpHeap = &frame.mHeap;
        context.mFrameNumber = frameNumber;
        context.mTechniqueLevel = 0;
        context.mGameViewHeight = kHeight;
        context.mpUses = &frame.mUses;
        context.mbProceduralLines = true;
        return context;
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = meshdrawtest::PassMaterialData();
    std::unique_ptr<RenderObject_Mesh> mpMesh;
    std::unique_ptr<K3Texture> mpTexture;
    LinearHeap mScratch{64 * 1024};
    Camera mCameras[2];
};

TEST_F(MeshLinesFrames, EachViewClearsGeneratesAndDrawsItsOwnLines) {
    ASSERT_TRUE(RenderDevice::HasCapability(7));
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    meshdrawtest::Aim(mCameras[0], Vector3(2.6f, 2.0f, 3.4f), Vector3(0.0f, 0.0f, 0.0f));
    meshdrawtest::Aim(mCameras[1], Vector3(-2.2f, 3.6f, 2.4f), Vector3(0.0f, 0.0f, 0.0f));
    for (Camera& camera : mCameras)
        camera.SetAspectRatio(float(kWidth / 2) / float(kHeight));
    RenderView* views[2] = {AddView(frame, mCameras[0], 0), AddView(frame, mCameras[1], 1)};
    RenderObject_Mesh& mesh =
        MakeMesh(frame, meshdrawtest::BoxMesh("lines-box.d3dmesh", 1.0f, 1, 0, eGFXBuffer_ShaderResource | eGFXBuffer_Raw),
                 K3MaterialInstance::eGenerateCreases);
    MeshDrawContext context = LinesContext(frame, 1);
    meshdrawtest::ViewList list({views[0], views[1]});
    mesh.RenderWith(context, list.mList, ~uint64_t(0));
    ASSERT_EQ(mesh.mMeshInstanceList[0].mDrawnLOD, 0);
    EXPECT_TRUE(mesh.mMeshInstanceList[0].mbLinesThisFrame);

    // Each view has its own arguments; each clears both, then generates its own lines.
    const GFXPlatformBuffer* arguments[2] = {};
    for (int32_t v = 0; v < 2; ++v) {
        ASSERT_NE(views[v]->mpLineCompute, nullptr) << v;
        const std::vector<const K3ComputeInst*> items = Dispatches(*views[v]->mpLineCompute);
        ASSERT_EQ(items.size(), 3u) << v;
        EXPECT_EQ(items[0]->mpVariant->mpProgram->mEffectType, 102);
        EXPECT_EQ(items[1]->mpVariant->mpProgram->mEffectType, 102);
        EXPECT_EQ(items[2]->mpVariant->mpProgram->mEffectType, 101);
        EXPECT_EQ(items[2]->mThreadCount[0], 12u * 18u);  // a thread per line vertex
        for (int32_t id : {30, 31, 32, 33, 34})
            EXPECT_NE(ResourceOf(*items[2], id), nullptr) << id;
        EXPECT_LT(items[0]->mSortKey, items[2]->mSortKey);  // the clears run first
        EXPECT_LT(items[1]->mSortKey, items[2]->mSortKey);
        // Counts, strides and offsets: 24 box vertices of 32 bytes, the coordinate at byte 24;
        // 12 triangles from index 0 into the view's first block, 18 line vertices each.
        const std::vector<int32_t> mesh21 = {24, 216, 0, 32, 32, 32, 12, -1, -1, 24, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        EXPECT_EQ(WordsOf(*items[2], 21, 20), mesh21);
        EXPECT_EQ(WordsOf(*items[2], 22, 3), std::vector<int32_t>({0, 0, 12}));
        EXPECT_EQ(WordsOf(*items[2], 23, 3), std::vector<int32_t>({0, 0, 216}));
        arguments[v] = static_cast<const GFXPlatformBuffer*>(ResourceOf(*items[2], 34));
        ASSERT_NE(arguments[v], nullptr);
        EXPECT_EQ(ResourceOf(*items[v], 34), arguments[v]);  // the view's own, cleared in view order
        // The line draw reads the counts the generation wrote, at the batch's block.
        const K3RenderInst* lines = views[v]->GetPass(kLineList)->mDraws.mpDrawItems;
        ASSERT_NE(lines, nullptr) << v;
        EXPECT_EQ(lines->mpArguments, arguments[v]);
        EXPECT_EQ(lines->mArgumentsOffset, 0u);
        ASSERT_NE(lines->mpVariant, nullptr);
        EXPECT_EQ(lines->mpVariant->mpProgram->mEffectType, 6);
        ASSERT_EQ(K3EffectCache::WaitForEffect(lines->mpVariant), 0);
        for (const K3ComputeInst* item : items)
            ASSERT_EQ(K3EffectCache::WaitForEffect(item->mpVariant), 0);
    }
    EXPECT_NE(arguments[0], arguments[1]);
    ASSERT_TRUE(frame.mGraph.Prepare(frame.mUses));
    ASSERT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
    {
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(frame.mGraph.Execute(device, nullptr, 1));
    }
    frame.mGraph.Reset();
    ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
    // On the GPU: the second view's generation counted all 216 vertices of the box's batch
    // into its arguments; its clear, run after the first view drew, emptied the first view's.
    EXPECT_EQ(ReadBackLines(arguments[1], 5), std::vector<uint32_t>({216, 1, 0, 0, 0}));
    EXPECT_EQ(ReadBackLines(arguments[0], 5), std::vector<uint32_t>({0, 1, 0, 0, 0}));
    {
        const RgbaImage image = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "mesh-lines", PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    // Seen from beyond the scene's line fade distance the box gets no lines.
    drawtest::DrawFrame far(*mpServices, kWidth, kHeight, true, nullptr, 2);
    RenderView* distant = AddView(far, mCameras[0], 0);
    context.mpFrame = far.mpFrame;
    context.mpHeap = &far.mHeap;
    context.mFrameNumber = 2;
    context.mpUses = &far.mUses;
    context.mLineAlphaFalloff = 1.0f;
    meshdrawtest::ViewList farList({distant});
    mesh.RenderWith(context, farList.mList, ~uint64_t(0));
    EXPECT_FALSE(mesh.mMeshInstanceList[0].mbLinesThisFrame);
    EXPECT_EQ(distant->mpLineCompute, nullptr);
    EXPECT_EQ(distant->GetPass(kLineList)->mDraws.mpDrawItems, nullptr);
    EXPECT_NE(distant->GetPass(kMainList)->mDraws.mpDrawItems, nullptr);  // the box itself draws

    mpMesh.reset();  // its material's group lives on the frame's heap
}

// Smooth lines on the GPU: the contour where the corners' normals turn from the eye, per
// triangle twelve line vertices (the segment's quad, then a joint past each end), for the normal
// in each vertex format the generation reads. Triangles the contour does not cross fold theirs.
TEST_F(MeshLinesFrames, SmoothLinesFollowTheContourOfTheNormals) {
    const Vector3 eye(0.0f, 0.0f, 20.0f), toward(0, 0, 1), away(0, 0, -1);
    struct Case {
        const char* mName;
        std::array<Vector3, 3> mNormals;
    };
    const Case cases[] = {
        {"every corner faces the eye", {toward, toward, toward}},
        {"one corner turns away", {toward, toward, away}},
        {"two corners turn away", {toward, away, away}},
        {"a tilted corner moves the crossing", {toward, Vector3(0.94f, 0.0f, 0.34f), away}},
        // The last of 15 indices is the low half of a word the index buffer's raw view must hold.
        {"every corner turns away", {away, away, away}},
    };
    std::vector<std::array<Vector3, 3>> normals;
    for (const Case& c : cases)
        normals.push_back(c.mNormals);
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    // With crease lines too, a triangle's smooth line vertices follow its eighteen sharp ones
    // (folded here: no edge lies on the border of the texture-coordinate square).
    const struct {
        int32_t mFormat;
        uint32_t mLineFlags, mPerTriangle, mFirst;
    } runs[] = {{kNormalFloat3, K3MaterialInstance::eGenerateSmooth, 12, 0},
                {kNormalSN16x4, K3MaterialInstance::eGenerateSmooth, 12, 0},
                {kNormalUN8x4, K3MaterialInstance::eGenerateSmooth, 12, 0},
                {kNormalFloat3, K3MaterialInstance::eGenerateSmooth | K3MaterialInstance::eGenerateCreases, 36, 18}};
    uint32_t frameNumber = 1;
    for (const auto& run : runs) {
        const int32_t format = run.mFormat;
        SCOPED_TRACE(testing::Message() << "format " << format << ", " << run.mPerTriangle << " a triangle");
        const float tolerance = format == kNormalUN8x4 ? 0.03f : 2e-3f;
        drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true, nullptr, frameNumber);
        meshdrawtest::Aim(mCameras[0], eye, Vector3(0.0f, 0.0f, 0.0f));
        RenderView* view = AddView(frame, mCameras[0], 0);
        const std::string name = "lines-smooth-" + std::to_string(frameNumber) + ".d3dmesh";
        RenderObject_Mesh& mesh = MakeMesh(frame, SmoothLinesMesh(name.c_str(), normals, format), run.mLineFlags);
        MeshDrawContext context = LinesContext(frame, frameNumber++);
        meshdrawtest::ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        ASSERT_TRUE(mesh.mMeshInstanceList[0].mbLinesThisFrame);
        ASSERT_TRUE(frame.mGraph.Prepare(frame.mUses));
        ASSERT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
        {
            RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
            EXPECT_TRUE(frame.mGraph.Execute(device, nullptr, 1));
        }
        frame.mGraph.Reset();
        const RenderObject_Mesh::MeshInstance::LineViewBuffers& buffers = mesh.mMeshInstanceList[0].mLineBuffers[0];
        const uint32_t vertices = run.mPerTriangle * uint32_t(std::size(cases));
        EXPECT_EQ(ReadBackLines(buffers.mpIndirect->mpPlatformBuffer, 1), std::vector<uint32_t>({vertices}));
        const std::vector<uint32_t> words =
            ReadBackLines(buffers.mVertexStates[0]->mpVertexBuffers[0]->mpPlatformBuffer, 8 * vertices);
        ASSERT_EQ(words.size(), 8u * vertices);
        for (size_t t = 0; t < std::size(cases); ++t) {
            SCOPED_TRACE(cases[t].mName);
            // The crossings in the order of the edges (0-1, 1-2, 2-0).
            std::vector<Vector3> ends;
            for (int32_t e = 0; e < 3; ++e)
                if (Vector3 p; ContourCrossing(e, (e + 1) % 3, cases[t].mNormals, eye, &p))
                    ends.push_back(p);
            const bool drawn = ends.size() == 2;
            EXPECT_EQ(drawn, t >= 1 && t <= 3);
            // Slot: the end it stands at (0 or 1), the side and whether its other end is the far one.
            const struct {
                int32_t mSlot, mEnd;
                float mSide;
            } slots[] = {{0, 0, -1.0f}, {1, 0, 1.0f}, {2, 1, -1.0f}, {5, 1, 1.0f}, {6, 0, 2.0f}, {7, 0, 1.0f},
                         {9, 1, 2.0f}, {11, 1, -1.0f}};
            for (const auto& slot : slots) {
                const size_t index = t * run.mPerTriangle + run.mFirst + size_t(slot.mSlot);
                const float* v = reinterpret_cast<const float*>(&words[index * 8]);
                if (!drawn) {
                    EXPECT_EQ(v[3], 0.0f) << slot.mSlot;  // folded: no side, no alpha
                    EXPECT_EQ(v[7], 0.0f) << slot.mSlot;
                    continue;
                }
                const Vector3& at = ends[size_t(slot.mEnd)];
                const Vector3& other = ends[size_t(1 - slot.mEnd)];
                EXPECT_NEAR(v[0], at.x, tolerance) << slot.mSlot;
                EXPECT_NEAR(v[1], at.y, tolerance) << slot.mSlot;
                EXPECT_NEAR(v[2], at.z, tolerance) << slot.mSlot;
                EXPECT_EQ(v[3], slot.mSide) << slot.mSlot;
                EXPECT_NEAR(v[4], other.x, tolerance) << slot.mSlot;
                EXPECT_NEAR(v[5], other.y, tolerance) << slot.mSlot;
                EXPECT_EQ(v[7], 1.0f) << slot.mSlot;
            }
        }
        mpMesh.reset();  // its material's group lives on the frame's heap
    }
}

// Smooth lines drawn: a sphere's contour, its segments joined, around the checkered sphere, on
// a paper-coloured background (the contour of the normals lies just outside the faces that
// face the eye, on the coarse sphere's turned-away ones, which are culled).
TEST_F(MeshLinesFrames, ASphereDrawsItsContourAsSmoothLines) {
    Color background;
    RenderDevice::GetBackgroundColor(&background);
    RenderDevice::SetBackgroundColor(Color(0.8f, 0.76f, 0.66f, 1.0f));
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    meshdrawtest::Aim(mCameras[0], Vector3(0.9f, 1.4f, 2.6f), Vector3(0.0f, 0.0f, 0.0f));
    mCameras[0].SetAspectRatio(float(kWidth) / float(kHeight));
    RenderView* view = AddView(frame, mCameras[0], 0, 1.0f);
    RenderObject_Mesh& mesh =
        MakeMesh(frame, SphereLinesMesh("lines-sphere.d3dmesh", 12, 24), K3MaterialInstance::eGenerateSmooth);
    MeshDrawContext context = LinesContext(frame, 1);
    meshdrawtest::ViewList list({view});
    mesh.RenderWith(context, list.mList, ~uint64_t(0));
    ASSERT_TRUE(mesh.mMeshInstanceList[0].mbLinesThisFrame);
    ASSERT_NE(view->GetPass(kLineList)->mDraws.mpDrawItems, nullptr);
    drawtest::PresentAndCompare(frame, "mesh-lines-smooth");
    RenderDevice::SetBackgroundColor(background);
    mpMesh.reset();  // its material's group lives on the frame's heap
}

}  // namespace meshlinesframes

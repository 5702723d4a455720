#pragma once
// Skinning on the CPU: each frame a mesh instance whose mesh data carries CPU-skinning data is
// drawn, one K3MeshCPUSkinningJob blends its bone matrices into fresh frame memory on a job
// worker, and the render thread copies that memory into the instance's output buffer before it
// processes the frame's buffer refills.
//
// The source vertex is a position (3 floats), four weights (UN16, value / 65535) and
// `mNormalCount` normal-like vectors (UN8x4, c / 255 x 2 - 1): 20 + 4 x N bytes. The output
// vertex is the position (3 floats) and each vector in the output normal format (SN16x4,
// SN8x4 or UN8x4). One kernel per output variant and influence count (0 to 4) is generated
// from one template; the influence count of a run of vertices picks it.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/jobs/Job.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/data/K3MeshCPUSkinningData.h"
#include "render/mesh/data/K3MeshRecords.h"

class K3GFXVertexState;
class RenderFrame;

// What one mesh instance keeps for CPU skinning.
struct K3MeshCPUSkinningState {
    DCArray<int> mBonePalette;            // skeleton bone per palette slot; negative: identity
    int32_t mOutputPositionFormat = 0;
    int32_t mOutputNormalFormat = 0;
    Ptr<K3GFXBuffer> mpOutputBuffer;      // receives the skinned vertices
    bool mbSubmitted = false;             // the output buffer went to a frame
};

// The skeleton's bone matrices: 4 x 4 floats each, rows of four, translation in row 3.
struct K3MeshBoneMatrixSource {
    const float* mpMatrices = nullptr;
    uint32_t mCount = 0;
};

class K3MeshCPUSkinningJob final : public Job {
public:
    // kernel(destination, source, bone matrices, entry) skins one run of vertices.
    using Kernel = void (*)(uint8_t* pDest, const uint8_t* pSource, const float* pBones,
                            const K3MeshCPUSkinningEntry& entry);
    struct KernelSet {
        Kernel mKernels[5] = {};  // by influence count
        uint32_t mSourceStride = 0;
        uint32_t mDestStride = 0;
    };

    // Adds the output vertex buffer (position F32x3, then an SN16x4 normal, tangent and second
    // normal for the streams the data has) to `vertexState` and keeps it in `state`.
    static void PrepareOutput(K3MeshCPUSkinningState& state, K3GFXVertexState& vertexState, uint32_t vertexCount,
                              const K3MeshCPUSkinningData& data);
    // Copies the palette's bone matrices into the frame and submits the job; the frame waits
    // for it before it refills the output buffer. An empty palette hands the buffer to the
    // frame once, unchanged. Data whose formats have no kernels, or whose runs use bone slots
    // past the palette, is not skinned (the buffer keeps its contents). Always true.
    static bool Submit(RenderFrame& frame, K3MeshCPUSkinningState& state, K3GFXVertexState& vertexState,
                       const K3MeshBoneMatrixSource& bones, K3MeshCPUSkinningData* data);

    // The kernels for the data's formats and the output formats; null when there are none.
    // `simd` false gives the scalar kernels, the reference the vector ones are checked with.
    static const KernelSet* FindKernelSet(const K3MeshCPUSkinningData& data, int32_t outputPositionFormat,
                                          int32_t outputNormalFormat, bool simd = true);

    K3MeshCPUSkinningJob(K3MeshCPUSkinningData* data, const float* bones, uint8_t* output, uint32_t outputStride,
                         const KernelSet* kernels);
    Job* Execute(JobWorker* worker) override;
    // Runs every run of the data through its kernel (what Execute does).
    static void SkinAll(const K3MeshCPUSkinningData& data, const KernelSet& kernels, const float* bones,
                        uint8_t* output, uint32_t outputStride);

private:
    Ptr<K3MeshCPUSkinningData> mpData;
    const float* mpBoneMatrices;
    uint8_t* mpOutput;
    uint32_t mOutputStride;
    const KernelSet* mpKernels;
};

/*
 * Turns shader bytes from an effect package into platform shaders, then joins them into one
 * program per graphics pass. All shader jobs of a variant must have ended before its program job
 * runs, because that job reads the shader pointers without waiting. Results go back through
 * K3EffectCache::StoreShader and FinishCreation, on failure too.
 */
#include "render/effects/K3EffectCacheJobs.h"

#include <vector>

#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCache.h"
#include "resource/streams/base/DataStream.h"

// Creation jobs take the scheduler's default lane, flags 10 as the renderer's creation jobs,
// and the priority and deadline of the request that started them.
K3EffectCacheCreateShaderJob::K3EffectCacheCreateShaderJob(K3EffectCacheVariant* variant, K3EffectCacheShader* shader,
                                                           const JobPriority& priority)
    : Job(10, kDefaultLane, priority), mpVariant(variant), mpShader(shader) {}

Job* K3EffectCacheCreateShaderJob::Execute(JobWorker* worker) {
    SetResult(CreateShader(mpVariant, mpShader, worker));
    return nullptr;
}

int32_t K3EffectCacheCreateShaderJob::CreateShader(K3EffectCacheVariant* variant, K3EffectCacheShader* shader,
                                                   JobWorker* worker) {
    std::vector<uint8_t> data(shader->mDataSize);
    DataStreamOp op;
    op.mpBuffer = data.data();
    op.mSize = data.size();
    op.mOffset = shader->mDataOffset;
    op.mpCallingWorker = worker;
    // A short read counts as a failure, as the bytes done must equal the record's size.
    const bool read = variant->mpPackageStream && (data.empty() || variant->mpPackageStream->Read(op)) &&
                      op.mDone == data.size();
    GFXPlatformShader* created = nullptr;
    if (read) {
        const int32_t token = BeginPlatformCreation();
        created = CreatePlatformShader(int32_t(shader->mStage), data.data(), data.size());
        EndPlatformCreation(token);
    }
    // Stored even when null. CreatePrograms then finds the gap, so a failed read, 2 here, ends as
    // 3 for the variant.
    K3EffectCache::StoreShader(shader, created);
    return !read ? 2 : created ? 0 : 3;
}

K3EffectCacheCreateProgramJob::K3EffectCacheCreateProgramJob(K3EffectCacheVariant* variant, const JobPriority& priority)
    : Job(10, kDefaultLane, priority), mpVariant(variant) {}

Job* K3EffectCacheCreateProgramJob::Execute(JobWorker*) {
    SetResult(CreatePrograms(mpVariant));
    return nullptr;
}

int32_t K3EffectCacheCreateProgramJob::CreatePrograms(K3EffectCacheVariant* variant) {
    int32_t code = 0;
    // All passes are checked before any user is counted, so a missing shader leaves the counts
    // alone and creates no program.
    for (K3EffectCachePass& pass : variant->mPasses)
        for (K3EffectCacheShader* shader : pass.mpShaders)
            if (shader && !shader->mpPlatformShader)
                code = 3;
    const bool compute = variant->mpProgram->mbCompute;
    for (size_t i = 0; code == 0 && i < variant->mPasses.size(); ++i) {
        K3EffectCachePass& pass = variant->mPasses[i];
        for (K3EffectCacheShader* shader : pass.mpShaders)
            if (shader)
                ++shader->mUsers;
        if (compute)
            continue;
        auto platform = [](K3EffectCacheShader* shader) { return shader ? shader->mpPlatformShader : nullptr; };
        const int32_t token = BeginPlatformCreation();
        pass.mpProgram = CreatePlatformProgram(platform(pass.mpShaders[0]), platform(pass.mpShaders[1]),
                                               platform(pass.mpShaders[2]));
        EndPlatformCreation(token);
        if (!pass.mpProgram)
            code = 3;
    }
    // Reached on every path, so a failed variant also leaves the creating state.
    K3EffectCache::FinishCreation(variant, code);
    return code;
}

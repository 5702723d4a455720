#pragma once
// The jobs that give a variant read from an effect package its GPU objects: one per shader
// record (reads the shader's bytes from the package and creates the platform shader) and
// one per variant (joins each pass's shaders into its program once they exist). Shared
// shader records are created once: a second variant waits on the pending job instead.
#include "core/jobs/Job.h"

class K3EffectCache;
struct K3EffectCacheShader;
struct K3EffectCacheVariant;

class K3EffectCacheCreateShaderJob final : public Job {
public:
    K3EffectCacheCreateShaderJob(K3EffectCacheVariant* variant, K3EffectCacheShader* shader, const JobPriority& priority);
    Job* Execute(JobWorker* worker) override;
    // The work itself: reads and creates the shader, stores it in the record (under the
    // cache's variant lock) and answers 0, 2 (the read failed) or 3 (creation failed).
    static int32_t CreateShader(K3EffectCacheVariant* variant, K3EffectCacheShader* shader, JobWorker* worker);

private:
    K3EffectCacheVariant* mpVariant;
    K3EffectCacheShader* mpShader;
};

class K3EffectCacheCreateProgramJob final : public Job {
public:
    K3EffectCacheCreateProgramJob(K3EffectCacheVariant* variant, const JobPriority& priority);
    Job* Execute(JobWorker* worker) override;
    // Makes every pass's program from its shaders (0, or 3 when a shader or program is
    // missing) and moves the variant to eVariantReady or eVariantFailed.
    static int32_t CreatePrograms(K3EffectCacheVariant* variant);

private:
    K3EffectCacheVariant* mpVariant;
};

#include "animation/SkeletonPose.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace {

// One group of four identity transforms: six rows of zeros, then the row of rotation w.
constexpr float kIdentityGroup[SkeletonPose::kGroupFloats] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};

// A copy of a whole group per group: one fixed-size copy each, which compiles to a few
// stores (a fill of six rows became a string instruction with a costly start).
void SetIdentity(float* pose, int32_t slots) {
    for (int32_t group = 0; group < slots / 4; ++group)
        std::memcpy(pose + group * SkeletonPose::kGroupFloats, kIdentityGroup, sizeof kIdentityGroup);
}

void Fill(float* values, int32_t count, float value) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = value;
}

}  // namespace

int32_t ComputePoseCoverage(const float* values, int32_t count) {
#if defined(__SSE2__)
    // The code is that of the sum in order, a chain of dependent adds (most of the time of a
    // pose's coverage). Four lanes of doubles sum the values and their magnitudes first; the
    // sum in order lies within (n u / (1 - n u)) times the magnitudes (u = 2^-24) of the exact
    // sum, and the lanes' sums far closer, so where twice that margin keeps clear of both
    // limits the code is decided without it. All ones sum to the count exactly. Anything else
    // (near a limit, a NaN, magnitudes that could overflow) takes the sum in order.
    if (count >= 8 && count <= (1 << 20)) {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        __m128 ones = _mm_castsi128_ps(_mm_set1_epi32(-1));
        __m128d sumLow = _mm_setzero_pd(), sumHigh = _mm_setzero_pd();
        __m128d absLow = _mm_setzero_pd(), absHigh = _mm_setzero_pd();
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const __m128 v = _mm_loadu_ps(values + i);
            ones = _mm_and_ps(ones, _mm_cmpeq_ps(v, one));
            const __m128d low = _mm_cvtps_pd(v);
            const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(v, v));
            sumLow = _mm_add_pd(sumLow, low);
            sumHigh = _mm_add_pd(sumHigh, high);
            absLow = _mm_add_pd(absLow, _mm_and_pd(low, magnitude));
            absHigh = _mm_add_pd(absHigh, _mm_and_pd(high, magnitude));
        }
        alignas(16) double sums[2];
        alignas(16) double magnitudes[2];
        _mm_store_pd(sums, _mm_add_pd(sumLow, sumHigh));
        _mm_store_pd(magnitudes, _mm_add_pd(absLow, absHigh));
        double sum = sums[0] + sums[1];
        double total = magnitudes[0] + magnitudes[1];
        bool allOnes = _mm_movemask_ps(ones) == 0xF;
        for (; i < count; ++i) {
            allOnes = allOnes && values[i] == 1.0f;
            sum += double(values[i]);
            total += std::fabs(double(values[i]));
        }
        if (allOnes)
            return ePoseCoverage_Full;
        if (total < 1e30) {  // false for a NaN too
            const double n = double(count) * 0x1p-24;
            const double margin = 2.0 * n / (1.0 - n) * total;
            const double full = double(static_cast<float>(count) - 0.000001f);
            const double some = double(0.000001f);
            if (sum - margin >= full)
                return ePoseCoverage_Full;
            if (sum + margin < full && sum - margin > some)
                return ePoseCoverage_Partial;
            if (sum + margin <= some)
                return ePoseCoverage_None;
        }
    }
#endif
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        sum += values[i];
    if (sum >= static_cast<float>(count) - 0.000001f)
        return ePoseCoverage_Full;
    return sum > 0.000001f ? ePoseCoverage_Partial : ePoseCoverage_None;
}

void ComputedValue<SkeletonPose>::Init(const Skeleton* skeleton) {
    *this = ComputedValue<SkeletonPose>();
    mpBoneWeights = kFullContributionScale;
    mpSkeleton = skeleton;
    mBoneSlotCount = skeleton != nullptr ? SkeletonPose::SlotCount(skeleton->mEntries.GetSize()) : 0;
}

bool ComputedValue<SkeletonPose>::AllocateValues(const ScratchMark& mark, bool cleared) {
    const uint64_t bytes = uint64_t(mBoneSlotCount) * 32;
    auto* block = static_cast<float*>(FrameScratch::Alloc(mark, bytes, 16));
    if (block == nullptr && bytes != 0)
        return false;
    if (block != nullptr && cleared)
        std::memset(block, 0, bytes);
    mValue.mpData = block;
    mpBoneContributions = block != nullptr ? block + SkeletonPose::kGroupFloats * (mBoneSlotCount / 4) : nullptr;
    return true;
}

bool ComputedValue<SkeletonPose>::AllocateAll(const ScratchMark& mark) {
    const uint64_t bytes = uint64_t(mBoneSlotCount) * 64;
    auto* block = static_cast<float*>(FrameScratch::Alloc(mark, bytes, 16));
    if (block == nullptr && bytes != 0)
        return false;
    const int32_t poseFloats = SkeletonPose::kGroupFloats * (mBoneSlotCount / 4);
    mValue.mpData = block;
    mpBoneContributions = block != nullptr ? block + poseFloats : nullptr;
    mAdditiveValue.mpData = block != nullptr ? block + poseFloats + mBoneSlotCount : nullptr;
    mpAdditiveContributions = block != nullptr ? block + 2 * poseFloats + mBoneSlotCount : nullptr;
    if (block != nullptr)
        Reset(true);
    return true;
}

void ComputedValue<SkeletonPose>::Reset(bool withAdditive) {
    mAdditiveCoverage = ePoseCoverage_Full;
    mpBoneWeights = kFullContributionScale;
    mCoverage = ePoseCoverage_None;
    if (mValue.mpData != nullptr)
        std::memset(mValue.mpData, 0, sizeof(float) * SkeletonPose::kGroupFloats * (mBoneSlotCount / 4));
    if (mpBoneContributions != nullptr)
        Fill(mpBoneContributions, mBoneSlotCount, 0.0f);
    if (withAdditive && mAdditiveValue.mpData != nullptr && mpAdditiveContributions != nullptr) {
        SetIdentity(mAdditiveValue.mpData, mBoneSlotCount);
        Fill(mpAdditiveContributions, mBoneSlotCount, 1.0f);
    } else if (!withAdditive) {
        mAdditiveValue.mpData = nullptr;
        mpAdditiveContributions = nullptr;
    }
}

// A pointer to scratch data: made, copied and dropped as a plain value; no members are stored.
MetaClassDescription* MetaTypeDescriptor<SkeletonPose>::Get() {
    return MetaBuildDescription<SkeletonPose>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<SkeletonPose>::kTable;
    });
}

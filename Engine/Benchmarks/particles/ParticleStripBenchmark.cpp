// A sub-divided ribbon of 1,000 listed particles at 3 subdivisions in a Strip bucket (mask 12,
// 80-byte records, 7,994 records), built by BuildSubdividedStripVertices with geometry
// turbulence on, beside writing the same number of records with memcpy from one template.
// Every iteration starts from the same particles and reseeds both generators. Figures are per
// output record (items per second). The memcpy peer is a floor; the plain peer writes the same
// ribbon with the same per-point work in plain code, the fair comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/numbers/RandomGenerator.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/geometry/ParticleStripRequest.h"

namespace {

constexpr int kParticleCount = 1000;
constexpr uint32_t kSubdivisions = 3;
constexpr int kMask = 12;
constexpr uint32_t kRecordSize = ParticleVertex<kMask>::kTemplateSize + ParticleVertex<kMask>::kCornerSize;

uint32_t RibbonRecords() { return uint32_t(ParticleBucket::CountStripRecords(kParticleCount, kSubdivisions)); }

void SubdividedRibbon(benchmark::State& bench) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->SetFadeNear(1.0f, 0.0f);
    state->SetFadeFar(1000.0f, 1001.0f);
    state->mGlobalAlpha = 1.0f;
    state->mGeometryTurbulence = 0.05f;
    state->mStripUVTileByDistance = 0.5f;
    ParticleBucketKey key;
    key.mGeometry = 4;  // Strip
    key.mpUniqueOwner = state;
    key.mEnvLightGroup = -2;
    std::unique_ptr<ParticleBucket> base(ParticleBucket::Create(key, nullptr, 1u << ParticleBucket::kCapVertexTextures, true));
    auto& bucket = static_cast<ParticleBucketImpl<kMask>&>(*base);
    std::vector<ParticleDrawItem> items;
    RandomGenerator random(3, 0, 0, 0);
    for (int i = 0; i < kParticleCount; ++i) {
        auto* entry = bucket.GetParticles().AddElement();
        entry->mpEmitterState = state;
        entry->mPosition = Vector3(0.1f * float(i), random.NextFloat(), random.NextFloat());
        entry->mColor = Color(random.NextFloat(), random.NextFloat(), 1.0f, 1.0f);
        entry->mScale = Vector2(0.2f, 0.2f);
        entry->mLifetime = 4.0f;
        entry->mAge = 4.0f * random.NextFloat();
        items.push_back(ParticleDrawItem{i, 10.0f + random.NextFloat(), 0.0f});
    }
    const uint32_t records = RibbonRecords();
    std::vector<unsigned char> out(size_t(records) * kRecordSize);
    for (auto _ : bench) {
        RandomGenerator geometry(5, 0, 0, 0), colour(7, 0, 0, 0);
        ParticleStripRequest request;
        request.mpItems = items.data();
        request.mCount = kParticleCount;
        request.mSubdivisions = kSubdivisions;
        request.mpGeometryRandom = &geometry;
        request.mpColorRandom = &colour;
        benchmark::DoNotOptimize(bucket.BuildSubdividedStripVertices({}, request, out.data(), records));
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * records);
}

// The peer: the same records copied from one template with its corner code, nothing computed.
void MemcpyRibbonRecords(benchmark::State& bench) {
    const uint32_t records = RibbonRecords();
    unsigned char record[kRecordSize];
    std::memset(record, 7, sizeof(record));
    std::vector<unsigned char> out(size_t(records) * kRecordSize);
    for (auto _ : bench) {
        unsigned char* at = out.data();
        for (uint32_t i = 0; i < records; ++i, at += kRecordSize)
            std::memcpy(at, record, kRecordSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * records);
}

// The fair peer: the same ribbon written by a plain loop over plain arrays, doing the work the
// builder must do for each point (the Catmull-Rom point of its segment, the step and its length,
// the jittered control points, the colour, scale, age and depth blends, the near and far fade,
// the sprite frame, the rotation's cosine and sine, the packed colour) and writing the same
// 80-byte pair, without the bucket's entries, the emitter state or the generic vertex fill.
void PlainSubdividedRibbon(benchmark::State& bench) {
    struct Point {
        Vector3 mPosition;
        Color mColor;
        float mScale, mAge, mLifetime, mDepth;
    };
    struct Record {  // the Strip layout's 80 bytes: position, frames, corners, colour, life, u, corner code
        float mPosition[3], mFrame, mNextFrame, mCorner[4], mColorCorrection;
        uint32_t mColor;
        float mLifeFraction;
        uint32_t mPropertyRow;
        float mOrientation[4], mStripU, mCornerCode[2];
    };
    static_assert(sizeof(Record) == kRecordSize, "the peer writes records of the benchmark's size");
    std::vector<Point> points;
    RandomGenerator random(3, 0, 0, 0);
    for (int i = 0; i < kParticleCount; ++i) {
        Point p;
        p.mPosition = Vector3(0.1f * float(i), random.NextFloat(), random.NextFloat());
        p.mColor = Color(random.NextFloat(), random.NextFloat(), 1.0f, 1.0f);
        p.mScale = 0.2f;
        p.mLifetime = 4.0f;
        p.mAge = 4.0f * random.NextFloat();
        p.mDepth = 10.0f + random.NextFloat();
        points.push_back(p);
    }
    const uint32_t records = RibbonRecords();
    std::vector<Record> out(records);
    const auto pack = [](float v) { return !(v >= 0.0f) ? 0u : v >= 1.0f ? 255u : uint32_t(v * 255.0f); };
    const auto fade = [](float d) {
        const float nearFade = std::fmin(std::fmax((d - 0.0f) * 1.0f, 0.0f), 1.0f);
        const float farFade = std::fmin(std::fmax((1000.0f - d) * 1.0f, 0.0f), 1.0f);
        return nearFade * farFade;
    };
    const float amplitude = 0.05f;
    for (auto _ : bench) {
        RandomGenerator geometry(5, 0, 0, 0);
        const auto jitter = [&](const Vector3& e) {
            Vector3 j;
            j.x = (1.0f - (e.x + 1.0f) * 0.5f) * ((float(geometry.NextUInt32()) * 0x1p-32f * 2.0f - 1.0f) * amplitude);
            j.y = (1.0f - (e.y + 1.0f) * 0.5f) * ((float(geometry.NextUInt32()) * 0x1p-32f * 2.0f - 1.0f) * amplitude);
            j.z = (1.0f - (e.z + 1.0f) * 0.5f) * ((float(geometry.NextUInt32()) * 0x1p-32f * 2.0f - 1.0f) * amplitude);
            return j;
        };
        const uint32_t last = kParticleCount - 1;
        const float step = 1.0f / float(kSubdivisions + 1);
        Vector3 previous = points[0].mPosition, direction, lastUnit(0.0f, 1.0f, 0.0f);
        Vector3 j[4] = {Vector3(), Vector3(), jitter(lastUnit), jitter(lastUnit)};
        float length = 0.0f;
        Record* at = out.data();
        uint32_t written = 0;
        for (uint32_t s = 0; s < last; ++s) {
            const Point& a = points[s];
            const Point& b = points[s + 1];
            const Vector3 p0 = points[s == 0 ? 0 : s - 1].mPosition + j[0], p1 = a.mPosition + j[1];
            const Vector3 p2 = b.mPosition + j[2], p3 = points[std::min(s + 2, last)].mPosition + j[3];
            const Vector3 ca = p0 * -0.5f + p1 * 1.5f - p2 * 1.5f + p3 * 0.5f;
            const Vector3 cb = p0 - p1 * 2.5f + p2 * 2.0f - p3 * 0.5f;
            const Vector3 cc = (p2 - p0) * 0.5f;
            for (uint32_t i = 0; i <= kSubdivisions; ++i, written += 2) {
                const float k = float(i) * step;
                const Vector3 x = ((ca * k + cb) * k + cc) * k + p1;
                const Vector3 d = x - previous;
                const float l = std::sqrt(d.LengthSquared());
                lastUnit = d * (1.0f / l);
                direction = d;
                previous = x;
                length += l;
                const float age = a.mAge + (b.mAge - a.mAge) * k;
                const float life = a.mLifetime + (b.mLifetime - a.mLifetime) * k;
                const float scale = a.mScale + (b.mScale - a.mScale) * k;
                const float depth = a.mDepth + (b.mDepth - a.mDepth) * k;
                const float frame = std::fmod(age / life * 10.0f, 1.0f);
                const float c = std::cos(0.0f * age), sn = std::sin(0.0f * age);
                Record r;
                std::memset(&r, 0, sizeof(r));
                r.mPosition[0] = x.x, r.mPosition[1] = x.y, r.mPosition[2] = x.z;
                r.mFrame = frame, r.mNextFrame = frame;
                r.mCorner[0] = scale * c, r.mCorner[1] = -scale * sn, r.mCorner[2] = scale * sn, r.mCorner[3] = scale * c;
                r.mColor = pack(a.mColor.r + (b.mColor.r - a.mColor.r) * k) |
                           pack(a.mColor.g + (b.mColor.g - a.mColor.g) * k) << 8 |
                           pack(a.mColor.b + (b.mColor.b - a.mColor.b) * k) << 16 |
                           pack(fade(depth) * (a.mColor.a + (b.mColor.a - a.mColor.a) * k)) << 24;
                r.mLifeFraction = age / life;
                r.mOrientation[3] = 1.0f;
                r.mStripU = length * 0.5f;
                r.mCornerCode[1] = -1.0f;
                at[0] = r;
                r.mCornerCode[1] = 1.0f;
                at[1] = r;
                at += 2;
            }
            j[0] = j[1], j[1] = j[2], j[2] = j[3], j[3] = jitter(lastUnit);
        }
        Record closing;
        std::memset(&closing, 0, sizeof(closing));
        closing.mPosition[0] = points[last].mPosition.x;
        at[0] = closing;
        at[1] = closing;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(direction);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * records);
}

}  // namespace

BENCHMARK(SubdividedRibbon);
BENCHMARK(MemcpyRibbonRecords);
BENCHMARK(PlainSubdividedRibbon);

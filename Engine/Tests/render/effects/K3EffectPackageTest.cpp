/*
 * Builds effect packages byte by byte in memory and checks how they are parsed, loaded into the
 * effect cache, created, retried and evicted, then holds the built package and the shader sources
 * against the manifest. PackageContent writes the content from ProgramSpec values and
 * PlainContainer wraps it; the format tests give bare content to ParseDirectory, while the
 * fixture's Load sends wrapped bytes through LoadPackage. A loaded variant has its masks but no
 * platform shaders until GetEffectForFrame asks for it. The cache is shared state behind static
 * calls, so the fixture starts it and shuts it down around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanShaderReflection.h"
#include "render/effects/K3EffectCache.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectPackage.h"
#include "render/effects/K3EffectShaderSource.h"
#include "render/effects/K3EffectTypes.h"
#include "os/files/PlatformFile.h"
#include "render/effects/K3EffectParameterTables.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/kinds/DataStreamBuffer.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/pool/FrameResourcePool.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace k3ept {

using Bytes = std::vector<uint8_t>;

// Appends the word low byte first whatever the host's byte order: 0x01020304 gives 04 03 02 01. A
// 64-bit value is stored with two calls, low half first.
void Put(Bytes& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
}

// Nine words, 36 bytes, in a stored pass: the render state, then the shaders.
struct PassSpec {
    uint32_t words[6];
    // Indexes into the package's shader table, one per stage. 0xFFFFFFFF, like an index at or past
    // the end of the table, is read back as -1, meaning no shader.
    uint32_t shaders[3];
};

// One stored record, which stands for one variant and not for one program: records that differ
// only in variant features are gathered under a single cache program. The features word carries
// both parts, the program's in the low kK3ProgramFeatureCount bits and the variant's above them.
struct ProgramSpec {
    uint32_t type;
    uint64_t features;
    uint64_t materialKey;
    int32_t quality;
    std::vector<PassSpec> passes;
    // Only a count: PackageContent makes the bindings up itself, binding b having texture slot b.
    uint32_t bindingCount = 0;
};

// A package content written word by word in the stored layout: header, shader table, program
// records, then 16 bytes of shader data per shader: an empty shader in the platform's shader
// data layout, or for shader `badShader` bytes that layout refuses.
Bytes PackageContent(const std::vector<ProgramSpec>& programs, uint32_t shaderCount, uint32_t badShader = ~0u) {
    // Everything between the header and the shader data is gathered here first, because the
    // header's last word and the shader offsets depend on its final size. A shader entry is 28
    // bytes: stage, four mask words, data offset, data size.
    Bytes table;
    for (uint32_t i = 0; i < shaderCount; ++i) {
        Put(table, i % 2);               // stage: vertex, pixel, ...
        // Shader i sets bit i alone, so three shaders have 1, 2 and 4 and the union in a loaded
        // pass tells which shaders went into it. The shift limits a test package to 32 shaders.
        Put(table, 1u << i);             // parameter mask
        Put(table, 0);
        Put(table, 0);
        // A bit in the fourth mask word, on shader 0 only, lets the tests see that words past the
        // first are carried through as well.
        Put(table, i == 0 ? 0x8000u : 0);
        Put(table, 0);                   // offset, patched below
        Put(table, 16);
    }
    // A record has 32 fixed bytes, then 12 for each binding and 36 for each pass. For TwoVariants
    // the first takes 32 + 24 + 36 = 92 bytes and the second 32 + 72 = 104.
    for (const ProgramSpec& program : programs) {
        Put(table, program.type);
        Put(table, uint32_t(program.features));
        Put(table, uint32_t(program.features >> 32));
        Put(table, uint32_t(program.materialKey));
        Put(table, uint32_t(program.materialKey >> 32));
        Put(table, uint32_t(program.quality));
        Put(table, uint32_t(program.passes.size()));
        Put(table, program.bindingCount);
        for (uint32_t b = 0; b < program.bindingCount; ++b) {
            Put(table, b);
            Put(table, 0x11);
            Put(table, 0xFF);
        }
        for (const PassSpec& pass : program.passes) {
            for (uint32_t word : pass.words)
                Put(table, word);
            for (uint32_t shader : pass.shaders)
                Put(table, shader);
        }
    }
    // Counted from the start of the content, so the 20 header bytes are included. TwoVariants with
    // three shaders gives 20 + 84 + 92 + 104 = 300, and the shader data follows directly at 300,
    // 316 and 332.
    const uint32_t tableEnd = uint32_t(20 + table.size());
    for (uint32_t i = 0; i < shaderCount; ++i) {
        const uint32_t offset = tableEnd + 16 * i;
        // Byte 20 of an entry is its sixth word, the offset written as 0 above. This copy uses the
        // host's byte order, so it agrees with Put on a little-endian host.
        std::memcpy(&table[28 * i + 20], &offset, 4);
    }
    Bytes content;
    Put(content, kK3EffectPackageMagic);
    Put(content, uint32_t(EffectCacheVersion()));
    Put(content, uint32_t(programs.size()));
    Put(content, shaderCount);
    Put(content, tableEnd);
    content.insert(content.end(), table.begin(), table.end());
    // The default badShader, 0xFFFFFFFF, equals no index, so every shader then gets zero bytes.
    // The directory says nothing of a shader's bytes being refused: such a package still loads,
    // and the failure comes when the platform shader is made.
    for (uint32_t i = 0; i < shaderCount; ++i)
        content.resize(content.size() + 16, i == badShader ? 0xFF : 0);
    return content;
}

// A plain container ("KVCN", payload size, payload) around `content`.
Bytes PlainContainer(const Bytes& content) {
    Bytes bytes;
    // Twelve bytes go before the payload: the magic, the size and a zero word. Offsets inside the
    // content count from the content's own start and take no account of them.
    Put(bytes, 0x4B56434E);
    Put(bytes, uint32_t(content.size()));
    Put(bytes, 0);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The state words are 1 to 6 so that each can be recognised by its value after parsing. Without a
// third argument the pass has no third shader.
PassSpec Pass(uint32_t vs, uint32_t ps, uint32_t gs = 0xFFFFFFFF) { return PassSpec{{1, 2, 3, 4, 5, 6}, {vs, ps, gs}}; }

// Type 3 "SceneSimple" at quality 0 with two variants (keys 0 and 1 << 9) whose passes share
// shader 0.
std::vector<ProgramSpec> TwoVariants() {
    // Bit 46 lies above the 37 program feature bits, so it makes no second program: 46 - 37 = 9
    // gives variant key 1 << 9. The first variant has one pass and the second has two, three in
    // all, each naming shader 0.
    return {
        {3, 0, 0, 0, {Pass(0, 1)}, 2},
        {3, uint64_t(1) << 46, 0, 0, {Pass(0, 2), Pass(0, 1)}, 0},
    };
}


}  // namespace k3ept

// Each test gets a fresh cache with the effect tables ready, but no device and no job scheduler.
// Variants can still be created in this state, within the call that asks for them. A test that
// needs a device, jobs or resource locations sets them up itself.
class EffectPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // The type and parameter tables come before the cache, since loading judges a package's
        // effect types and lookups use the features a type allows.
        K3EffectTypes::Build();
        K3EffectParameterTables::Initialize();
        K3EffectCache::Initialize();
    }
    // Some tests shut the cache down themselves and then reach this call too, so Shutdown has to
    // accept a cache that is already down.
    void TearDown() override { K3EffectCache::Shutdown(); }

    bool Load(const k3ept::Bytes& container) {
        // The stream is handed a bare pointer and size, and creation reads shader bytes through
        // the package's stream long after the load has returned. The copy is therefore held until
        // the fixture is destroyed, which happens after TearDown has shut the cache.
        mHeld.push_back(std::make_unique<k3ept::Bytes>(container));
        return K3EffectCache::LoadPackage(
            DataStreamBuffer::CreateNamed(Symbol("test.k3fxpack"), mHeld.back()->data(), mHeld.back()->size()),
            String("test.k3fxpack"));
    }

    std::vector<std::unique_ptr<k3ept::Bytes>> mHeld;
};


TEST(EffectPackageFormat, TheVersionWordFollowsThePlatformKind) {
    // PackageContent stores EffectCacheVersion() as it stands, so hand-built packages follow a
    // changed version by themselves. Only the numbers here and in the directory test below have to
    // change with it.
    EXPECT_EQ(EffectCacheVersion(), 115);
    const int32_t table[][2] = {{2, 106}, {6, 106}, {4, 105}, {12, 105}, {7, 117}, {8, 119}, {11, 108}, {0, 104}, {99, 104}};
    for (const auto& row : table)
        EXPECT_EQ(EffectCacheVersionBase(row[0]), row[1]) << row[0];
}

TEST(EffectPackageFormat, AHandBuiltDirectoryParsesFieldByField) {
    // No fixture is used here: parsing works on plain bytes with the type table built and the
    // cache not started.
    K3EffectTypes::Build();
    const k3ept::Bytes content = k3ept::PackageContent(k3ept::TwoVariants(), 3);
    K3EffectPackDirectory directory;
    std::string why;
    ASSERT_TRUE(K3EffectPackage::ParseDirectory(content.data(), content.size(), content.size(), &directory, &why)) << why;
    EXPECT_EQ(directory.mHeader.mVersionWord, 115u);
    ASSERT_EQ(directory.mShaders.size(), 3u);
    EXPECT_EQ(directory.mShaders[1].mStage, 1u);
    EXPECT_EQ(directory.mShaders[0].mParameterMask[0], 1u);
    EXPECT_EQ(directory.mShaders[0].mParameterMask[3], 0x8000u);
    // Shader 2's data lies two 16-byte blocks past the table, at 300 + 32 = 332.
    EXPECT_EQ(directory.mShaders[2].mDataOffset, directory.mHeader.mTableEnd + 32);
    EXPECT_EQ(directory.mShaders[2].mDataSize, 16u);
    ASSERT_EQ(directory.mPrograms.size(), 2u);
    const K3EffectPackProgram& second = directory.mPrograms[1];
    EXPECT_EQ(second.mEffectType, 3);
    EXPECT_EQ(second.mFeatures, uint64_t(1) << 46);
    EXPECT_EQ(second.mQuality, 0);
    ASSERT_EQ(second.mPasses.size(), 2u);
    EXPECT_EQ(second.mPasses[0].mShaders[1], 2);
    EXPECT_EQ(second.mPasses[0].mShaders[2], -1);
    // The pass was written with state words 1 to 6, so a third mask word of 6 means the mask is
    // read from the last three of them.
    EXPECT_EQ(second.mPasses[1].mRenderStateMask[2], 6u);
    EXPECT_EQ(directory.mPrograms[0].mBindings.size(), 2u);
    // Bindings were written as (b, 0x11, 0xFF), so the 1 found here is the first word of the
    // second binding.
    EXPECT_EQ(directory.mPrograms[0].mBindings[1].mTextureSlot, 1u);
}

TEST(EffectPackageFormat, ShaderIndexesOutsideTheTableMeanNoShader) {
    K3EffectTypes::Build();
    // A graphics pass naming (0, -1, 5) with five shaders has a first-stage shader only.
    const k3ept::Bytes content = k3ept::PackageContent({{3, 0, 0, 0, {k3ept::Pass(0, 0xFFFFFFFF, 5)}, 0}}, 5);
    K3EffectPackDirectory directory;
    // The reason text is optional: a null pointer is accepted in its place.
    ASSERT_TRUE(K3EffectPackage::ParseDirectory(content.data(), content.size(), content.size(), &directory, nullptr));
    // With five shaders the last index is 4, so 5 is one past the end and gives the same -1 as the
    // explicit 0xFFFFFFFF. An index that names no shader is thus no ground for rejecting the
    // package.
    const int32_t* shaders = directory.mPrograms[0].mPasses[0].mShaders;
    EXPECT_EQ(shaders[0], 0);
    EXPECT_EQ(shaders[1], -1);
    EXPECT_EQ(shaders[2], -1);
}

TEST(EffectPackageFormat, EveryTruncationAndBadCountIsRejected) {
    K3EffectTypes::Build();
    const k3ept::Bytes good = k3ept::PackageContent(k3ept::TwoVariants(), 3);
    // Two bytes are enough here, the table end being 300, or 0x012C. The cuts below run from 0 to
    // 296 in steps of 4, 75 prefixes in all, and each ends inside the header or the tables.
    const uint32_t tableEnd = good[16] | good[17] << 8;
    K3EffectPackDirectory directory;
    std::string why;
    // Cut at every field of the header and directory.
    for (size_t cut = 0; cut < tableEnd; cut += 4)
        EXPECT_FALSE(K3EffectPackage::ParseDirectory(good.data(), cut, cut, &directory, &why)) << cut;

    // Each case is a copy of the good package with one word replaced, so a rejection can only come
    // from that word.
    auto patched = [&](size_t at, uint32_t word) {
        k3ept::Bytes bytes = good;
        std::memcpy(&bytes[at], &word, 4);
        return bytes;
    };
    // 20 header bytes and three 28-byte shader entries put the first program record at byte 104.
    // Its quality, pass count and binding count are at +20, +24 and +28 from there.
    const size_t program0 = 20 + 3 * 28;
    // The values aim at the checks' arithmetic. Shader size 0xFFFFFFF0 added to offset 300 would
    // wrap to 284 in 32 bits and seem to fit the 348 bytes. An offset of 344 is inside the data,
    // but its 16 bytes end at 360. A binding count of 200 needs 2400 bytes where the whole table
    // ends at 300, so a count has to be weighed against the bytes left.
    struct Case {
        const char* name;
        k3ept::Bytes bytes;
    } cases[] = {
        {"magic", patched(0, 0x844FF3C9)},
        {"table end below the header", patched(16, 12)},
        {"table end past the data", patched(16, uint32_t(good.size() + 1))},
        {"shader count", patched(12, 0x7FFFFFFF)},
        {"program count", patched(8, 0x10000000)},
        {"shader stage", patched(20, 4)},
        {"shader offset", patched(20 + 20, uint32_t(good.size() - 4))},
        {"shader size", patched(20 + 24, 0xFFFFFFF0)},
        {"effect type", patched(program0, 129)},
        {"quality high", patched(program0 + 20, 4)},
        {"quality low", patched(program0 + 20, uint32_t(-2))},
        {"pass count", patched(program0 + 24, 256)},
        {"binding count", patched(program0 + 28, 256)},
        {"binding room", patched(program0 + 28, 200)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(K3EffectPackage::ParseDirectory(c.bytes.data(), c.bytes.size(), c.bytes.size(), &directory, &why))
            << c.name;
}

TEST_F(EffectPackage, LoadingAddsProgramsVariantsAndSharedShaders) {
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3))));
    EXPECT_EQ(K3EffectCache::GetProgramCount(), 1u);
    EXPECT_EQ(K3EffectCache::GetShaderCount(), 3u);
    ASSERT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), 2u);
    // The list is in load order here: entry 0 is the record with key 0 and entry 1 the one with
    // key 1 << 9.
    const std::vector<K3EffectCacheVariant*> loaded = K3EffectCache::GetStateList(eVariantLoaded);
    // Two passes naming shader 0 share one record.
    EXPECT_EQ(loaded[1]->mPasses[0].mpShaders[0], loaded[1]->mPasses[1].mpShaders[0]);
    EXPECT_EQ(loaded[0]->mPasses[0].mpShaders[0], loaded[1]->mPasses[0].mpShaders[0]);
    EXPECT_EQ(loaded[1]->mVariantKey, 1u << 9);
    // Masks are the union of the pass's shaders.
    EXPECT_EQ(loaded[1]->mPasses[0].mParameterMask[0], 1u | 4u);
    EXPECT_EQ(loaded[1]->mParameterMask[0], 1u | 2u | 4u);
    EXPECT_EQ(loaded[1]->mParameterMask[3], 0x8000u);

    // Loading the same package again adds nothing.
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3))));
    EXPECT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), 2u);
    EXPECT_EQ(K3EffectCache::GetProgramCount(), 1u);
}

// A key repeated inside one package is not checked: both records become variants, and the
// program finds the first.
TEST_F(EffectPackage, AKeyRepeatedInOnePackageGivesTwoVariantsAndTheFirstIsFound) {
    std::vector<k3ept::ProgramSpec> programs = k3ept::TwoVariants();
    // Equal features give both records variant key 0 in one program. Their passes still differ,
    // one against two, and the checks below tell the records apart by that.
    programs[1].features = programs[0].features;
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(programs, 3))));
    EXPECT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), 2u);
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->mKeys.size(), 2u);
    EXPECT_EQ(program->mKeys[0].mpVariant->mPasses.size(), 1u);  // the first record's one pass
    EXPECT_EQ(program->mKeys[1].mpVariant->mPasses.size(), 2u);
}

TEST_F(EffectPackage, ABadPackageAddsNothingAndSaysWhy) {
    ConsoleCapture console;
    k3ept::Bytes content = k3ept::PackageContent(k3ept::TwoVariants(), 3);
    // Changing the low byte makes the type 200, which is out of range. The second record is still
    // good, but it must not be added either: a package is taken whole or not at all.
    content[20 + 3 * 28] = 200;  // the first program's effect type
    EXPECT_FALSE(Load(k3ept::PlainContainer(content)));
    EXPECT_FALSE(Load(content));  // no container around it
    EXPECT_EQ(K3EffectCache::GetProgramCount(), 0u);
    EXPECT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), 0u);
    // Each line names the package's file.
    EXPECT_TRUE(console.Contains("Effect package test.k3fxpack rejected: program 0: "));
    EXPECT_TRUE(console.Contains("Effect package test.k3fxpack is not a container stream"));
    EXPECT_EQ(console.FindBareNumber(), "");
}

TEST_F(EffectPackage, ProgramsAreFoundByRequestedAndCanonicalSpelling) {
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3))));
    // Taken before the lookups, so that the checks can tell which of them add an index entry and
    // which do not.
    const size_t indexSize = K3EffectCache::GetIndexSize();
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(K3EffectCache::FindProgramByKey(3, K3EffectProgramKey{0, 0, 0}), program);
    // A lookup that finds nothing adds no entry.
    EXPECT_EQ(K3EffectCache::FindProgram(4, 0, 0, 0), nullptr);
    EXPECT_EQ(K3EffectCache::GetIndexSize(), indexSize);
    // A program feature the type does not allow resolves to the same program and is remembered.
    const uint64_t unsupported = kK3ProgramFeatureMask & ~K3EffectTypes::Get(3)->mAllowedProgramFeatures[0];
    ASSERT_NE(unsupported, 0u);
    // Keeps the lowest set bit alone: for binary 1100 the complement plus one ends in 0100, and
    // the AND leaves 0100. One unsupported feature is enough to give a spelling that differs from
    // the stored one.
    const uint64_t extra = unsupported & (~unsupported + 1);
    EXPECT_EQ(K3EffectCache::FindProgram(3, extra, 0, 0), program);
    EXPECT_EQ(K3EffectCache::GetIndexSize(), indexSize + 1);
    // The second request has to be answered by the entry just added, so repeated lookups of one
    // spelling do not make the index grow.
    EXPECT_EQ(K3EffectCache::FindProgram(3, extra, 0, 0), program);
    EXPECT_EQ(K3EffectCache::GetIndexSize(), indexSize + 1);
}

TEST_F(EffectPackage, VariantsAreCreatedOnFirstUseAndFailForGoodAfterThreeAttempts) {
    ConsoleCapture console;
    // Key 0 needs the shader whose data is refused; key 1 << 9 shares shader 0 with it.
    const std::vector<k3ept::ProgramSpec> programs = {
        {3, 0, 0, 0, {k3ept::Pass(0, 3)}, 0},
        {3, uint64_t(1) << 46, 0, 0, {k3ept::Pass(0, 2)}, 0},
    };
    // Of the four shaders only shader 3 has refused bytes. The directory itself is well formed, so
    // the load succeeds and the trouble shows at creation.
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(programs, 4, 3))));
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
    // With no scheduler running, creation is over when this call returns, so the state can be read
    // at once. After a first failure the variant is still handed out, in the failed state and with
    // one attempt counted.
    K3EffectCacheVariant* failing = K3EffectCache::GetEffectForFrame(nullptr, 10, program, 0);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->mState, eVariantFailed);
    EXPECT_EQ(failing->mCreation.Wait(), 3);
    EXPECT_EQ(failing->mFailedAttempts, 1);
    // The failure is kept to the shader that caused it: shader 0 of the same pass was made and
    // stays, ready for the other variant.
    K3EffectCacheShader* shared = failing->mPasses[0].mpShaders[0];
    EXPECT_NE(shared->mpPlatformShader, nullptr);
    EXPECT_EQ(failing->mPasses[0].mpShaders[1]->mpPlatformShader, nullptr);
    for (int attempt = 2; attempt <= 3; ++attempt) {
        K3EffectCache::RetryCreation(failing);  // reads the refused data again
        EXPECT_EQ(failing->mState, eVariantFailed);
        EXPECT_EQ(failing->mFailedAttempts, attempt);
    }
    // The fourth call makes no further attempt: it reports the failure and the count stays at 3.
    // From here on GetEffectForFrame returns null for this key.
    K3EffectCache::RetryCreation(failing);
    EXPECT_TRUE(console.Contains("failed creation after 3 attempts"));
    EXPECT_EQ(failing->mFailedAttempts, 3);
    EXPECT_EQ(K3EffectCache::GetEffectForFrame(nullptr, 11, program, 0), nullptr);

    // Failing for good belongs to the variant, not to its program: the other key is still created
    // and becomes ready.
    K3EffectCacheVariant* ready = K3EffectCache::GetEffectForFrame(nullptr, 10, program, 1u << 9);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->mState, eVariantReady);
    EXPECT_EQ(ready->mCreation.Wait(), 0);
    EXPECT_EQ(ready->mPasses[0].mpShaders[0], shared);  // made once, used by the ready pass
    // The failed pass names shader 0 as well but is not counted as a user, so the count is 1 and
    // not 2.
    EXPECT_EQ(shared->mUsers.load(), 1);
    EXPECT_NE(ready->mPasses[0].mpProgram, nullptr);
}

TEST_F(EffectPackage, CreationRunsAsJobsWhenTheSchedulerRuns) {
    ThreadRegistry::Initialize();
    ASSERT_TRUE(JobScheduler::Initialize(2));
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3))));
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
    // With workers running this call may return before the creation is done, so the states are
    // read only after both waits below. Both creations are started before either is waited for,
    // and both need shader 0.
    K3EffectCacheVariant* first = K3EffectCache::GetEffectForFrame(nullptr, 1, program, 0);
    K3EffectCacheVariant* second = K3EffectCache::GetEffectForFrame(nullptr, 1, program, 1u << 9);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->mCreation.Wait(), 0);
    EXPECT_EQ(second->mCreation.Wait(), 0);
    EXPECT_EQ(first->mState, eVariantReady);
    EXPECT_EQ(second->mState, eVariantReady);
    // Shader 0 serves both variants (three passes in all) from one record.
    EXPECT_EQ(first->mPasses[0].mpShaders[0]->mUsers.load(), 3);
    EXPECT_TRUE(first->mPasses[0].mpShaders[0]->mPendingJob.IsEmpty());
    // The cache is shut down while the scheduler still runs. TearDown then calls Shutdown once
    // more.
    K3EffectCache::Shutdown();
    JobScheduler::Shutdown();
}

TEST_F(EffectPackage, EvictionWaits600FramesAndSparesPreloads) {
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3))));
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
    // This sets the last use to frame 1000. At frame 1599 the age is 599 and the variant stays; at
    // 1600 it is 600 and the variant goes.
    K3EffectCacheVariant* variant = K3EffectCache::GetEffectForFrame(nullptr, 1000, program, 0);
    ASSERT_EQ(variant->mState, eVariantReady);
    K3EffectCache::Evict(1599, 1599, K3EffectCache::kEvictPerFrame);
    EXPECT_EQ(variant->mState, eVariantReady);
    K3EffectCache::Evict(1600, 1600, K3EffectCache::kEvictPerFrame);
    // Eviction returns the variant to the loaded state and keeps its record, so the use at frame
    // 2000 can create it again. Shader 0's platform shader goes too, because the second variant,
    // which also names it, was not created in this test.
    EXPECT_EQ(variant->mState, eVariantLoaded);
    EXPECT_EQ(variant->mPasses[0].mpProgram, nullptr);
    EXPECT_EQ(variant->mPasses[0].mpShaders[0]->mpPlatformShader, nullptr);

    // Marked by a preload: kept until a frame uses it.
    K3EffectCache::GetEffectForFrame(nullptr, 2000, program, 0);
    ASSERT_EQ(variant->mState, eVariantReady);
    K3EffectCache::BeginPreloadMarking();
    K3EffectCache::MarkPreloaded(variant);
    // The last use was frame 2000, so the age of 7000 is far past the limit. This call is held off
    // by the open batch, and the one after EndPreloadMarking by the variant's mark alone.
    K3EffectCache::Evict(9000, 9000, 50);  // no eviction while marking
    K3EffectCache::EndPreloadMarking();
    K3EffectCache::Evict(9000, 9000, 50);
    EXPECT_EQ(variant->mState, eVariantReady);
    // A use by a frame clears the mark and sets the last use to 9000, so at 9600 the rule of 600
    // frames holds again.
    K3EffectCache::GetEffectForFrame(nullptr, 9000, program, 0);
    K3EffectCache::Evict(9600, 9600, 50);
    EXPECT_EQ(variant->mState, eVariantLoaded);
}

TEST_F(EffectPackage, ThePreloadGenerationSkipsZero) {
    EXPECT_EQ(K3EffectCache::GetPreloadGeneration(), 1);
    // Each Begin moves the generation on by one, so 65534 rounds take it from 1 to 65535, the
    // largest 16-bit value. The next would wrap to 0, and the check below wants 1 instead.
    for (int i = 0; i < 65534; ++i) {
        K3EffectCache::BeginPreloadMarking();
        K3EffectCache::EndPreloadMarking();
    }
    EXPECT_EQ(K3EffectCache::GetPreloadGeneration(), 65535);
    EXPECT_FALSE(K3EffectCache::IsInBatch());
    K3EffectCache::BeginPreloadMarking();
    EXPECT_TRUE(K3EffectCache::IsInBatch());
    EXPECT_EQ(K3EffectCache::GetPreloadGeneration(), 1);
    K3EffectCache::EndPreloadMarking();
    EXPECT_FALSE(K3EffectCache::IsInBatch());
}

TEST_F(EffectPackage, TheStatusListsVariantsMatchingTheFilter) {
    ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3))));
    // Made after the load, so the capture holds only what the status call prints.
    ConsoleCapture console;
    // The filter is in lower case and still has to find "SceneSimple", so matching takes no notice
    // of case.
    K3EffectCache::PrintStatus("*simple*");
    EXPECT_TRUE(console.Contains("Cache Status:"));
    EXPECT_TRUE(console.Contains("Using filter: *simple*"));
    EXPECT_TRUE(console.Contains("SceneSimple"));
    ConsoleCapture none;
    K3EffectCache::PrintStatus("*Particle*");
    EXPECT_FALSE(none.Contains("SceneSimple"));
}

TEST(EffectShaderSource, TheParameterBlocksFileMatchesTheTables) {
    const std::string generated = K3EffectShaderSource::GenerateParameterBlocks();
    EXPECT_NE(generated.find("cbuffer BufferCamera"), std::string::npos);
    EXPECT_NE(generated.find("float4 sSimpleColor : packoffset(c0.x);"), std::string::npos);
    const std::string path = std::string(PLAYHOST_ENGINE_SHADERS) + "/ParameterBlocks.hlsli";
    // Read in binary, because the comparison below is byte for byte: line endings changed by an
    // editor count as a difference.
    std::ifstream file(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (stored != generated) {
        // The generated text is written to the working directory, so that the stored file can be
        // compared with it or brought up to date from it after a change of the tables.
        std::ofstream("ParameterBlocks.hlsli.generated", std::ios::binary) << generated;
        FAIL() << path << " differs from the parameter tables; the generated text is in "
               << "ParameterBlocks.hlsli.generated";
    }
}

TEST(EffectShaderSource, EveryManifestVariantIsNamedAndCompiledAsTheTablesSay) {
    K3EffectTypes::Build();
    std::ifstream manifest(std::string(PLAYHOST_ENGINE_SHADERS) + "/EffectManifest.txt");
    ASSERT_TRUE(manifest.good());
    std::string line;
    int variants = 0;
    while (std::getline(manifest, line)) {
        // Besides comments and empty lines the manifest has "state" lines, which give the pass
        // state of the variant above them. They are no variants and must not be counted.
        if (line.empty() || line[0] == '#' || line.compare(0, 6, "state ") == 0)
            continue;
        // A variant line has type, feature bits in hexadecimal, level, source, name and then the
        // defines. "3 0x40 0 SceneSimple.hlsl SceneSimple_VC_QHI VERTEX_COLOR K3_TECH_HIGH" gives
        // type 3, bit 6, level 0 and two defines.
        std::istringstream fields(line);
        int32_t type = 0, level = 0;
        std::string bitsText, source, name, define;
        fields >> type >> bitsText >> level >> source >> name;
        const uint64_t bits = std::stoull(bitsText, nullptr, 16);
        std::vector<std::string> defines;
        while (fields >> define)
            defines.push_back(define);
        char expectedName[256];
        // Names without the feature-level suffix: the sources do not vary by feature level.
        K3EffectTypes::BuildEffectName(expectedName, sizeof(expectedName), type, bits, level, 0, false, "", 0);
        EXPECT_EQ(name, expectedName) << line;
        // The order counts, since whole lists are compared: the type's own define if it has one,
        // then the features from the lowest bit up, then the technique of the level.
        std::vector<std::string> expected;
        if (K3EffectTypes::Get(type)->mpDefine)
            expected.push_back(K3EffectTypes::Get(type)->mpDefine);
        for (int32_t feature = 0; feature < kK3ShaderFeatureCount; ++feature)
            if (bits >> feature & 1)
                expected.push_back(K3EffectTypes::GetFeature(feature)->mpDefineName);
        expected.push_back(K3EffectTypes::GetTechnique(level)->mpDefineName);
        EXPECT_EQ(defines, expected) << line;
        const bool compute = K3EffectTypes::Get(type)->mKind == eK3EffectKind_Compute;
        // A compute effect has one module, the others a vertex and a pixel module. A missing file
        // gives empty code, which the reflection has to refuse, so this also checks that each
        // module was compiled.
        for (const char* stage : compute ? std::vector<const char*>{".cs.spv"} : std::vector<const char*>{".vs.spv", ".ps.spv"}) {
            std::ifstream file(std::string(PLAYHOST_ENGINE_SPIRV) + "/" + name + stage, std::ios::binary);
            const std::string code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            VulkanShaderReflection reflection;
            std::string why;
            EXPECT_TRUE(ReadVulkanShaderReflection(code.data(), code.size(), &reflection, &why)) << name << stage << why;
        }
        ++variants;
    }
    // A fixed count, so that lines lost from the manifest are noticed. It changes with the
    // manifest, together with the count in the built-package test below.
    EXPECT_EQ(variants, 818);
}

TEST_F(EffectPackage, TheBuiltPackageHoldsEveryManifestVariant) {
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_ENGINE_EFFECT_PACKAGE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(file);
    ASSERT_TRUE(K3EffectCache::LoadPackage(file));
    std::ifstream manifest(std::string(PLAYHOST_ENGINE_SHADERS) + "/EffectManifest.txt");
    std::string line;
    size_t variants = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#' || line.compare(0, 6, "state ") == 0)
            continue;
        std::istringstream fields(line);
        int32_t type = 0, level = 0;
        std::string bitsText;
        fields >> type >> bitsText >> level;
        const uint64_t bits = std::stoull(bitsText, nullptr, 16);
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(type, bits, 0, level);
        ASSERT_NE(program, nullptr) << line;
        // The same split as in the cache: bits below kK3ProgramFeatureCount chose the program
        // above, and what lies over them is the variant key. For bits 0x40 the key is 0, as bit 6
        // is a program feature.
        const uint32_t key = uint32_t(bits >> kK3ProgramFeatureCount);
        const K3EffectCacheVariant* variant = nullptr;
        for (const K3EffectCacheProgramKey& entry : program->mKeys)
            if (entry.mVariantKey == key)
                variant = entry.mpVariant;
        ASSERT_NE(variant, nullptr) << line;
        ASSERT_EQ(variant->mPasses.size(), 1u);
        const K3EffectCachePass& pass = variant->mPasses[0];
        if (program->mbCompute) {
            // A compute pass: its one shader, the thread-group size of its module, and the
            // blocks and buffers in its mask (the skinning's, the mesh lines', or a depth
            // reduction's, an EVSM conversion's or the compute check's input and output texture,
            // or the depth-range buffer of the last pass).
            ASSERT_NE(pass.mpShaders[0], nullptr);
            EXPECT_EQ(pass.mpShaders[0]->mStage, uint32_t(eGFXShader_Compute));
            // Ranges of effect type numbers decide what is expected of a compute pass, so
            // renumbering the types, or adding one, means going through these conditions again.
            const bool reduction = type >= 116 && type <= 118;
            const bool evsm = type >= 107 && type <= 115;  // a shadow map's texels
            const bool cascades = type == 105 || type == 106;  // a thread a cascade
            const bool tiles = reduction || evsm || type == 99;  // the image's 8 x 8 tiles
            // The indirect-argument clear runs a group per batch; the light clusters' slicing one
            // thread, their fill groups of 4 x 4 x 4 cells.
            const uint32_t cells = type == 104 ? 4u : 0u;
            // Read from left to right: type 104 has groups of 4 x 4 x 4, the tile types 8 x 8 x 1,
            // types 102, 103, 105 and 106 a single thread, and the remaining ones 64 x 1 x 1.
            EXPECT_EQ(pass.mThreadGroup[0], cells ? cells : tiles ? 8u : type == 102 || type == 103 || cascades ? 1u : 64u);
            EXPECT_EQ(pass.mThreadGroup[1], cells ? cells : tiles ? 8u : 1u);
            EXPECT_EQ(pass.mThreadGroup[2], cells ? cells : 1u);
            // Smooth lines alone read no texture coordinate (sBuffer1VertexIn).
            const bool sharpLines = line.find("VAR_CREASE_LINES") != std::string::npos ||
                                    line.find("VAR_BOUNDARY_LINES") != std::string::npos ||
                                    line.find("VAR_JAGGED_LINES") != std::string::npos;
            std::vector<const char*> lineSlots = {"BufferMesh", "BufferMeshBatch", "BufferMeshDynamicBatch", "sBufferIndices",
                                                  "sBuffer0VertexIn", "sBufferVertexOut", "sBufferIndirectArgs"};
            if (sharpLines)
                lineSlots.push_back("sBuffer1VertexIn");
            // The first condition that holds wins. Types 99 and 107 to 115 have to come before the
            // !reduction branch, which takes every compute type still left and expects the
            // skinning's slots. Among the reductions, 118 and 116 have branches of their own and
            // 117 falls to the last.
            const std::vector<const char*> slotNames =
                type == 103   ? std::vector<const char*>{"BufferCamera", "sBufferDepthRange", "sLightEnvDepthParameters"}
                : type == 104 ? std::vector<const char*>{"BufferCamera", "BufferLightEnv", "BufferLightEnvData_High",
                                                         "BufferLightEnvView", "sLightEnvDepthParameters",
                                                         "Sampler_sPostOutput0"}
                : type == 99 || evsm ? std::vector<const char*>{"Sampler_sPostInput0", "Sampler_sPostOutput0"}
                : cascades  ? std::vector<const char*>{"BufferShadow", "sBufferIndirectArgs", "sBufferShadowCascades"}
                : type == 101 ? lineSlots
                : type == 102 ? std::vector<const char*>{"sBufferIndirectArgs"}
                : !reduction  ? std::vector<const char*>{"BufferMesh", "sSkinningBuffer", "sBuffer0VertexIn", "sBufferVertexOut"}
                : type == 118 ? std::vector<const char*>{"Sampler_sPostInput0", "sBufferDepthRange"}
                : type == 116  ? std::vector<const char*>{"Sampler_sPostInput0", "Sampler_sPostInput1", "Sampler_sPostOutput0"}
                              : std::vector<const char*>{"Sampler_sPostInput0", "Sampler_sPostOutput0"};
            for (const char* slotName : slotNames) {
                const int32_t slot = K3EffectParameterTables::FindSlot(slotName);
                // The mask has 32 slots to a word: slot 37 would be bit 5 of word 1.
                EXPECT_TRUE(pass.mParameterMask[slot / 32] >> (slot % 32) & 1) << line << " " << slotName;
            }
            ++variants;
            // The checks below expect a vertex and a pixel shader, so a compute variant is done
            // here, after being counted.
            continue;
        }
        EXPECT_EQ(pass.mpShaders[0]->mStage, uint32_t(eGFXShader_Vertex));
        EXPECT_EQ(pass.mpShaders[1]->mStage, uint32_t(eGFXShader_Pixel));
        EXPECT_EQ(pass.mpShaders[2], nullptr);
        // The masks name the slots the shaders read, found by name in the modules.
        // The particle quads (and their linear depth) read the camera, object and particle
        // blocks and the sprite's texture; the mesh effects the
        // camera and object blocks; the post effects that read only their inputs none; the
        // others the simple one.
        const bool mesh = type == 0 || type == 8 || type == 12 || type == 13 || type == 6 || type == 7;
        // Post effects with no need of the simple block. A type missing from this list falls
        // through to the last branch of the blocks below and is then expected to read
        // BufferSimple.
        const bool ownPost = type == 97 || type == 98 || type == 30 || type == 34 || type == 21 || type == 35 ||
                             (type >= 31 && type <= 33) || type == 87 || type == 44 || type == 24 || type == 25 ||
                             type == 46 || (type >= 88 && type <= 96) || type == 26 || type == 29 ||
                             (type >= 36 && type <= 37) || type == 42 || type == 65 ||
                             type == 43 || type == 38 || (type >= 66 && type <= 69) || type == 45 || (type >= 47 && type <= 49);
        const bool inputsOnly =
            type == 19 || type == 20 || type == 22 || type == 27 || type == 70 || type == 39 || ownPost;
        const bool shadowApply = (type >= 75 && type <= 78) || type == 85 || type == 86;
        // The local lights' volumes: the object block places them, a spot's cone comes from the
        // simple block; the apply forms read the shadow block and the linear depth too.
        const bool localVolume = type >= 79 && type <= 84;
        // Filled for every type but used only for 79 to 84. Type 80 gets all five slots, being
        // even and not above 82; type 83 gets the camera and object blocks alone.
        std::vector<const char*> volume{"BufferCamera", "BufferObject"};
        if (type % 2 == 0)
            volume.push_back("BufferSimple");
        if (type <= 82) {
            volume.push_back("BufferShadow");
            volume.push_back("Sampler_sLinearDepthMap");
        }
        // The apply draws read the depth, or with the linear-depth fetch (and at the lowest
        // level's cascades) the linear depth.
        const char* applyDepth = line.find("_LINZ_") != std::string::npos || type >= 85 ? "Sampler_sLinearDepthMap"
                                                                                       : "Sampler_sDepthBufferMap";
        // The first match wins here too. Type 35 is also in ownPost and so in inputsOnly, which
        // expects no block; its own branch has to stand before that one for the camera block to be
        // checked.
        const std::vector<const char*> blocks =
            type == 1 || type == 2
                ? std::vector<const char*>{"BufferCamera", "BufferObject", "BufferParticle", "Sampler_sDiffuseMap"}
            : mesh && line.find("_CSM_") != std::string::npos
                ? std::vector<const char*>{"BufferObject", "sBufferShadowCascades"}  // the cascades' own boxes
            : mesh        ? std::vector<const char*>{"BufferCamera", "BufferObject"}
            : shadowApply ? std::vector<const char*>{"BufferCamera", "BufferShadow", applyDepth}
            : localVolume ? volume
            : type == 35  ? std::vector<const char*>{"BufferCamera"}
            : inputsOnly  ? std::vector<const char*>{}
                          : std::vector<const char*>{"BufferSimple"};
        for (const char* block : blocks) {
            const int32_t slot = K3EffectParameterTables::FindSlot(block);
            EXPECT_TRUE(pass.mParameterMask[slot / 32] >> (slot % 32) & 1) << line << " " << block;
        }
        // FX_Null reads nothing; the linear depth's downsample and the outline source from depth
        // read their standard target.
        if (type == 40 || (inputsOnly && type != 39 && type != 36 && type != 43)) {
            // This looks in the pixel shader's own mask and not in the pass's, so a read by the
            // vertex shader cannot satisfy the check.
            const int32_t source =
                K3EffectParameterTables::FindSlot(type == 40 ? "Sampler_sRenderTargetMap" : "Sampler_sPostInput0");
            EXPECT_TRUE(pass.mpShaders[1]->mParameterMask[source / 32] >> (source % 32) & 1);
        }
        // Each shader's bytes are in the platform's shader data layout.
        for (const K3EffectCacheShader* shader : {pass.mpShaders[0], pass.mpShaders[1]}) {
            // The bytes come through the variant's own package stream at the offset its record
            // holds, so the offsets the tool wrote are tested along with the data. Each platform
            // shader is released at once, and the variants stay in the loaded state.
            std::vector<uint8_t> data(shader->mDataSize);
            DataStreamOp op;
            op.mpBuffer = data.data();
            op.mSize = data.size();
            op.mOffset = shader->mDataOffset;
            ASSERT_TRUE(variant->mpPackageStream->Read(op));
            GFXPlatformShader* platform = CreatePlatformShader(int32_t(shader->mStage), data.data(), data.size());
            EXPECT_NE(platform, nullptr) << line;
            ReleasePlatformShader(platform);
        }
        ++variants;
    }
    EXPECT_EQ(variants, 818u);
    // Nothing was created above, so every variant must still be in the loaded list. An equal count
    // also shows that the package holds none beyond the manifest's.
    EXPECT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), variants);
    // Identical modules are stored once.
    EXPECT_LT(K3EffectCache::GetShaderCount(), 2 * variants);
}

TEST_F(EffectPackage, AFrameHoldsBackForAFailedVariantAndRetriesIt) {
    KVAllocator::Setup();
    AsyncHeap::Create();
    BuildSurfaceFormatTable();
    // The platform context is given this device's address, so the device has to live until the
    // Destroy call at the end.
    HeadlessDevice device;
    GFXPlatformContext_DX11::Create(&device);
    FrameResourcePool::Create();
    {
        // The frame lives in this heap and uses these lists. The inner scope ends their lives
        // before the pool and the allocators below are taken down.
        LinearHeap heap{1 << 20};
        GFXFrameResourceList lists[kGFXFrameResourceKinds];
        RenderFrame* frame = heap.New<RenderFrame>(heap, lists, 7u, 0u);
        ConsoleCapture console;
        // Two shaders with shader 1 refused, so the only variant fails at its first use.
        ASSERT_TRUE(Load(k3ept::PlainContainer(k3ept::PackageContent({{3, 0, 0, 0, {k3ept::Pass(0, 1)}, 0}}, 2, 1))));
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
        // Unlike the other tests, a real frame is passed. The failed variant is then noted in it
        // as one object to wait for.
        K3EffectCacheVariant* variant = K3EffectCache::GetEffectForFrame(frame, 7, program, 0);
        ASSERT_NE(variant, nullptr);
        EXPECT_EQ(variant->mFailedAttempts, 1);
        EXPECT_EQ(frame->GetObjectWaitCount(), 1);
        uint32_t failed[2] = {};
        // The failed variant keeps the frame from going on, and the count is still 1 after this
        // call. The second attempt is made by RunCompletions, which raises it to 2.
        EXPECT_EQ(frame->Process(failed, false), eRenderUpdate_NoMemory);  // the retry waits for the main thread
        frame->RunCompletions();
        EXPECT_EQ(variant->mFailedAttempts, 2);
        heap.Reset();
        FrameResourcePool::ReturnFrameResources(lists);
    }
    // The cache goes first, while the platform context and the allocators are still there; the
    // rest follows in the reverse of the order it was made in. TearDown's own Shutdown then finds
    // the cache already down.
    K3EffectCache::Shutdown();
    RenderFrame::ClearGlobalTextureRequests();
    FrameResourcePool::Destroy();
    GFXPlatformContext_DX11::Destroy();
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
}

TEST_F(EffectPackage, NewPackagesOfTheResourceLocationsAreReadOnceAndBadOnesAgain) {
    ThreadRegistry::Initialize();
    TempFolder folder("effectpackages");
    auto write = [&folder](const char* name, const k3ept::Bytes& bytes) {
        std::ofstream out(folder.File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("scene.k3fxpack", k3ept::PlainContainer(k3ept::PackageContent(k3ept::TwoVariants(), 3)));
    k3ept::Bytes badMagic = k3ept::PackageContent(k3ept::TwoVariants(), 3);
    // One flipped bit in the first word spoils the magic, while the container around it stays
    // good, so the rejection comes from the package's own header.
    badMagic[0] ^= 1;
    write("broken.k3fxpack", k3ept::PlainContainer(badMagic));
    ResourceFinder::CreateRootLocation();
    auto location = std::make_unique<ResourceConcreteLocation_Directory>(Symbol("<EffectPackages>/"),
                                                                         String(folder.GetPath().c_str()));
    // The root is given a bare pointer and the test keeps ownership. The location therefore has to
    // be removed from the root again before the unique_ptr destroys it.
    ResourceFinder::GetRootLocation()->AddChild(Symbol("EffectPackages"), 100, location.get());
    // The files were written after the folder was made, so the location reads its contents before
    // the cache looks for packages.
    location->Rescan();
    {
        ConsoleCapture console;
        K3EffectCache::LoadNewPackages();
        EXPECT_TRUE(console.Contains("Loading shader package scene.k3fxpack"));
        // Named by its file, not by its address's numbers.
        EXPECT_TRUE(console.Contains("Effect package broken.k3fxpack rejected: wrong magic"));
        EXPECT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), 2u);
    }
    {
        ConsoleCapture console;
        // Only a package that loaded is remembered: the good one is passed over without a line,
        // the broken one is opened again, and the variant count stays at 2.
        K3EffectCache::LoadNewPackages();
        EXPECT_FALSE(console.Contains("Loading shader package scene.k3fxpack"));
        EXPECT_TRUE(console.Contains("Loading shader package broken.k3fxpack"));  // tried again
        EXPECT_EQ(K3EffectCache::GetStateCount(eVariantLoaded), 2u);
    }
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("EffectPackages"), location.get());
    ResourceFinder::ReleaseRootLocation();
}

// The effect package tool with a material key list writes, for each listed key, every manifest
// variant of the key's effect type under that key, with only the shaders those use; a listed
// type the manifest lacks is said and gives nothing; a bad list fails the build.
TEST_F(EffectPackage, TheToolWritesTheProgramsOfMaterialKeys) {
    TempFolder folder("materialkeys");
    {
        // The streams are closed at the end of this scope, so the files are complete on disk
        // before the tool runs as another process.
        std::ofstream manifest(folder.File("manifest.txt"));
        manifest << "# two variants of effect 0 and one of effect 3, from the engine's compiled shaders\n"
                 << "0 0x0 0 SceneSimple.hlsl SceneSimple_QHI K3_TECH_HIGH\n"
                 << "state BlendEnable=1\n"
                 << "3 0x40 0 SceneSimple.hlsl SceneSimple_VC_QHI VERTEX_COLOR K3_TECH_HIGH\n"
                 << "state BlendEnable=1 SrcBlend=4\n"
                 << "0 0x0 3 SceneSimple.hlsl SceneSimple_QLO K3_TECH_LOW\n";
        std::ofstream keys(folder.File("keys.txt"));
        // Two keys for effect 0 and one for effect 8, which the manifest lacks. Effect 3 is in the
        // manifest but has no key here.
        keys << "# effect type, key\n0 0x00000000000000a1 rock.prop Main\n0 0xb2 moss.prop Main\n8 0xc3 rock.prop PreZ\n";
        std::ofstream bad(folder.File("bad.txt"));
        bad << "0 0x0 rock.prop Main\n";
    }
    auto run = [&](const char* list, const char* output) {
        // The paths stand in single quotes for the shell, so spaces in them do no harm. errors.txt
        // is written anew by each run, and what is read from it later is the second run's output.
        const std::string command = std::string("'") + PLAYHOST_EFFECT_PACKAGE_TOOL + "' --material-keys '" +
                                    folder.File(list) + "' '" + folder.File("manifest.txt") + "' '" +
                                    PLAYHOST_ENGINE_SPIRV + "' '" + folder.File(output) + "' 2>'" +
                                    folder.File("errors.txt") + "'";
        return std::system(command.c_str());
    };
    EXPECT_NE(run("bad.txt", "bad.k3fxpack"), 0);  // key 0 names no material program
    std::ifstream badOutput(folder.File("bad.k3fxpack"));
    // A failed build must not leave an output file behind.
    EXPECT_FALSE(badOutput.good());
    // The key of effect type 8 matches nothing, yet the run succeeds: that case is only reported.
    ASSERT_EQ(run("keys.txt", "materials.k3fxpack"), 0);
    std::ifstream errors(folder.File("errors.txt"));
    const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("material key 0x00000000000000c3: the manifest has no variant of effect type 8"),
              std::string::npos)
        << said;

    Ptr<DataStream> file = DataStreamFile::Open(String(folder.File("materials.k3fxpack").c_str()), ePlatformFile_Read,
                                                ePlatformFile_OpenExisting);
    ASSERT_TRUE(file);
    ASSERT_TRUE(K3EffectCache::LoadPackage(file));
    struct Case {
        int32_t mType;
        uint64_t mFeatures;
        uint64_t mKey;
        int32_t mLevel;
        bool mbFound;
    };
    const Case cases[] = {
        {0, 0, 0xa1, 0, true},  {0, 0, 0xa1, 3, true}, {0, 0, 0xb2, 0, true}, {0, 0, 0xb2, 3, true},
        {0, 0, 0, 0, false},    // no copy without a key
        {0, 0, 0xc3, 0, false},  // listed for another effect type
        {3, 0x40, 0xa1, 0, false},  // effect 3 is not listed
    };
    for (const Case& c : cases)
        EXPECT_EQ(K3EffectCache::FindProgram(c.mType, c.mFeatures, c.mKey, c.mLevel) != nullptr, c.mbFound)
            << c.mType << " " << c.mKey << " " << c.mLevel;
    // Four programs over the two effect-0 variants' shaders only, the state line kept.
    K3EffectPackDirectory directory;
    std::string why;
    Ptr<DataStream> again = DataStream_Container::Create(
        DataStreamFile::Open(String(folder.File("materials.k3fxpack").c_str()), ePlatformFile_Read,
                             ePlatformFile_OpenExisting),
        0);
    ASSERT_TRUE(again);
    ASSERT_TRUE(K3EffectPackage::ReadDirectory(again.Get(), &directory, &why)) << why;
    // Two keys times the two manifest variants of effect 0 make four records; effects 3 and 8 add
    // none.
    ASSERT_EQ(directory.mPrograms.size(), 4u);
    std::vector<std::string> modules;  // the effect-0 variants' modules, alike ones once
    for (const char* name : {"SceneSimple_QHI.vs", "SceneSimple_QHI.ps", "SceneSimple_QLO.vs", "SceneSimple_QLO.ps"}) {
        std::ifstream module(std::string(PLAYHOST_ENGINE_SPIRV) + "/" + name + ".spv", std::ios::binary);
        const std::string code((std::istreambuf_iterator<char>(module)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(code.empty()) << name;
        if (std::find(modules.begin(), modules.end(), code) == modules.end())
            modules.push_back(code);
    }
    // Four records name eight shaders between them, but the table holds each distinct module once.
    // The expected count comes from the module files themselves, since some of the four may be
    // alike.
    EXPECT_EQ(directory.mShaders.size(), modules.size());
    for (const K3EffectPackProgram& program : directory.mPrograms) {
        EXPECT_EQ(program.mEffectType, 0);
        EXPECT_TRUE(program.mMaterialKey == 0xa1 || program.mMaterialKey == 0xb2);
    }
    // The manifest gives effect 0 a state line only for its level 0 variant, so this also relies
    // on that variant's record being the first one written.
    EXPECT_NE(directory.mPrograms[0].mPasses[0].mRenderStateMask[0] | directory.mPrograms[0].mPasses[0].mRenderStateMask[1] |
                  directory.mPrograms[0].mPasses[0].mRenderStateMask[2],
              0u);
}

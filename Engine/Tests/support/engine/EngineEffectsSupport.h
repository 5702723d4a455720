#pragma once
// The engine's effects for the tests that draw with them: the render-state, effect-type and
// parameter tables, the effect cache, and the engine's own effect package (built from
// Engine/Shaders; its path in PLAYHOST_ENGINE_EFFECT_PACKAGE) loaded into it. For the runners
// that link the renderer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/effects/K3EffectTypes.h"
#include "render/state/K3RenderStateBlock.h"
#include "resource/streams/kinds/DataStreamFile.h"

namespace engineeffects {

// Builds the tables and the cache and loads the package; false when it does not load.
inline bool Load() {
    K3RenderStateBlock::InitTables();
    K3EffectTypes::Build();
    K3EffectParameterTables::Initialize();
    K3EffectCache::Initialize();
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_ENGINE_EFFECT_PACKAGE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    return file && K3EffectCache::LoadPackage(file);
}

// Reads back a recorded pack from the start of `stream` (all of it).
inline bool ReadPack(DataStream& stream, const char* name, K3EffectPreloadPackContents* pOut) {
    DataStreamInfo info;
    stream.GetInfo(info, eDataStreamInfo_Size);
    std::vector<uint8_t> bytes(size_t(info.mSize));
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    return stream.Read(op) && K3EffectPreloadPack::Parse(bytes.data(), bytes.size(), name, pOut);
}

// The word offset of a constant-block member named in the parameter tables.
inline size_t MemberOffset(const char* name) {
    for (int32_t i = 0; i < K3EffectParameterTables::kMemberCount; ++i) {
        const K3EffectParameterMember* member = K3EffectParameterTables::GetMember(i);
        if (member && std::strcmp(member->mpName, name) == 0)
            return size_t(member->mOffset);
    }
    ADD_FAILURE() << "no member " << name;
    return 0;
}

}  // namespace engineeffects

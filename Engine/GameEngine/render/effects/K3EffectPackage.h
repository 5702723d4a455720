#pragma once
// Effect packages ("*.k3fxpack"): the compiled shaders and effect variants the renderer draws
// with. Inside its container stream a package starts with a 20-byte header, then a directory
// (a table of 28-byte shader entries followed by the program records with their bindings and
// passes), then the shader bytes the entries point at. The directory is read in one go and
// checked whole before the effect cache takes anything from it; the shader bytes stay in the
// file until a variant that needs them is first created.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Ptr.h"

class DataStream;

constexpr uint32_t kK3EffectPackageMagic = 0x844FF3C8u;
// The magic of a compiled-program record; the cache version word follows it.
constexpr uint32_t kK3CompiledProgramMagic = 0x3FF3C7B1u;
constexpr uint32_t kK3EffectPackageHeaderSize = 20;
constexpr uint32_t kK3EffectPackageShaderEntrySize = 28;
constexpr uint32_t kK3EffectPackageProgramHeaderSize = 32;

// The version base of a platform kind, and this platform's version (kind 2 → 106 + 9 = 115).
int32_t EffectCacheVersionBase(int32_t platformKind);
int32_t EffectCacheVersion();

struct K3EffectPackHeader {
    uint32_t mMagic = 0;
    uint32_t mVersionWord = 0;  // not interpreted by the reader
    uint32_t mProgramCount = 0;
    uint32_t mShaderCount = 0;
    uint32_t mTableEnd = 0;     // position of the first byte after the directory
};

struct K3EffectPackShaderEntry {
    uint32_t mStage = 0;  // a GFXShaderKind: vertex, pixel, geometry or compute
    uint32_t mParameterMask[4] = {};
    uint32_t mDataOffset = 0;
    uint32_t mDataSize = 0;
};

struct K3EffectPackBinding {
    uint32_t mTextureSlot = 0;  // texture parameter id minus 40
    uint32_t mSamplerValues = 0;
    uint32_t mSamplerMask = 0;
};

// A graphics pass: render-state values and mask (three words each) and the vertex, pixel and
// geometry shader indexes. A compute pass: the thread-group size in mRenderStateValues and
// its shader in mShaders[0]. An index of -1 means no shader.
struct K3EffectPackPass {
    uint32_t mRenderStateValues[3] = {};
    uint32_t mRenderStateMask[3] = {};
    int32_t mShaders[3] = {-1, -1, -1};
};

struct K3EffectPackProgram {
    int32_t mEffectType = 0;
    uint64_t mFeatures = 0;
    uint64_t mMaterialKey = 0;
    int32_t mQuality = -1;
    bool mbCompute = false;
    std::vector<K3EffectPackBinding> mBindings;
    std::vector<K3EffectPackPass> mPasses;
};

struct K3EffectPackDirectory {
    K3EffectPackHeader mHeader;
    std::vector<K3EffectPackShaderEntry> mShaders;
    std::vector<K3EffectPackProgram> mPrograms;
};

class K3EffectPackage {
public:
    // The header from the first 20 bytes; false for fewer bytes or another magic.
    static bool ReadHeader(const uint8_t* data, size_t size, K3EffectPackHeader* pOut);
    // Parses a package's first `size` bytes (header and directory; more is allowed) of a
    // package whose content is `contentSize` bytes long. Every count, offset and size is
    // checked against the bytes that remain and against the effect tables (built first);
    // false, with the reason in `pWhy`, rejects the whole package.
    static bool ParseDirectory(const uint8_t* data, size_t size, uint64_t contentSize, K3EffectPackDirectory* pOut,
                               std::string* pWhy);
    // Reads and parses the directory of an opened package content stream (the payload of
    // its container).
    static bool ReadDirectory(DataStream* content, K3EffectPackDirectory* pOut, std::string* pWhy);
};

/*
 * Turns the bytes of an effect package's directory into shader entries and program records, and
 * rejects the package at the first value that does not fit. ReadDirectory fetches the header and
 * then the rest of the directory from a stream into one buffer, and ParseDirectory walks that
 * buffer with a single cursor. The shader table has to be parsed before the programs, because the
 * records follow it directly. Each step checks the bytes that remain before it sizes a vector or
 * reads, and reports failure as false with an optional reason. The file also works out the effect
 * cache's version number from the platform kind.
 */
#include "render/effects/K3EffectPackage.h"

#include <cstring>

#include "render/effects/K3EffectTypes.h"
#include "render/dx11/GFXPlatformShader.h"
#include "resource/streams/base/DataStream.h"

namespace k3effectpackage {

// Little-endian 32-bit reads over the directory bytes; every read is checked by the caller
// through Has() first, so a short directory never yields zeros in place of fields.
class Cursor {
public:
    // The position must not exceed the size, since the remaining length is an unsigned
    // subtraction.
    Cursor(const uint8_t* data, size_t size, size_t position) : mpData(data), mSize(size), mPosition(position) {}
    // Compares against what is left instead of adding to the position, so a huge request cannot
    // wrap round and pass.
    bool Has(uint64_t bytes) const { return bytes <= mSize - mPosition; }
    uint64_t Remaining() const { return mSize - mPosition; }
    // Built byte by byte, so the data needs no alignment: 73 00 00 00 in hex reads as 115.
    uint32_t Word() {
        const uint8_t* p = mpData + mPosition;
        mPosition += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint64_t DoubleWord() {
        // The low half is read in its own statement because the operands of | have no fixed order
        // of evaluation, and each Word() moves the cursor.
        const uint64_t low = Word();
        return low | uint64_t(Word()) << 32;
    }

private:
    const uint8_t* mpData;
    size_t mSize;
    size_t mPosition;
};

// Returns false in every case, so a check can report and leave in one statement. A null pWhy drops
// the reason.
bool Fail(std::string* pWhy, const std::string& why) {
    if (pWhy)
        *pWhy = why;
    return false;
}

// An index outside the shader table becomes "no shader" instead of failing the package: with 10
// shaders, 9 stays 9, while 10 and 0xFFFFFFFF both give -1.
int32_t ShaderIndex(uint32_t word, uint32_t shaderCount) { return word < shaderCount ? int32_t(word) : -1; }

bool ReadShaderTable(Cursor& cursor, const K3EffectPackHeader& header, uint64_t contentSize,
                     std::vector<K3EffectPackShaderEntry>* pOut, std::string* pWhy) {
    // Checked before the resize so that a corrupt count cannot cause a huge allocation. The
    // product is 64-bit: 200,000,000 entries need 5,600,000,000 bytes, which would wrap in 32
    // bits.
    if (!cursor.Has(uint64_t(header.mShaderCount) * kK3EffectPackageShaderEntrySize))
        return Fail(pWhy, "shader count " + std::to_string(header.mShaderCount) + " exceeds the directory");
    pOut->resize(header.mShaderCount);
    for (uint32_t i = 0; i < header.mShaderCount; ++i) {
        K3EffectPackShaderEntry& entry = (*pOut)[i];
        entry.mStage = cursor.Word();
        for (uint32_t& word : entry.mParameterMask)
            word = cursor.Word();
        entry.mDataOffset = cursor.Word();
        entry.mDataSize = cursor.Word();
        if (entry.mStage > uint32_t(eGFXShader_Compute))
            return Fail(pWhy, "shader " + std::to_string(i) + " has stage " + std::to_string(entry.mStage));
        // Added in 64 bits, because offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and pass.
        // The limit is the whole content, as the shader bytes lie beyond the directory.
        if (uint64_t(entry.mDataOffset) + entry.mDataSize > contentSize)
            return Fail(pWhy, "shader " + std::to_string(i) + " data lies past the package's end");
    }
    return true;
}

// Reads one variable-length record and leaves the cursor at the next one. The fixed part is eight
// words, with the two 64-bit keys taking two each, which makes the 32 bytes checked first.
bool ReadProgram(Cursor& cursor, uint32_t shaderCount, K3EffectPackProgram* pOut, std::string* pWhy) {
    if (!cursor.Has(kK3EffectPackageProgramHeaderSize))
        return Fail(pWhy, "program record cut short");
    const uint32_t effectType = cursor.Word();
    pOut->mFeatures = cursor.DoubleWord();
    pOut->mMaterialKey = cursor.DoubleWord();
    // The cast turns a stored 0xFFFFFFFF into -1, the lowest quality accepted below.
    pOut->mQuality = int32_t(cursor.Word());
    const uint32_t passCount = cursor.Word();
    const uint32_t bindingCount = cursor.Word();
    const K3EffectTypeInfo* type = K3EffectTypes::Get(int32_t(effectType));
    if (effectType >= uint32_t(kK3EffectTypeCount) || !type)
        return Fail(pWhy, "effect type " + std::to_string(effectType) + " is not in the effect table");
    if (pOut->mQuality < -1 || pOut->mQuality >= kK3TechniqueCount)
        return Fail(pWhy, "quality " + std::to_string(pOut->mQuality) + " is outside -1..3");
    if (passCount > 0xFF || bindingCount > 0xFF)
        return Fail(pWhy, "pass or binding count above 255");
    pOut->mEffectType = int32_t(effectType);
    pOut->mbCompute = type->mKind == eK3EffectKind_Compute;
    // A compute pass is three values and one shader; a graphics pass is three values, three mask
    // words and three shaders. Two graphics passes with one binding need (2 * 9 + 1 * 3) * 4 = 84
    // bytes.
    const uint32_t passWords = pOut->mbCompute ? 4 : 9;
    if (!cursor.Has((uint64_t(passCount) * passWords + uint64_t(bindingCount) * 3) * 4))
        return Fail(pWhy, "bindings and passes exceed the directory");
    pOut->mBindings.resize(bindingCount);
    for (K3EffectPackBinding& binding : pOut->mBindings) {
        binding.mTextureSlot = cursor.Word();
        binding.mSamplerValues = cursor.Word();
        binding.mSamplerMask = cursor.Word();
    }
    pOut->mPasses.resize(passCount);
    for (K3EffectPackPass& pass : pOut->mPasses) {
        for (uint32_t& word : pass.mRenderStateValues)
            word = cursor.Word();
        if (pOut->mbCompute) {
            // The mask and the other two shader indexes keep their defaults, zero and -1.
            pass.mShaders[0] = ShaderIndex(cursor.Word(), shaderCount);
            continue;
        }
        for (uint32_t& word : pass.mRenderStateMask)
            word = cursor.Word();
        for (int32_t& shader : pass.mShaders)
            shader = ShaderIndex(cursor.Word(), shaderCount);
    }
    return true;
}

}  // namespace k3effectpackage

// Kinds without a case of their own share base 104.
int32_t EffectCacheVersionBase(int32_t platformKind) {
    switch (platformKind) {
    case 2:
    case 6:
        return 106;
    case 4:
    case 12:
        return 105;
    case 7:
        return 117;
    case 8:
        return 119;
    case 11:
        return 108;
    default:
        return 104;
    }
}

int32_t EffectCacheVersion() { return EffectCacheVersionBase(K3EffectTypes::kPlatformNumber) + 9; }

// Size and magic alone decide the result. The fields are filled in even when the magic is wrong,
// so they mean nothing after a false return.
bool K3EffectPackage::ReadHeader(const uint8_t* data, size_t size, K3EffectPackHeader* pOut) {
    if (size < kK3EffectPackageHeaderSize)
        return false;
    k3effectpackage::Cursor cursor(data, size, 0);
    pOut->mMagic = cursor.Word();
    pOut->mVersionWord = cursor.Word();
    pOut->mProgramCount = cursor.Word();
    pOut->mShaderCount = cursor.Word();
    pOut->mTableEnd = cursor.Word();
    return pOut->mMagic == kK3EffectPackageMagic;
}

bool K3EffectPackage::ParseDirectory(const uint8_t* data, size_t size, uint64_t contentSize,
                                     K3EffectPackDirectory* pOut, std::string* pWhy) {
    using k3effectpackage::Fail;
    *pOut = K3EffectPackDirectory();
    // ReadProgram looks effect types up in these tables, so they must exist before the first
    // record.
    K3EffectTypes::Build();
    if (size < kK3EffectPackageHeaderSize)
        return Fail(pWhy, "header cut short");
    if (!ReadHeader(data, size, &pOut->mHeader))
        return Fail(pWhy, "wrong magic");
    const K3EffectPackHeader& header = pOut->mHeader;
    if (header.mTableEnd < kK3EffectPackageHeaderSize)
        return Fail(pWhy, "directory end " + std::to_string(header.mTableEnd) + " lies inside the header");
    if (header.mTableEnd > size || header.mTableEnd > contentSize)
        return Fail(pWhy, "directory end " + std::to_string(header.mTableEnd) + " lies past the data");
    // Bounded by the directory's end and not by size, so shader bytes that follow in the same
    // buffer cannot be read as records.
    k3effectpackage::Cursor cursor(data, header.mTableEnd, kK3EffectPackageHeaderSize);
    if (!k3effectpackage::ReadShaderTable(cursor, header, contentSize, &pOut->mShaders, pWhy))
        return false;
    // A lower bound that counts just the fixed part of each record, enough to limit the resize;
    // ReadProgram checks the real length of each.
    if (!cursor.Has(uint64_t(header.mProgramCount) * kK3EffectPackageProgramHeaderSize))
        return Fail(pWhy, "program count " + std::to_string(header.mProgramCount) + " exceeds the directory");
    pOut->mPrograms.resize(header.mProgramCount);
    // The prefix is joined to the old reason in a temporary string before Fail overwrites pWhy, so
    // the message keeps both.
    for (uint32_t i = 0; i < header.mProgramCount; ++i)
        if (!k3effectpackage::ReadProgram(cursor, header.mShaderCount, &pOut->mPrograms[i], pWhy))
            return Fail(pWhy, "program " + std::to_string(i) + ": " + (pWhy ? *pWhy : std::string()));
    return true;
}

bool K3EffectPackage::ReadDirectory(DataStream* content, K3EffectPackDirectory* pOut, std::string* pWhy) {
    using k3effectpackage::Fail;
    DataStreamInfo info;
    content->GetInfo(info, eDataStreamInfo_Size);
    uint8_t headerBytes[kK3EffectPackageHeaderSize] = {};
    DataStreamOp op;
    op.mpBuffer = headerBytes;
    op.mSize = sizeof(headerBytes);
    if (!content->Read(op) || op.mDone != sizeof(headerBytes))
        return Fail(pWhy, "header cut short");
    K3EffectPackHeader header;
    if (!ReadHeader(headerBytes, sizeof(headerBytes), &header))
        return Fail(pWhy, "wrong magic");
    // Done before the allocation below, so the buffer cannot be larger than the content.
    if (header.mTableEnd < kK3EffectPackageHeaderSize || header.mTableEnd > info.mSize)
        return Fail(pWhy, "directory end " + std::to_string(header.mTableEnd) + " lies outside the data");
    std::vector<uint8_t> directory(header.mTableEnd);
    // The header goes back in front, so positions in the buffer equal positions in the package and
    // ParseDirectory can start from byte 0.
    std::memcpy(directory.data(), headerBytes, sizeof(headerBytes));
    DataStreamOp tableOp;
    tableOp.mpBuffer = directory.data() + kK3EffectPackageHeaderSize;
    tableOp.mSize = header.mTableEnd - kK3EffectPackageHeaderSize;
    tableOp.mOffset = kK3EffectPackageHeaderSize;
    // A directory that ends right after the header has nothing more to read, so a zero-byte read
    // is not taken for a failure.
    if (tableOp.mSize && (!content->Read(tableOp) || tableOp.mDone != tableOp.mSize))
        return Fail(pWhy, "directory cut short");
    return ParseDirectory(directory.data(), directory.size(), info.mSize, pOut, pWhy);
}

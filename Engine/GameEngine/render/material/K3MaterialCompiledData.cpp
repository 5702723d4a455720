// Descriptions of the compiled-variant records, their lookup fields and their load checks.
#include "render/material/K3MaterialCompiledData.h"

#include <cstddef>

#include "core/console/ConsoleBase.h"
#include "meta/containers/BitSetBaseDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/types/BinaryBufferDescription.h"

namespace {

// Four int32 members "<name>[0]" .. "<name>[3]" from `offset`.
void MatRecordAddIntArray(MetaMemberList& list, MetaMemberRecord* records, const char* const names[4], int64_t offset) {
    // `records` must have room for four consecutive entries and `names` must be in element order,
    // since entry i describes the int32 at offset + 4 * i. With an offset of 24 the members land
    // at 24, 28, 32 and 36.
    for (int i = 0; i < 4; ++i)
        list.Add(records[i], names[i], offset + i * int64_t(sizeof(int32_t)), GetTypeDescription<int>());
}

// A member that stores a number whose names are not registered: flag 0x40, an empty list.
constexpr uint32_t kMatUnnamedNumber = kMetaMember_EnumValues;

// Shared by the descriptions of K3MaterialParameter and K3MaterialTextureParam, whose offset
// arrays have the same member name and length.
const char* const kScalarOffsetNames[4] = {"mScalarOffset[0]", "mScalarOffset[1]", "mScalarOffset[2]",
                                           "mScalarOffset[3]"};
// This table and the next are walked together by the K3MaterialTransform2D description, which
// takes one name from each in turn.
const char* const kScalarOffset0Names[4] = {"mScalarOffset0[0]", "mScalarOffset0[1]", "mScalarOffset0[2]",
                                            "mScalarOffset0[3]"};
const char* const kScalarOffset1Names[4] = {"mScalarOffset1[0]", "mScalarOffset1[1]", "mScalarOffset1[2]",
                                            "mScalarOffset1[3]"};
const char* const kResultOffsetNames[4] = {"mScalarParameterOffset[0]", "mScalarParameterOffset[1]",
                                           "mScalarParameterOffset[2]", "mScalarParameterOffset[3]"};
// Used by a loop of its own in the last description, because these four are uint32_t and
// MatRecordAddIntArray registers plain ints.
const char* const kBufferSizeNames[4] = {"mParameterBufferScalarSize[0]", "mParameterBufferScalarSize[1]",
                                         "mParameterBufferScalarSize[2]", "mParameterBufferScalarSize[3]"};

// The load checks of one variant; each fault is named once on the console.
class MatRecordVariantCheck {
public:
    // Holds a reference to the data and the caller's name pointer, so a check must not outlive
    // either. A null name is printed as "?".
    MatRecordVariantCheck(const K3MaterialCompiledData& data, const char* material, int32_t variant)
        : mData(data), mpMaterial(material != nullptr ? material : "?"), mVariant(variant) {}

    // Starts true and is cleared only by Fail. The record loops of Validate test it in their
    // conditions, so they stop after the first faulty entry and later loops do not start.
    bool mbOk = true;

    // `index` is printed as the entry: the position in the array being checked, the buffer number
    // for an oversized parameter buffer, or 0 for the pre-shader inputs, of which there is one
    // set.
    void Fail(const char* what, int32_t index) {
        if (mbOk)
            ConsolePrintf("Material '%s': variant %d refused: %s (entry %d)\n", mpMaterial, mVariant, what, index);
        // Cleared after the print, so the first fault gets its line and further calls stay silent.
        mbOk = false;
    }
    // `count` scalars at `offset` of parameter buffer `buffer` (an offset of -1 is absent).
    bool FitsBuffer(int32_t buffer, int32_t offset, int32_t count) const {
        // Any negative offset counts as absent. The sum is made in 64 bits because an offset near
        // the int32 limit plus the count would overflow. With a buffer of 16 scalars, 4 scalars at
        // offset 12 end at 16 and fit, while at offset 13 they end at 17 and do not.
        return offset < 0 || int64_t(offset) + count <= int64_t(mData.mParameterBufferScalarSize[buffer]);
    }
    // The same rule as FitsBuffer, measured against the single pre-shader input buffer.
    bool FitsPreShaderInput(int32_t offset, int32_t count) const {
        return offset < 0 || int64_t(offset) + count <= int64_t(mData.mPreShaderParameterBufferScalarSize);
    }
    // offsets[j] is a position in buffer j, so one value may sit at a different place in each of
    // the four buffers. A value absent from all of them passes.
    bool FitsAllBuffers(const int32_t offsets[4], int32_t count) const {
        for (int32_t j = 0; j < 4; ++j)
            if (!FitsBuffer(j, offsets[j], count))
                return false;
        return true;
    }
    // -1 means no nested material. With two nested materials -1, 0 and 1 pass; with none, only -1
    // does.
    bool NestedOk(int32_t index) const { return index >= -1 && index < mData.mNestedMaterials.GetSize(); }

private:
    // A reference, not a copy: the sizes and array lengths are read from the variant at the time
    // of each test.
    const K3MaterialCompiledData& mData;
    const char* mpMaterial;
    int32_t mVariant;
};

}  // namespace

// Validate uses the count both to find where a value ends in its buffer and, when it is 0, to
// refuse the type.
int32_t K3MaterialValueTypeScalars(int32_t valueType) {
    switch (valueType) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        // Both types take four scalars, so the count alone does not tell them apart.
        case 3: case 4: return 4;
        // Includes -1, the value a record starts with, so a record whose type was never set is
        // refused by Validate.
        default: return 0;
    }
}

// Must run again whenever mParameters or mTextures change, since the lookups are positions in
// those arrays. The constructor relies on it too: mParameterIndexByType has no initialiser of its
// own.
void K3MaterialCompiledData::RebuildLookups() {
    // Everything is reset first, so that a type no longer present does not keep the position of an
    // earlier parameter.
    for (int32_t& entry : mParameterIndexByType)
        entry = -1;
    mToonTextureIndex = -1;
    for (int32_t i = 0; i < mParameters.GetSize(); ++i) {
        // Types outside 0-34 belong to plain parameters and are skipped, which also keeps the
        // write inside the table. For parameters of types 5, 40 and 5, slot 5 ends as 2 and the
        // one of type 40 is found by no type.
        const int32_t type = mParameters[i].mPropertyType;
        if (type >= 0 && type < kPropertyTypeCount)
            mParameterIndexByType[type] = i;
    }
    // The loop does not stop at a match, so the last texture of type 0 is the one kept.
    for (int32_t i = 0; i < mTextures.GetSize(); ++i)
        if (mTextures[i].mPropertyType == 0)
            mToonTextureIndex = i;
}

const K3MaterialParameter* K3MaterialCompiledData::FindParameterByType(int32_t propertyType) const {
    // An out-of-range type gives -1 here and so null below. The test against the array's size
    // covers lookups older than the array. The pointer returned leads into mParameters, so it
    // should not be kept across a change to that array.
    const int32_t index = GetParameterIndexByType(propertyType);
    return index >= 0 && index < mParameters.GetSize() ? &mParameters[index] : nullptr;
}

void K3MaterialCompiledData::Clear() {
    mParameters.ClearElements();
    mTextures.ClearElements();
    mTransforms.ClearElements();
    mPreShaders.ClearElements();
    mStaticParameters.ClearElements();
    mTextureParams.ClearElements();
    mPasses.ClearElements();
    mNestedMaterials.ClearElements();
    mFlags = Flags();
    mPreShaderBuffer.Clear();
    // Comes after the arrays are emptied: both of its loops then find nothing and all the lookups
    // stay at -1.
    RebuildLookups();
}

// Buffer sizes are checked before the records, whose offsets are then measured against them. The
// variant is left unchanged and the lookup fields are not read, so this may run before or after
// RebuildLookups.
bool K3MaterialCompiledData::Validate(const char* materialName, int32_t variant) const {
    MatRecordVariantCheck check(*this, materialName, variant);
    // A size of exactly 4096 passes and 4097 is refused. This loop runs through all four buffers
    // even after a fault, but only the first is printed.
    for (int32_t j = 0; j < 4; ++j)
        if (mParameterBufferScalarSize[j] > kMaxBufferScalars)
            check.Fail("parameter buffer larger than 4096 scalars", j);
    if (mPreShaderParameterBufferScalarSize > kMaxBufferScalars)
        check.Fail("pre-shader inputs larger than 4096 scalars", 0);
    for (int32_t i = 0; i < mParameters.GetSize() && check.mbOk; ++i) {
        const K3MaterialParameter& p = mParameters[i];
        // The type is judged before the offsets, because a count of 0 would let an offset equal to
        // the buffer's size pass. A type 2 value takes 3 scalars, so in a buffer of 4096 its last
        // valid offset is 4093.
        const int32_t n = K3MaterialValueTypeScalars(p.mValueType);
        if (n == 0)
            check.Fail("parameter value type outside 0-4", i);
        else if (!check.FitsAllBuffers(p.mScalarOffset, n) || !check.FitsPreShaderInput(p.mPreShaderScalarOffset, n))
            check.Fail("parameter offset past its buffer", i);
        else if (!check.NestedOk(p.mNestedMaterialIndex))
            check.Fail("parameter names no nested material", i);
    }
    for (int32_t i = 0; i < mTextures.GetSize() && check.mbOk; ++i) {
        // A slot of -1 means none and is accepted. The parameter range is summed in 64 bits, as a
        // first index of 4294967295 plus a count of 1 would wrap to 0 in 32 bits and seem to fit.
        // An empty range may start right at the array's end.
        const K3MaterialTexture& t = mTextures[i];
        if (t.mTextureIndex < -1 || t.mTextureIndex >= kTextureSlotCount)
            check.Fail("texture slot outside 0-15", i);
        else if (uint64_t(t.mFirstParamIndex) + t.mParamCount > uint64_t(mTextureParams.GetSize()))
            check.Fail("texture parameter range past its array", i);
        else if (!check.NestedOk(t.mNestedMaterialIndex))
            check.Fail("texture names no nested material", i);
    }
    // Walks the whole array rather than the ranges the textures name, so an entry that no texture
    // refers to is checked as well.
    for (int32_t i = 0; i < mTextureParams.GetSize() && check.mbOk; ++i) {
        const int32_t n = K3MaterialValueTypeScalars(mTextureParams[i].mValueType);
        if (n == 0)
            check.Fail("texture parameter value type outside 0-4", i);
        else if (!check.FitsAllBuffers(mTextureParams[i].mScalarOffset, n))
            check.Fail("texture parameter offset past its buffer", i);
    }
    for (int32_t i = 0; i < mTransforms.GetSize() && check.mbOk; ++i) {
        // A transform is stored in two pieces, four scalars at the first offset and two at the
        // second, which need not be adjacent. In a buffer of 6 scalars the offsets 0 and 4 just
        // fit, ending at 4 and 6.
        const K3MaterialTransform2D& t = mTransforms[i];
        if (!check.FitsAllBuffers(t.mScalarOffset0, 4) || !check.FitsAllBuffers(t.mScalarOffset1, 2) ||
            !check.FitsPreShaderInput(t.mPreShaderScalarOffset0, 4) ||
            !check.FitsPreShaderInput(t.mPreShaderScalarOffset1, 2))
            check.Fail("transform offset past its buffer", i);
        else if (!check.NestedOk(t.mNestedMaterialIndex))
            check.Fail("transform names no nested material", i);
    }
    for (int32_t i = 0; i < mPreShaders.GetSize() && check.mbOk; ++i) {
        const K3MaterialPreShader& p = mPreShaders[i];
        // The size of the program's result, which has an offset in each parameter buffer. The
        // program's own offset is not optional: -1 is refused here, and an empty program buffer
        // refuses them all.
        const int32_t n = K3MaterialValueTypeScalars(p.mValueType);
        if (n == 0)
            check.Fail("pre-shader value type outside 0-4", i);
        else if (p.mPreShaderOffset < 0 || p.mPreShaderOffset >= mPreShaderBuffer.mDataSize)
            check.Fail("pre-shader program past its buffer", i);
        else if (!check.FitsAllBuffers(p.mScalarParameterOffset, n))
            check.Fail("pre-shader result offset past its buffer", i);
    }
    // These records have no value type or scalar offset, so the nested index is all there is to
    // check.
    for (int32_t i = 0; i < mStaticParameters.GetSize() && check.mbOk; ++i)
        if (!check.NestedOk(mStaticParameters[i].mNestedMaterialIndex))
            check.Fail("static parameter names no nested material", i);
    return check.mbOk;
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialParameter>::Get() {
    using T = K3MaterialParameter;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // One record per Add below: four single members, four array elements and two more make 10.
        // Being static, the records outlive this function. A new member needs a larger array and
        // an index of its own.
        static MetaMemberRecord m[10];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto Int = GetTypeDescription<int>();
        l.Add(m[0], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<Symbol>());
        // The flag marks a number without registered names, so it is described as a plain int with
        // an empty list of values.
        l.Add(m[1], "mPropertyType", KV_META_OFFSET_OF(T, mPropertyType), Int, kMatUnnamedNumber);
        l.Add(m[2], "mValueType", KV_META_OFFSET_OF(T, mValueType), Int, kMatUnnamedNumber);
        l.Add(m[3], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<uint32_t>());
        // Fills records 4 to 7, which is why the next member uses m[8].
        MatRecordAddIntArray(l, m + 4, kScalarOffsetNames, KV_META_OFFSET_OF(T, mScalarOffset));
        l.Add(m[8], "mPreShaderScalarOffset", KV_META_OFFSET_OF(T, mPreShaderScalarOffset), Int);
        l.Add(m[9], "mNestedMaterialIndex", KV_META_OFFSET_OF(T, mNestedMaterialIndex), Int);
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialTexture>::Get() {
    using T = K3MaterialTexture;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[9];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto Sym = GetTypeDescription<Symbol>();
        l.Add(m[0], "mName", KV_META_OFFSET_OF(T, mName), Sym);
        l.Add(m[1], "mTextureName", KV_META_OFFSET_OF(T, mTextureName), Sym);
        l.Add(m[2], "mTextureNameWithoutExtension", KV_META_OFFSET_OF(T, mTextureNameWithoutExtension), Sym);
        l.Add(m[3], "mPropertyType", KV_META_OFFSET_OF(T, mPropertyType), GetTypeDescription<int>(),
              kMatUnnamedNumber);
        l.Add(m[4], "mTextureTypes", KV_META_OFFSET_OF(T, mTextureTypes), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[5], "mFirstParamIndex", KV_META_OFFSET_OF(T, mFirstParamIndex), GetTypeDescription<uint32_t>());
        l.Add(m[6], "mParamCount", KV_META_OFFSET_OF(T, mParamCount), GetTypeDescription<uint32_t>());
        l.Add(m[7], "mTextureIndex", KV_META_OFFSET_OF(T, mTextureIndex), GetTypeDescription<int>());
        l.Add(m[8], "mNestedMaterialIndex", KV_META_OFFSET_OF(T, mNestedMaterialIndex), GetTypeDescription<int>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialTransform2D>::Get() {
    using T = K3MaterialTransform2D;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // One prefix, eight interleaved offsets and three closing members make 12 records.
        static MetaMemberRecord m[12];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto Int = GetTypeDescription<int>();
        l.Add(m[0], "mParameterPrefix", KV_META_OFFSET_OF(T, mParameterPrefix), GetTypeDescription<Symbol>());
        // The two offset arrays are stored interleaved, element by element.
        for (int i = 0; i < 4; ++i) {
            // Pass i fills records 1 + 2i and 2 + 2i: 1 and 2 at first, 7 and 8 at last, so m[9]
            // follows. In memory the two arrays lie one after the other, so two calls of
            // MatRecordAddIntArray would register the same members in a different order.
            l.Add(m[1 + 2 * i], kScalarOffset0Names[i], KV_META_OFFSET_OF(T, mScalarOffset0) + i * int64_t(sizeof(int32_t)),
                  Int);
            l.Add(m[2 + 2 * i], kScalarOffset1Names[i], KV_META_OFFSET_OF(T, mScalarOffset1) + i * int64_t(sizeof(int32_t)),
                  Int);
        }
        l.Add(m[9], "mPreShaderScalarOffset0", KV_META_OFFSET_OF(T, mPreShaderScalarOffset0), Int);
        l.Add(m[10], "mPreShaderScalarOffset1", KV_META_OFFSET_OF(T, mPreShaderScalarOffset1), Int);
        l.Add(m[11], "mNestedMaterialIndex", KV_META_OFFSET_OF(T, mNestedMaterialIndex), Int);
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialNestedMaterial>::Get() {
    using T = K3MaterialNestedMaterial;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // The record is only a handle; other records refer to it by its position in
        // mNestedMaterials, which is what NestedOk tests.
        static MetaMemberRecord m[1];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mhMaterial", KV_META_OFFSET_OF(T, mhMaterial), GetTypeDescription<Handle<PropertySet>>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialPreShader>::Get() {
    using T = K3MaterialPreShader;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[6];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mValueType", KV_META_OFFSET_OF(T, mValueType), GetTypeDescription<int>(), kMatUnnamedNumber);
        l.Add(m[1], "mPreShaderOffset", KV_META_OFFSET_OF(T, mPreShaderOffset), GetTypeDescription<int>());
        // Fills records 2 to 5, the last of the six. It has its own name table because the member
        // is called mScalarParameterOffset here.
        MatRecordAddIntArray(l, m + 2, kResultOffsetNames, KV_META_OFFSET_OF(T, mScalarParameterOffset));
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialStaticParameter>::Get() {
    using T = K3MaterialStaticParameter;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<Symbol>());
        l.Add(m[1], "mNestedMaterialIndex", KV_META_OFFSET_OF(T, mNestedMaterialIndex), GetTypeDescription<int>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialTextureParam>::Get() {
    using T = K3MaterialTextureParam;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[6];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mParamType", KV_META_OFFSET_OF(T, mParamType), GetTypeDescription<int>(), kMatUnnamedNumber);
        l.Add(m[1], "mValueType", KV_META_OFFSET_OF(T, mValueType), GetTypeDescription<int>(), kMatUnnamedNumber);
        // Fills records 2 to 5 after the two type numbers, with the same names as the offsets of
        // K3MaterialParameter.
        MatRecordAddIntArray(l, m + 2, kScalarOffsetNames, KV_META_OFFSET_OF(T, mScalarOffset));
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialPassData>::Get() {
    using T = K3MaterialPassData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[3];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mPassType", KV_META_OFFSET_OF(T, mPassType), GetTypeDescription<int>(), kMatUnnamedNumber);
        l.Add(m[1], "mBlendMode", KV_META_OFFSET_OF(T, mBlendMode), GetTypeDescription<int>(), kMatUnnamedNumber);
        l.Add(m[2], "mMaterialCrc", KV_META_OFFSET_OF(T, mMaterialCrc), GetTypeDescription<uint64_t>());
    });
}

// K3MaterialCompiledData holds no array of this type, so its description stands apart from that of
// the variant.
MetaClassDescription* MetaTypeDescriptor<K3MaterialRuntimeProperty>::Get() {
    using T = K3MaterialRuntimeProperty;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<Symbol>());
        l.Add(m[1], "mRuntimeName", KV_META_OFFSET_OF(T, mRuntimeName), GetTypeDescription<Symbol>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3MaterialCompiledData>::Get() {
    using T = K3MaterialCompiledData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Fifteen single members, four buffer sizes and the pre-shader size make 20 records.
        // mParameterIndexByType and mToonTextureIndex are left out on purpose of storage: they are
        // derived, and RebuildLookups has to fill them once the arrays have been read.
        static MetaMemberRecord m[20];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mParameters", KV_META_OFFSET_OF(T, mParameters),
              GetTypeDescription<DCArray<K3MaterialParameter>>());
        l.Add(m[1], "mTextures", KV_META_OFFSET_OF(T, mTextures), GetTypeDescription<DCArray<K3MaterialTexture>>());
        l.Add(m[2], "mTransforms", KV_META_OFFSET_OF(T, mTransforms), GetTypeDescription<DCArray<K3MaterialTransform2D>>());
        l.Add(m[3], "mNestedMaterials", KV_META_OFFSET_OF(T, mNestedMaterials),
              GetTypeDescription<DCArray<K3MaterialNestedMaterial>>());
        l.Add(m[4], "mPreShaders", KV_META_OFFSET_OF(T, mPreShaders), GetTypeDescription<DCArray<K3MaterialPreShader>>());
        l.Add(m[5], "mStaticParameters", KV_META_OFFSET_OF(T, mStaticParameters),
              GetTypeDescription<DCArray<K3MaterialStaticParameter>>());
        l.Add(m[6], "mTextureParams", KV_META_OFFSET_OF(T, mTextureParams),
              GetTypeDescription<DCArray<K3MaterialTextureParam>>());
        l.Add(m[7], "mPasses", KV_META_OFFSET_OF(T, mPasses), GetTypeDescription<DCArray<K3MaterialPassData>>());
        l.Add(m[8], "mMaterialBlendModes", KV_META_OFFSET_OF(T, mMaterialBlendModes), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[9], "mMaterialPasses", KV_META_OFFSET_OF(T, mMaterialPasses), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[10], "mMaterialChannels", KV_META_OFFSET_OF(T, mMaterialChannels), GetTypeDescription<BitSetBase<2>>());
        l.Add(m[11], "mShaderInputs", KV_META_OFFSET_OF(T, mShaderInputs), GetTypeDescription<BitSetBase<2>>());
        l.Add(m[12], "mOptionalPropertyTypes", KV_META_OFFSET_OF(T, mOptionalPropertyTypes), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[13], "mPreShaderBuffer", KV_META_OFFSET_OF(T, mPreShaderBuffer), GetTypeDescription<BinaryBuffer>());
        l.Add(m[14], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
        // Fills records 15 to 18, one per parameter buffer, each 4 bytes after the last; record 19
        // is left for the pre-shader size.
        for (int i = 0; i < 4; ++i)
            l.Add(m[15 + i], kBufferSizeNames[i],
                  int64_t(KV_META_OFFSET_OF(T, mParameterBufferScalarSize)) + i * int64_t(sizeof(uint32_t)),
                  GetTypeDescription<uint32_t>());
        l.Add(m[19], "mPreShaderParameterBufferScalarSize", KV_META_OFFSET_OF(T, mPreShaderParameterBufferScalarSize),
              GetTypeDescription<uint32_t>());
    });
}

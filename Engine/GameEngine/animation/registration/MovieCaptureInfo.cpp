/*
 * Builds the reflection descriptions of the capture settings and of their compressor value, each
 * through a Get() that hands its describe function to MetaBuildDescription. Describing the
 * settings asks for the compressor's description in turn, as the type of the second member.
 */
#include "animation/registration/MovieCaptureInfo.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Paired with the numbers below by position: "IV32" at index 2 goes with 3. The static_assert
// catches a missing entry but not a swapped one, and the numbers must stay equal to CompressorType
// in the header.
constexpr const char* kCompressorNames[] = {"Uncompressed", "CVID", "IV32", "MSVC", "IV50"};
constexpr int32_t kCompressorNumbers[] = {1, 2, 3, 4, 5};
static_assert(std::size(kCompressorNames) == std::size(kCompressorNumbers));

// Operation 4 of the settings: nothing to do.
int MovieCaptureDoNothing(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

void DescribeMovieCaptureInfo(MetaClassDescription* desc) {
    // Static, so the records outlive this call; a further member needs a larger array as well as
    // another Add.
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<MovieCaptureInfo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFPS", KV_META_OFFSET_OF(MovieCaptureInfo, mFPS), GetTypeDescription<int32_t>());
    members.Add(sMembers[1], "mCType", KV_META_OFFSET_OF(MovieCaptureInfo, mCType),
                GetTypeDescription<MovieCaptureInfo::EnumCompressorType>());
    MetaAddOperation(desc, sOps[0], static_cast<int32_t>(4), &MovieCaptureDoNothing);
}

void DescribeCompressorType(MetaClassDescription* desc) {
    using Compressor = MovieCaptureInfo::EnumCompressorType;
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[std::size(kCompressorNumbers)];
    // The number is located by the offset of mVal, because the wrapper derives from EnumBase and
    // does not rely on the value coming first.
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<Compressor>::kTable, offsetof(Compressor, mVal),
                            MetaBaseClassOffset<Compressor, EnumBase>(), sValues, kCompressorNames,
                            kCompressorNumbers, int32_t(std::size(kCompressorNumbers)));
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<MovieCaptureInfo>::Get() {
    return MetaBuildDescription<MovieCaptureInfo>(&DescribeMovieCaptureInfo);
}

MetaClassDescription* MetaTypeDescriptor<MovieCaptureInfo::EnumCompressorType>::Get() {
    return MetaBuildDescription<MovieCaptureInfo::EnumCompressorType>(&DescribeCompressorType);
}

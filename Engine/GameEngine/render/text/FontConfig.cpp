/*
 * Builds the type descriptions of the font tools' settings, with one filling function per type
 * that the Get functions at the end hand to MetaBuildDescription. The types nest: describing
 * FontConfig asks for the description of Font::FontCreateParam, which asks for those of String,
 * int and bool. The records being filled are function-local statics, so they outlive the call that
 * fills them.
 */
#include "render/text/FontConfig.h"

#include <cstddef>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

using FontTool::EnumLanguageSet;

static_assert(offsetof(EnumLanguageSet, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

// Paired by index with the numbers below, which start at 1: "Chinese" has index 2 but number 3.
constexpr const char* kLanguageSetNames[] = {"EFIGS", "Russian", "Chinese", "Traditional_Chinese", "Arabic"};
constexpr int32_t kLanguageSetNumbers[] = {1, 2, 3, 4, 5};
// Taken from the names but used for the numbers and value records too, so a new language needs an
// entry in both tables.
constexpr int32_t kLanguageSetCount = static_cast<int32_t>(std::size(kLanguageSetNames));

void DescribeLanguageSet(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[kLanguageSetCount];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumLanguageSet>::kTable,
                            offsetof(EnumLanguageSet, mVal), MetaBaseClassOffset<EnumLanguageSet, EnumBase>(),
                            sValues, kLanguageSetNames, kLanguageSetNumbers, kLanguageSetCount);
}

void DescribeFontCreateParam(MetaClassDescription* desc) {
    using P = Font::FontCreateParam;
    // One record for each stored field. Another stored field needs a larger array and an index of
    // its own, as two fields sharing a record would overwrite each other.
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<P>::kTable;
    MetaMemberList members(desc);
    // The order of these calls is the stored order, so moving one changes how existing data is
    // read.
    members.Add(sMembers[0], "faceName", KV_META_OFFSET_OF(P, faceName), GetTypeDescription<String>(),
                kMetaMember_Marker20);
    members.Add(sMembers[1], "pointSize", KV_META_OFFSET_OF(P, pointSize), GetTypeDescription<int>());
    members.Add(sMembers[2], "weight", KV_META_OFFSET_OF(P, weight), GetTypeDescription<int>(), kMetaMember_Marker20);
    members.Add(sMembers[3], "outlineThickness", KV_META_OFFSET_OF(P, outlineThickness), GetTypeDescription<int>());
    members.Add(sMembers[4], "bUnfiltered", KV_META_OFFSET_OF(P, bUnfiltered), GetTypeDescription<bool>());
    members.Add(sMembers[5], "bSuperSampling", KV_META_OFFSET_OF(P, bSuperSampling), GetTypeDescription<bool>());
}

void DescribeFontConfig(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<FontConfig>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mExportLocation", KV_META_OFFSET_OF(FontConfig, mExportLocation),
                GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mExportName", KV_META_OFFSET_OF(FontConfig, mExportName), GetTypeDescription<Symbol>());
    members.Add(sMembers[2], "mCreateParams", KV_META_OFFSET_OF(FontConfig, mCreateParams),
                GetTypeDescription<Font::FontCreateParam>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumLanguageSet>::Get() {
    return MetaBuildDescription<EnumLanguageSet>(&DescribeLanguageSet);
}
MetaClassDescription* MetaTypeDescriptor<Font::FontCreateParam>::Get() {
    return MetaBuildDescription<Font::FontCreateParam>(&DescribeFontCreateParam);
}
MetaClassDescription* MetaTypeDescriptor<FontConfig>::Get() {
    return MetaBuildDescription<FontConfig>(&DescribeFontConfig);
}

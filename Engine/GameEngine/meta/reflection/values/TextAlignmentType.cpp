/*
 * Describes three text alignment types to the reflection system: a flag word whose values are
 * single bits, and two enum wrappers numbered 0 to 3. Each Get hands its own Describe function to
 * MetaBuildDescription, and that function fills the description from the name and number tables.
 * The flag word also gets its own operation for reading text, while the wrappers share the common
 * enum wrapper setup.
 */
#include "meta/reflection/values/TextAlignmentType.h"

#include <cstddef>

#include "core/text/KeywordTables.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

// The default conversion reads a wrapper's value at its EnumBase part.
static_assert(offsetof(EnumHTextAlignmentType, mVal) == 0 && offsetof(EnumVTextAlignmentType, mVal) == 0);

namespace {

constexpr const char* kHorizontalNames[] = {"None", "Left Justified", "Centered", "Right Justified"};
constexpr const char* kVerticalNames[] = {"None", "Top", "Middle", "Bottom"};
// Shared by both wrappers: a name's position in its table is its number, so "Bottom" is 3 here but
// 32 in the flag word.
constexpr int32_t kWrapperNumbers[] = {0, 1, 2, 3};

// Names of the alignment bits in declaration order, and in the order the text is matched.
constexpr const char* kAlignmentNames[] = {"None", "Left Justified", "Centered", "Right Justified",
                                           "Top",  "Middle",         "Bottom"};
// Paired by index with the names above, so both tables must keep the same order and length:
// "Middle" at index 5 gets 16.
constexpr int32_t kAlignmentNumbers[] = {0, 1, 2, 4, 8, 16, 32};
// Sets the alignment from one exact name (the core's alignment word table); any other text
// is reported on the console and leaves the value unchanged. Answers 1.
int AlignmentFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The caller must pass a String as the user data; the cast cannot check it.
    const String& text = *static_cast<const String*>(pUserData);
    TextAlignmentFlagsFromText(text, static_cast<TextAlignmentType*>(pObj)->mAlignmentType);
    return eMetaOp_Succeed;
}

void DescribeAlignment(MetaClassDescription* desc) {
    // Static because the records are handed to the description by reference and must outlive this
    // call.
    static MetaMemberRecord sMembers[1];
    static MetaValueName sValues[7];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<TextAlignmentType>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_FromString, &AlignmentFromString);
    MetaAddOperation(desc, sOps[1], eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    MetaMemberRecord& value = members.Add(sMembers[0], "mAlignmentType", offsetof(TextAlignmentType, mAlignmentType),
                                          GetTypeDescription<int>(), kMetaMember_EnumValues);
    // The 7 has to match both alignment tables and the size of `sValues`.
    for (int i = 0; i < 7; ++i)
        MetaMemberList::AddValueName(value, sValues[i], kAlignmentNames[i], kAlignmentNumbers[i]);
}

void DescribeHorizontal(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[4];
    // The final 4 is the length of the name, number and value arrays alike; adding a name means
    // changing all of them together.
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumHTextAlignmentType>::kTable,
                            offsetof(EnumHTextAlignmentType, mVal),
                            MetaBaseClassOffset<EnumHTextAlignmentType, EnumBase>(), sValues, kHorizontalNames,
                            kWrapperNumbers, 4);
}

void DescribeVertical(MetaClassDescription* desc) {
    // These are separate statics from the horizontal ones, since each description needs records of
    // its own.
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[4];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumVTextAlignmentType>::kTable,
                            offsetof(EnumVTextAlignmentType, mVal),
                            MetaBaseClassOffset<EnumVTextAlignmentType, EnumBase>(), sValues, kVerticalNames,
                            kWrapperNumbers, 4);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<TextAlignmentType>::Get() {
    return MetaBuildDescription<TextAlignmentType>(&DescribeAlignment);
}
MetaClassDescription* MetaTypeDescriptor<EnumHTextAlignmentType>::Get() {
    return MetaBuildDescription<EnumHTextAlignmentType>(&DescribeHorizontal);
}
MetaClassDescription* MetaTypeDescriptor<EnumVTextAlignmentType>::Get() {
    return MetaBuildDescription<EnumVTextAlignmentType>(&DescribeVertical);
}

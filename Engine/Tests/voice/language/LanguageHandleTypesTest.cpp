// The language handle types and ranges: a name without extension names a ".lang" line, the
// empty texts the empty handle; a LanguageResource handle converts to a LanguageRes handle by
// name; assigning one locking handle to another moves one lock; range arrays of different
// sizes are unequal, and ranges are stored as "min" then "max".
#include <gtest/gtest.h>

#include "containers/DCArray.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/LanguageRes.h"
#include "voice/language/Range.h"
#include "voice/lipsync/PlaybackControllerPointer.h"

namespace language_handle_types_test {

using namespace layouttest;

class LanguageHandleTypes : public StoredLayoutTest {};

// Runs the string conversion of the handle type through its meta operation, the way generic code
// does. An extension is added only where it is missing, so "welcome.lang" does not become
// "welcome.lang.lang".
TEST_F(LanguageHandleTypes, TextsNameLinesWithTheirExtensionAndTheEmptyTextsNoLine) {
    struct Case {
        const char* mpText;
        const char* mpName;  // null: the empty handle
    };
    for (const Case& c : {Case{"welcome", "welcome.lang"}, Case{"welcome.lang", "welcome.lang"},
                          Case{" (empty)", nullptr}, Case{"", nullptr}}) {
        Handle<LanguageRes> line;
        // The handle starts with another name, so a conversion that did nothing would be noticed.
        // For the empty texts this name must be gone afterwards.
        line.SetObject(Symbol("before.lang"));
        String text(c.mpText);
        Meta_RunOperation(eMetaOperation_FromString, &line, GetTypeDescription<Handle<LanguageRes>>(), nullptr, &text);
        if (c.mpName == nullptr)
            EXPECT_EQ(line.GetHandleObjectInfo(), nullptr) << c.mpText;
        else
            EXPECT_EQ(line.GetObjectName(), Symbol(c.mpName)) << c.mpText;
    }
}

TEST_F(LanguageHandleTypes, AResourceHandleConvertsToALineHandleByName) {
    Handle<LanguageResource> resource;
    resource.SetObject(Symbol("greeting.langres"));
    Handle<LanguageRes> line;
    // The operation runs on the target handle. The source goes in as an address with its type
    // description, which tells the conversion what it is reading.
    MetaConvertValueData from;
    from.mpFromObj = &resource;
    from.mpFromObjDesc = GetTypeDescription<Handle<LanguageResource>>();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &line, GetTypeDescription<Handle<LanguageRes>>(), nullptr,
                                &from),
              eMetaOp_Succeed);
    // The name is taken over as it is, ".langres" included. Only the type of the handle changes to
    // that of a line.
    EXPECT_EQ(line.GetObjectName(), Symbol("greeting.langres"));
    EXPECT_EQ(line.GetHandleMetaClassDescription(), GetTypeDescription<LanguageRes>());
}

TEST_F(LanguageHandleTypes, AssigningALockingHandleMovesOneLock) {
    HandleLock<LanguageRes> first, second;
    first.SetObject(Symbol("one.lang"));
    second.SetObject(Symbol("two.lang"));
    // Both infos are fetched before the assignment, because afterwards the first handle no longer
    // leads to "one.lang" and its count could not be read through it.
    HandleObjectInfo* one = first.GetHandleObjectInfo();
    HandleObjectInfo* two = second.GetHandleObjectInfo();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->GetLockCount(), 1);
    first = second;
    EXPECT_EQ(one->GetLockCount(), 0);
    EXPECT_EQ(two->GetLockCount(), 2);  // the second's own and the one moved over
    first = second;                     // the same again moves nothing
    EXPECT_EQ(two->GetLockCount(), 2);
    // Clearing gives back just the lock of this handle: the count goes from 2 to 1, and the second
    // handle still holds its own.
    first.Clear();
    EXPECT_EQ(two->GetLockCount(), 1);
}

TEST_F(LanguageHandleTypes, RangeArraysCompareBySizeThenElementAndRangesStoreMinThenMax) {
    const auto array = [](std::initializer_list<Range> ranges) {
        DCArray<Range> out;
        for (const Range& range : ranges)
            out.AddElement(range);
        return out;
    };
    struct Case {
        DCArray<Range> mA;
        DCArray<Range> mB;
        bool mbEqual;
    };
    // In the second row the first elements agree and only the sizes differ, 1 against 2, so
    // comparing elements alone would call the arrays equal. The last row fixes that two empty
    // arrays are equal.
    const Case cases[] = {{array({{1, 2}}), array({{1, 2}}), true},
                          {array({{1, 2}}), array({{1, 2}, {3, 4}}), false},
                          {array({{1, 2}}), array({{1, 3}}), false},
                          {array({}), array({}), true}};
    for (const Case& c : cases) {
        MetaAreEqualData data;
        data.mpOther = &c.mB;
        // The operation takes a non-const object, hence the cast. Its answer comes back in
        // data.mbEqual.
        Meta_RunOperation(eMetaOperation_AreEqual, const_cast<DCArray<Range>*>(&c.mA),
                          GetTypeDescription<DCArray<Range>>(), nullptr, &data);
        EXPECT_EQ(data.mbEqual, c.mbEqual) << c.mA.GetSize() << " against " << c.mB.GetSize();
    }
    // A negative minimum shows that the bounds are stored as signed values. The image is two
    // 32-bit integers, -3 and then 7, and reading the same bytes back must give an equal range.
    Range range{-3, 7};
    const StreamImage image = WriteImage(range);
    EXPECT_EQ(image.mMain, ByteWriter().I32(-3).I32(7).Get());
    Range read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read, range);
}

// Generic code may treat this type as nothing more than an address: it has the size of a pointer
// and offers neither operations nor members to walk.
TEST_F(LanguageHandleTypes, AControllerPointerIsAPlainPointerWithoutOperations) {
    MetaClassDescription* type = GetTypeDescription<PlaybackController*>();
    EXPECT_EQ(type->GetCleanTypeName(), String("PlaybackController*__ptr64"));
    EXPECT_EQ(type->mClassSize, sizeof(void*));
    EXPECT_EQ(type->mpFirstOperation, nullptr);
    EXPECT_EQ(type->mpFirstMember, nullptr);
    // The registered bit is masked out, as it only tells that the description has been set up. No
    // other flag may be present.
    EXPECT_EQ(type->GetFlags() & ~uint32_t(kMetaClass_Registered), 0u);
}

}  // namespace language_handle_types_test

#include <gtest/gtest.h>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/mesh/RenderMaskEnums.h"
#include "support/engine/LayoutTestSupport.h"

namespace {

class RenderMaskEnumsLayout : public layouttest::StoredLayoutTest {};

// Reads `text` into a fresh value of E (answering whether it read) and writes the value back.
template <class E>
bool RoundTrip(const char* text, int32_t* pValue, String* pWritten) {
    E value;
    value.mVal = -7;
    String in(text);
    const bool read = Meta_RunOperation(eMetaOperation_FromString, &value, GetTypeDescription<E>(), nullptr, &in) ==
                      eMetaOp_Succeed;
    *pValue = value.mVal;
    Meta_RunOperation(eMetaOperation_ToString, &value, GetTypeDescription<E>(), nullptr, pWritten);
    return read;
}

}  // namespace

// Stored keys name the values, so each name reads as its number and writes back unchanged;
// names are case-sensitive and a wrong one leaves the value alone.
TEST_F(RenderMaskEnumsLayout, ValueNamesReadAndWriteExactly) {
    struct Case {
        const char* mText;
        int32_t mValue;  // -7: refused
        bool mbTest;     // EnumRenderMaskTest, else EnumRenderMaskWrite
    };
    const Case cases[] = {
        {"eRenderMaskTest_None", 1, true},   {"eRenderMaskTest_Set", 2, true},   {"eRenderMaskTest_Clear", 3, true},
        {"eRenderMaskWrite_None", 1, false}, {"eRenderMaskWrite_Set", 2, false}, {"eRenderMaskWrite_Clear", 3, false},
        {"eRenderMaskTest_clear", -7, true}, {"eRenderMaskWrite_Set", -7, true}, {"eRenderMaskTest_Set", -7, false},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        String written;
        const bool read = c.mbTest ? RoundTrip<EnumRenderMaskTest>(c.mText, &value, &written)
                                   : RoundTrip<EnumRenderMaskWrite>(c.mText, &value, &written);
        EXPECT_EQ(read, c.mValue != -7) << c.mText;
        EXPECT_EQ(value, c.mValue) << c.mText;
        if (read) {
            EXPECT_EQ(written, String(c.mText));
        }
    }
    EXPECT_EQ(EnumRenderMaskTest().mVal, 1);
    EXPECT_EQ(EnumRenderMaskWrite().mVal, 1);
}

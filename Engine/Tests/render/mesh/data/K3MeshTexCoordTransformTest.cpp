/*
 * Checks how the four texture coordinate transforms of a mesh are stored: a count, then a record
 * for each slot that is not the identity. TexCoordSlots and its type descriptor let the fixture
 * write and read the slots as one object through SerializeSlots. One test compares bytes and
 * values in both directions; the other damages the bytes of TwoSlots and expects the read to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/mesh/data/K3MeshTexCoordTransform.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

// The four slots as mesh data holds them, stored through their own sparse layout.
struct TexCoordSlots {
    K3MeshTexCoordTransform mSlots[K3MeshTexCoordTransform::kSlotCount];
    static int Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        // The stream arrives as the operation's user data. "crate" is the name that the failing
        // reads below look for in the console message.
        return K3MeshTexCoordTransform::SerializeSlots(static_cast<MetaStream*>(pUserData),
                                                       static_cast<TexCoordSlots*>(pObj)->mSlots, "crate");
    }
};
KV_META_STRUCT_NAME(TexCoordSlots)
template <>
struct MetaTypeDescriptor<TexCoordSlots> {
    static MetaClassDescription* Get() {
        return MetaBuildDescription<TexCoordSlots>([](MetaClassDescription* desc) {
            static MetaOperationEntry sOp;
            desc->mpLifecycle = &MetaStandardLifecycle<TexCoordSlots>::kTable;
            MetaAddOperation(desc, sOp, eMetaOperation_Serialize, &TexCoordSlots::Serialize);
        });
    }
};

namespace k3_mesh_tex_coord_transform_test {
using namespace layouttest;

namespace {

// Slots 1 and 3 differ from the identity: a count, then each slot's index, scale and offset.
Bytes TwoSlots() {
    // A record is 20 bytes, an index and four floats, so the two indices sit at offsets 4 and 24
    // and the whole is 44 bytes. The test of bad counts and indices patches the bytes by these
    // offsets.
    ByteWriter out;
    out.U32(2);
    out.U32(1).F32(2.0f).F32(1.0f).F32(0.0f).F32(0.0f);
    out.U32(3).F32(1.0f).F32(1.0f).F32(0.5f).F32(-0.25f);
    return out.Get();
}

class K3MeshTexCoordTransformLayout : public StoredLayoutTest {};

}  // namespace

TEST_F(K3MeshTexCoordTransformLayout, OnlySlotsThatAreNotTheIdentityAreStored) {
    TexCoordSlots slots;
    slots.mSlots[1].mScale = Vector2(2.0f, 1.0f);
    slots.mSlots[3].mOffset = Vector2(0.5f, -0.25f);
    const StreamImage image = WriteImage(slots);
    EXPECT_EQ(image.mMain, TwoSlots());

    TexCoordSlots read;
    read.mSlots[0].mScale = Vector2(5.0f, 5.0f);  // reset to the identity by the read
    ASSERT_EQ(ReadBytes(read, image.With(TwoSlots())), eMetaOp_Succeed);
    EXPECT_TRUE(read.mSlots[0].IsIdentity());
    EXPECT_EQ(read.mSlots[1].mScale, Vector2(2.0f, 1.0f));
    EXPECT_TRUE(read.mSlots[2].IsIdentity());
    EXPECT_EQ(read.mSlots[3].mOffset, Vector2(0.5f, -0.25f));

    TexCoordSlots identity;
    EXPECT_EQ(WriteImage(identity).mMain, ByteWriter().U32(0).Get());
    // A component that is not a number never counts as unequal: the slot is not stored.
    identity.mSlots[2].mScale.x = std::nanf("");
    // A plain != is true for NaN and would store slot 2, so the identity test cannot rest on one.
    EXPECT_EQ(WriteImage(identity).mMain, ByteWriter().U32(0).Get());
}

TEST_F(K3MeshTexCoordTransformLayout, BadCountsAndIndicesFailCleanly) {
    TexCoordSlots slots;
    const StreamImage image = WriteImage(slots);
    struct Case {
        const char* mpWhat;
        size_t mOffset;
        uint32_t mValue;
        const char* mpMessage;
    };
    // Offset 0 is the count, 4 the index in the first record and 24 that in the second. Index 4 is
    // the first one out of range, and 0x80000000 has to be reported as 2147483648, not taken for a
    // negative slot.
    const Case cases[] = {
        {"count beyond the four slots", 0, 5, "more than its 4 slots"},
        {"huge count", 0, 0xFFFFFFFFu, "more than its 4 slots"},
        {"index one past the slots", 4, 4, "slot 4, but it has 4"},
        {"huge index", 24, 0x80000000u, "slot 2147483648"},
    };
    for (const Case& c : cases) {
        Bytes main = TwoSlots();
        std::memcpy(main.data() + c.mOffset, &c.mValue, 4);
        ConsoleCapture console;
        TexCoordSlots read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail) << c.mpWhat;
        EXPECT_TRUE(console.Contains(c.mpMessage)) << c.mpWhat;
        EXPECT_TRUE(console.Contains("crate")) << c.mpWhat;
    }
    { // Cut inside the second slot.
        ConsoleCapture console;
        TexCoordSlots read;
        // The second record's scale starts at byte 28, so 30 bytes end in the middle of its first
        // float: the count and both indices are valid, but the data runs out.
        const Bytes whole = TwoSlots();
        EXPECT_NE(ReadBytes(read, image.With(Bytes(whole.begin(), whole.begin() + 30))), eMetaOp_Succeed);
    }
}
}  // namespace k3_mesh_tex_coord_transform_test

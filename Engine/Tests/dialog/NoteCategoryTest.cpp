/*
 * Fixes the stored form of a map of note categories: one entry is written and compared with bytes
 * built by hand, and those same bytes are then read into a second map.
 */
#include <gtest/gtest.h>

#include "containers/Map.h"
#include "core/text/String.h"
#include "dialog/NoteCategory.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "support/engine/LayoutTestSupport.h"

namespace note_category_test {

using namespace layouttest;

TEST(NoteCategoryLayout, StoredAsItsBaseAndMembers) {
    Meta_RegisterIntrinsicSerialize();
    Map<String, NoteCategory> categories;
    NoteCategory& todo = categories[String("todo")];
    todo.miUniqueID = 4;
    todo.mName = "To do";
    todo.mColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
    const StreamImage image = WriteImage(categories);
    // Unlike the id and the name, the colour has no block size in front, so its four floats follow
    // directly on the 13-byte name block.
    const Bytes expected = ByteWriter()
                               .I32(1)                    // the pair count
                               .Str("todo")               // the key: a String, in no block
                               .I32(8).I32(4)             // Baseclass_UID::Owner: its block, miUniqueID
                               .I32(13).Str("To do")      // mName
                               .F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f)  // mColor
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    Map<String, NoteCategory> read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    // Checked before indexing, since operator[] adds an entry for a missing key and would hide
    // that nothing was read.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[String("todo")].miUniqueID, 4);
    EXPECT_EQ(read[String("todo")].mColor, todo.mColor);
}

}  // namespace note_category_test

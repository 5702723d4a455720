/*
 * Looks up dialog node and child classes in their registries by id and by name, then shuts both
 * registries down and checks that the lookups fail from then on. The second half writes a map
 * holding one note category, compares the bytes with an image built by hand and reads that image
 * into a new map. The registries are shared by the whole process, so a test added after the first
 * one cannot count on finding the classes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/Map.h"
#include "core/text/String.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/NoteCategory.h"
#include "meta/ContainerDescriptions.h"
#include "meta/MetaRegistration.h"
#include "support/LayoutTestSupport.h"

namespace dlg_class_registry_test {

using namespace layouttest;

// One test: the registries are emptied for good at its end, as at shutdown.
TEST(DlgClassRegistry, ClassesAreFoundByIdAndName) {
    const auto& nodes = DlgNodeClassInfo::GetRegistry();
    ASSERT_EQ(nodes.GetSize(), 19);
    // Registry order is not id order: the entry at index 0 has id 15, while id 1 belongs to
    // Choices. An id is therefore no index into the list.
    EXPECT_EQ(nodes[0]->mName, Symbol("Cancel Choices"));
    EXPECT_EQ(nodes[0]->mClassID, 15);
    EXPECT_EQ(nodes[18]->mName, Symbol("Stats"));
    const struct {
        int32_t mID;
        const char* mpName;
        int32_t mFlags;
    } kNodes[] = {{14, "Notes", 72}, {1, "Choices", 97}, {11, "Start", 66}, {12, "Text", 84}, {18, "StoryBoard", 8}};
    for (const auto& c : kNodes) {
        // Lookups by id and by name must end at the same entry. The pointers are compared, so a
        // copy with equal fields would fail.
        DlgNodeClassInfo* byID = DlgNodeClassInfo::FindByID(c.mID);
        ASSERT_NE(byID, nullptr) << c.mID;
        EXPECT_EQ(byID->mName, Symbol(c.mpName));
        EXPECT_EQ(byID->mClassFlags, c.mFlags);
        EXPECT_EQ(DlgNodeClassInfo::FindByName(Symbol(c.mpName)), byID);
        EXPECT_EQ(DlgNodeClassInfo::FindByID(c.mID), byID) << "the remembered hit";
    }
    EXPECT_EQ(DlgNodeClassInfo::FindByID(20), nullptr);
    EXPECT_EQ(DlgNodeClassInfo::FindByName(Symbol("Folder")), nullptr);

    const auto& children = DlgChildClassInfo::GetRegistry();
    ASSERT_EQ(children.GetSize(), 8);
    EXPECT_EQ(children[0]->mName, Symbol("Folder Child"));
    EXPECT_EQ(children[0]->mOwnerClassID, 21);
    const DlgChildClassInfo* element = DlgChildClassInfo::FindByID(103);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->mName, Symbol("Element"));
    EXPECT_EQ(element->mOwnerClassID, 10);
    EXPECT_EQ(DlgChildClassInfo::FindByID(108), nullptr);

    DlgNodeClassInfo::Shutdown();
    DlgChildClassInfo::Shutdown();
    EXPECT_EQ(DlgNodeClassInfo::GetRegistry().GetSize(), 0);
    EXPECT_EQ(DlgNodeClassInfo::FindByID(14), nullptr);
    EXPECT_EQ(DlgChildClassInfo::FindByID(103), nullptr);
}

TEST(NoteCategoryLayout, StoredAsItsBaseAndMembers) {
    Meta_RegisterIntrinsicSerialize();
    Map<String, NoteCategory> categories;
    NoteCategory& todo = categories[String("todo")];
    todo.miUniqueID = 4;
    todo.mName = "To do";
    todo.mColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
    const StreamImage image = WriteImage(categories);
    // A block's size counts its own four bytes: 4 + 4 = 8 for the id, and 4 + 4 for the string's
    // length + 5 characters = 13 for the name.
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
    // Must come before the lookups below: indexing with a missing key adds an entry, which would
    // change the size.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[String("todo")].miUniqueID, 4);
    EXPECT_EQ(read[String("todo")].mColor, todo.mColor);
}

}  // namespace dlg_class_registry_test

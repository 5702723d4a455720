#include <gtest/gtest.h>

#include "meta/reflection/values/CoreValueTypes.h"
#include "scene/records/SaveGame.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace save_game_layout_test {

using namespace layouttest;

namespace {

class SaveGameLayout : public StoredLayoutTest {};

// A save of "game.lua" with one placement (Guy of Town at (1, 2, 3), attached to Cart's
// node "seat"), the runtime set "a.prop" and the patch set "Season 1".
SaveGame OneAgentSave() {
    SaveGame save;
    save.mLuaDoFile = String("game.lua");
    SaveGame::AgentInfo* info = save.mAgentInfo.AddElement();
    info->mAgentName = Symbol("Guy");
    info->mSceneName = Symbol("Town");
    info->mPosition = Vector3(1, 2, 3);
    info->mQuaternion = Quaternion(0, 0, 0, 1);
    info->mbAttached = true;
    info->mAttachedToAgent = Symbol("Cart");
    info->mAttachedToNode = Symbol("seat");
    save.mRuntimePropNames.insert(Symbol("a.prop"));
    save.mEnabledDynamicSets.insert(Symbol("Season 1"));
    return save;
}

// The main section written by hand from the member lists: each String and container in a
// block of its own (an int32 size in front, itself included), the array and set counts as
// int32, Symbols as their 64-bit values, the vector and quaternion as plain floats, the bool
// as the character '1' or '0'.
Bytes OneAgentMain() {
    ByteWriter out;
    out.I32(4 + 4 + 8).Str("game.lua");  // mLuaDoFile
    const int32_t agentBytes = 8 + 8 + 12 + 16 + 1 + 8 + 8;
    out.I32(8 + agentBytes).I32(1);  // mAgentInfo
    out.U64(Symbol("Guy").GetCRC()).U64(Symbol("Town").GetCRC());
    out.F32(1).F32(2).F32(3).F32(0).F32(0).F32(0).F32(1).U8('1');
    out.U64(Symbol("Cart").GetCRC()).U64(Symbol("seat").GetCRC());
    out.I32(8 + 8).I32(1).U64(Symbol("a.prop").GetCRC());    // mRuntimePropNames
    out.I32(8 + 8).I32(1).U64(Symbol("Season 1").GetCRC());  // mEnabledDynamicSets
    return out.Get();
}

}  // namespace

TEST_F(SaveGameLayout, WritesItsMembersInOrder) {
    SaveGame save = OneAgentSave();
    const StreamImage image = WriteImage(save);
    EXPECT_EQ(image.mMain, OneAgentMain());

    SaveGame read;
    ASSERT_EQ(ReadBytes(read, image.With(OneAgentMain())), eMetaOp_Succeed);
    EXPECT_EQ(read.mLuaDoFile, String("game.lua"));
    ASSERT_EQ(read.mAgentInfo.GetSize(), 1);
    EXPECT_EQ(read.mAgentInfo[0].mAttachedToNode, Symbol("seat"));
    EXPECT_EQ(read.mAgentInfo[0].mPosition, Vector3(1, 2, 3));
    EXPECT_TRUE(read.mAgentInfo[0].mbAttached);
    EXPECT_EQ(read.mRuntimePropNames.count(Symbol("a.prop")), 1u);
    EXPECT_EQ(read.mEnabledDynamicSets.count(Symbol("Season 1")), 1u);
}

TEST_F(SaveGameLayout, DamagedSavesFailCleanly) {
    SaveGame save = OneAgentSave();
    const StreamImage image = WriteImage(save);
    { // Cut inside the placement.
        ConsoleCapture console;
        SaveGame read;
        EXPECT_NE(ReadBytes(read, image.Truncated(30)), eMetaOp_Succeed);
    }
    { // A placement count far beyond the bytes present fails before anything is allocated.
        Bytes main = OneAgentMain();
        const int32_t huge = 0x7FFFFFF0;
        std::memcpy(main.data() + 16 + 4, &huge, 4);
        ConsoleCapture console;
        SaveGame read;
        EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
        EXPECT_EQ(read.mAgentInfo.GetSize(), 0);
    }
}

}  // namespace save_game_layout_test

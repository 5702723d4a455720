// Input code names, the virtual-key table, the platform input mapper and the keyboard's
// key-position table of the native window layer.
#include <gtest/gtest.h>

#include <set>

#include "app/input/InputCodes.h"
#include "app/input/PlatformInputMapper.h"
#include "window/NativeWindow.h"

namespace {

struct PlatformMapperScope {
    PlatformMapperScope() { PlatformInputMapper::CreateDefault(); }
    ~PlatformMapperScope() { PlatformInputMapper::Destroy(); }
};

TEST(InputCodes, TablesHoldEveryCodeOnce) {
    int32_t engineCount = 0, platformCount = 0, mappingCount = 0;
    const InputCodeName* engine = GetEngineInputCodeNames(&engineCount);
    const InputCodeName* platform = GetPlatformInputCodeNames(&platformCount);
    GetBuiltInPlatformMappings(&mappingCount);
    EXPECT_EQ(engineCount, 154);
    EXPECT_EQ(platformCount, 107);
    EXPECT_EQ(mappingCount, 22);
    std::set<int32_t> seen;
    for (int32_t i = 0; i < engineCount; ++i) {
        EXPECT_TRUE(seen.insert(engine[i].mCode).second) << engine[i].mCode;
        EXPECT_LT(engine[i].mCode, 4096);
        // Names lead back to their codes.
        EXPECT_EQ(FindInputCodeByName(engine[i].mpName), engine[i].mCode) << engine[i].mpName;
    }
    for (int32_t i = 0; i < platformCount; ++i) {
        EXPECT_TRUE(seen.insert(platform[i].mCode).second) << platform[i].mCode;
        EXPECT_TRUE(InputCode::IsPlatformCode(platform[i].mCode));
        EXPECT_STREQ(GetPlatformInputCodeName(platform[i].mCode).c_str(), platform[i].mpName);
    }
}

TEST(InputCodes, NamesWithoutPlatformMapper) {
    const struct {
        int32_t mCode;
        const char* mpName;
    } kCases[] = {
        {0, "None"}, {1, " - UNKNOWN - "}, {67, "C"}, {47, "Delp"}, {48, "0"}, {105, "NumberPad 9"},
        {123, "F12"}, {222, "Quote"}, {256, "Enter"}, {523, "Button 11"}, {768, "Abstract Confirm"},
        {1026, "Trigger move"}, {1305, "3-Touches Down"}, {4224, " - UNKNOWN - "},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(GetInputCodeName(c.mCode).c_str(), c.mpName) << c.mCode;
    EXPECT_STREQ(GetPlatformInputCodeName(0x1506).c_str(), " - UNKNOWN - ");  // Vita index 6
    EXPECT_STREQ(GetPlatformInputCodeName(0x1509).c_str(), " - UNKNOWN - ");
    EXPECT_STREQ(GetPlatformInputCodeName(0x1507).c_str(), "Vita R1");
    EXPECT_STREQ(GetPlatformInputCodeName(0x180F).c_str(), "Xbox One Down");
    EXPECT_STREQ(GetPlatformInputCodeName(0x1080).c_str(), "Left Click");
}

TEST(InputCodes, NamesCarryTheMappedPlatformCodes) {
    PlatformMapperScope scope;
    EXPECT_STREQ(GetInputCodeName(768).c_str(), "Abstract Confirm (Left Click, Xbox A)");
    EXPECT_STREQ(GetInputCodeName(769).c_str(), "Abstract Cancel (Right Click, Xbox B)");
    EXPECT_STREQ(GetInputCodeName(512).c_str(), "Button 0 (Xbox A)");
    EXPECT_STREQ(GetInputCodeName(524).c_str(), "D-Pad Up (Xbox Up)");
    EXPECT_STREQ(GetInputCodeName(13).c_str(), "Return");
    PlatformInputMapper* mapper = PlatformInputMapper::Get();
    ASSERT_NE(mapper, nullptr);
    EXPECT_FALSE(mapper->IsInputCodeMapped(784));
    EXPECT_TRUE(mapper->IsInputCodeMapped(522));
    EXPECT_FALSE(mapper->IsInputCodeMapped(-1));
    EXPECT_FALSE(mapper->IsInputCodeMapped(5000));
    DCArray<int32_t> codes;
    codes.AddElement(99);
    mapper->GetPlatformCodes(784, codes);
    EXPECT_EQ(codes.GetSize(), 0);  // emptied even when nothing is mapped
    mapper->GetPlatformCodes(520, codes);
    ASSERT_EQ(codes.GetSize(), 1);
    EXPECT_EQ(codes[0], InputCode::eXboxLeftTrigger);
}

TEST(InputCodes, VirtualKeysToInputCodes) {
    const struct {
        int32_t mVirtualKey;
        int32_t mCode;
    } kCases[] = {
        {8, 8}, {13, 13}, {65, 65}, {90, 90}, {112, 112}, {222, 222}, {166, 166}, {183, 183},
        {1, 4224}, {2, 4225}, {4, 770}, {223, 192}, {3, 0}, {10, 0}, {41, 0}, {108, 0}, {184, 0},
        {224, 0}, {0, 0}, {300, 0}, {146, 0}, {91, 91}, {93, 93}, {192, 192}, {12, 12}, {43, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(VirtualKeyToInputCode(c.mVirtualKey), c.mCode) << c.mVirtualKey;
}

// Back from input codes: the mouse buttons to their keys, the Windows and Application keys
// not at all, Tilde only to its own key.
TEST(InputCodes, InputCodesToVirtualKeys) {
    const struct {
        int32_t mCode;
        int32_t mVirtualKey;
    } kCases[] = {
        {65, 65}, {90, 90}, {4224, 1}, {4225, 2}, {770, 4}, {91, 0}, {92, 0}, {93, 0}, {192, 192},
        {223, 0}, {1, 0}, {8, 8}, {12, 12}, {183, 183}, {222, 222}, {146, 0}, {256, 0}, {0, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(InputCodeToVirtualKey(c.mCode), c.mVirtualKey) << c.mCode;
}

// USB usage numbers of a few keys (SDL scancodes are the same numbers).
TEST(InputCodes, KeyPositionsAndVirtualKeysBothWays) {
    const struct {
        int32_t mScancode;
        int32_t mVirtualKey;
    } kCases[] = {
        {4, 'A'}, {29, 'Z'}, {30, '1'}, {39, '0'}, {40, 13}, {41, 27}, {42, 8}, {43, 9}, {44, 32},
        {58, 112}, {69, 123}, {79, 39}, {80, 37}, {81, 40}, {82, 38}, {89, 97}, {98, 96}, {53, 192},
        {224, 17}, {225, 16}, {226, 18}, {227, 91},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NativeKeyboard::ScancodeToVirtualKey(c.mScancode), c.mVirtualKey) << c.mScancode;
        EXPECT_EQ(NativeKeyboard::ScancodeToVirtualKey(NativeKeyboard::VirtualKeyToScancode(c.mVirtualKey)),
                  c.mVirtualKey);
    }
    EXPECT_EQ(NativeKeyboard::ScancodeToVirtualKey(0), 0);
    EXPECT_EQ(NativeKeyboard::VirtualKeyToScancode(0x3A), 0);  // no key gives ':'
    // Every virtual key the table produces is an engine code.
    for (int32_t scancode = 0; scancode < 512; ++scancode) {
        int32_t vk = NativeKeyboard::ScancodeToVirtualKey(scancode);
        if (vk != 0) {
            EXPECT_EQ(VirtualKeyToInputCode(vk), vk) << scancode;
        }
    }
}

}  // namespace

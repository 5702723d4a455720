/*
 * Holds the tables that give input codes their display names and the built-in platform mappings,
 * and converts between desktop virtual keys and input codes. Name lookups scan the tables in
 * order. GetInputCodeName also asks the platform input mapper, when there is one, which physical
 * controls produce a code. The virtual-key conversions share one list of key ranges and treat the
 * mouse buttons and a few exceptions separately.
 */
#include "app/input/InputCodes.h"

#include <cstring>

#include "app/input/PlatformInputMapper.h"
#include "containers/DCArray.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const char* const kUnknownInputCodeName = " - UNKNOWN - ";

namespace {

// 154 engine codes.
constexpr InputCodeName kEngineNames[] = {
    {0, "None"}, {8, "Backspace"}, {9, "Tab"}, {12, "Clear"}, {13, "Return"}, {16, "Shift"},
    {17, "Control"}, {18, "Alt"}, {19, "Pause"}, {20, "Caps Lock"}, {27, "Escape"},
    {32, "Space Bar"}, {33, "Page Up"}, {34, "Page Down"}, {35, "End"}, {36, "Home"}, {37, "Left"},
    {38, "Up"}, {39, "Right"}, {40, "Down"}, {42, "Print Screen"}, {44, "Snapshot"},
    {45, "Insert"}, {46, "Delete"}, {47, "Delp"}, {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"},
    {52, "4"}, {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"}, {65, "A"}, {66, "B"},
    {67, "C"}, {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"}, {74, "J"},
    {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"},
    {83, "S"}, {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {91, "Left Windows"}, {92, "Right Windows"}, {93, "Application"}, {96, "NumberPad 0"},
    {97, "NumberPad 1"}, {98, "NumberPad 2"}, {99, "NumberPad 3"}, {100, "NumberPad 4"},
    {101, "NumberPad 5"}, {102, "NumberPad 6"}, {103, "NumberPad 7"}, {104, "NumberPad 8"},
    {105, "NumberPad 9"}, {106, "NumberPad *"}, {107, "NumberPad +"}, {109, "NumberPad -"},
    {110, "NumberPad ."}, {111, "NumberPad /"}, {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"},
    {116, "F5"}, {117, "F6"}, {118, "F7"}, {119, "F8"}, {120, "F9"}, {121, "F10"}, {122, "F11"},
    {123, "F12"}, {144, "Num Lock"}, {145, "Scroll Lock"}, {146, "Android Back"},
    {160, "Left Shift"}, {161, "Right Shift"}, {162, "Left Control"}, {163, "Right Control"},
    {164, "Left Menu"}, {165, "Right Menu"}, {186, "Colon"}, {187, "Equals"}, {188, "Comma"},
    {189, "Minus"}, {190, "Period"}, {191, "Slash"}, {192, "Tilde"}, {219, "Left Bracket"},
    {220, "Backslash"}, {221, "Right Bracket"}, {222, "Quote"}, {256, "Enter"}, {512, "Button 0"},
    {513, "Button 1"}, {514, "Button 2"}, {515, "Button 3"}, {516, "Button 4"}, {517, "Button 5"},
    {518, "Button 6"}, {519, "Button 7"}, {520, "Button 8"}, {521, "Button 9"}, {522, "Button 10"},
    {523, "Button 11"}, {524, "D-Pad Up"}, {525, "D-Pad Down"}, {526, "D-Pad Right"},
    {527, "D-Pad Left"}, {768, "Abstract Confirm"}, {769, "Abstract Cancel"},
    {770, "Mouse Middle Button"}, {771, "Mouse X Button"}, {772, "Mouse Double Left Button"},
    {784, "Mouse Move"}, {800, "Mouse Rollover"}, {801, "Mouse Wheel Up"},
    {802, "Mouse Wheel Down"}, {816, "Mouse Left Button"}, {817, "Mouse Right Button"},
    {1024, "Left stick move"}, {1025, "Right stick move"}, {1026, "Trigger move"},
    {1280, "Gesture 2-Touch Single Tap"}, {1281, "Gesture 2-Touch Double Tap"},
    {1296, "Gesture 1-Touch Swipe Left"}, {1297, "Gesture 1-Touch Swipe Up"},
    {1298, "Gesture 1-Touch Swipe Right"}, {1299, "Gesture 1-Touch Swipe Down"},
    {1300, "Gesture 2-Touches Swipe Left"}, {1301, "Gesture 2-Touches Swipe Up"},
    {1302, "Gesture 2-Touches Swipe Right"}, {1303, "Gesture 2-Touches Swipe Down"},
    {1304, "2-Touches Down"}, {1305, "3-Touches Down"},
};

// 107 platform codes; indices 6 and 9 of the Vita block have no name.
constexpr InputCodeName kPlatformNames[] = {
    {0x1080, "Left Click"}, {0x1081, "Right Click"}, {0x1100, "Xbox A"}, {0x1101, "Xbox B"},
    {0x1102, "Xbox X"}, {0x1103, "Xbox Y"}, {0x1104, "Xbox L"}, {0x1105, "Xbox R"},
    {0x1106, "Xbox Left Trigger"}, {0x1107, "Xbox Right Trigger"}, {0x1108, "Xbox Start"},
    {0x1109, "Xbox Back"}, {0x110A, "Xbox Left Stick"}, {0x110B, "Xbox Right Stick"},
    {0x110C, "Xbox Left"}, {0x110D, "Xbox Right"}, {0x110E, "Xbox Up"}, {0x110F, "Xbox Down"},
    {0x1200, "WiiU A"}, {0x1201, "WiiU B"}, {0x1202, "WiiU X"}, {0x1203, "WiiU Y"},
    {0x1204, "WiiU L"}, {0x1205, "WiiU R"}, {0x1206, "WiiU ZL"}, {0x1207, "WiiU ZR"},
    {0x1208, "WiiU +"}, {0x1209, "WiiU -"}, {0x120A, "WiiU Left Stick"},
    {0x120B, "WiiU Right Stick"}, {0x120C, "WiiU Left"}, {0x120D, "WiiU Right"},
    {0x120E, "WiiU Up"}, {0x120F, "WiiU Down"}, {0x1300, "PS3 Square"}, {0x1301, "PS3 Triangle"},
    {0x1302, "PS3 Circle"}, {0x1303, "PS3 Cross"}, {0x1304, "PS3 L1"}, {0x1305, "PS3 L2"},
    {0x1306, "PS3 L3"}, {0x1307, "PS3 R1"}, {0x1308, "PS3 R2"}, {0x1309, "PS3 R3"},
    {0x130A, "PS3 Start"}, {0x130B, "PS3 Select"}, {0x130C, "PS3 Left"}, {0x130D, "PS3 Right"},
    {0x130E, "PS3 Up"}, {0x130F, "PS3 Down"}, {0x1400, "IPhone Double Tap"},
    {0x1500, "Vita Square"}, {0x1501, "Vita Triangle"}, {0x1502, "Vita Circle"},
    {0x1503, "Vita Cross"}, {0x1504, "Vita L1"}, {0x1505, "Vita L2"}, {0x1507, "Vita R1"},
    {0x1508, "Vita R2"}, {0x150A, "Vita Start"}, {0x150B, "Vita Select"}, {0x150C, "Vita Left"},
    {0x150D, "Vita Right"}, {0x150E, "Vita Up"}, {0x150F, "Vita Down"},
    {0x1600, "Apple Gamepad A"}, {0x1601, "Apple Gamepad B"}, {0x1602, "Apple Gamepad X"},
    {0x1603, "Apple Gamepad Y"}, {0x1604, "Apple Gamepad L"}, {0x1605, "Apple Gamepad R"},
    {0x1606, "Apple Gamepad Left"}, {0x1607, "Apple Gamepad Right"}, {0x1608, "Apple Gamepad Up"},
    {0x1609, "Apple Gamepad Down"}, {0x1700, "PS4 Square"}, {0x1701, "PS4 Triangle"},
    {0x1702, "PS4 Circle"}, {0x1703, "PS4 Cross"}, {0x1704, "PS4 L1"}, {0x1705, "PS4 L2"},
    {0x1706, "PS4 L3"}, {0x1707, "PS4 R1"}, {0x1708, "PS4 R2"}, {0x1709, "PS4 R3"},
    {0x170A, "PS4 Options"}, {0x170B, "PS4 Touchpad Button"}, {0x170C, "PS4 Left"},
    {0x170D, "PS4 Right"}, {0x170E, "PS4 Up"}, {0x170F, "PS4 Down"}, {0x1800, "Xbox One A"},
    {0x1801, "Xbox One B"}, {0x1802, "Xbox One X"}, {0x1803, "Xbox One Y"},
    {0x1804, "Xbox One Left Shoulder"}, {0x1805, "Xbox One Right Shoulder"},
    {0x1806, "Xbox One Left Trigger"}, {0x1807, "Xbox One Right Trigger"},
    {0x1808, "Xbox One View"}, {0x1809, "Xbox One Menu"}, {0x180A, "Xbox One Left Stick"},
    {0x180B, "Xbox One Right Stick"}, {0x180C, "Xbox One Left"}, {0x180D, "Xbox One Right"},
    {0x180E, "Xbox One Up"}, {0x180F, "Xbox One Down"},
};

// The built-in platform mappings, in insertion order: the abstract codes are produced by both
// the mouse and the controller, so scripts map them once.
constexpr InputCodeMapping kBuiltInMappings[] = {
    {InputCode::eLeftClick, 816}, {InputCode::eLeftClick, 768},
    {InputCode::eRightClick, 817}, {InputCode::eRightClick, 769},
    {InputCode::eXboxA, 512}, {InputCode::eXboxA, 768},
    {InputCode::eXboxB, 513}, {InputCode::eXboxB, 769},
    {InputCode::eXboxX, 514}, {InputCode::eXboxY, 515},
    {InputCode::eXboxL, 516}, {InputCode::eXboxR, 517},
    {InputCode::eXboxBack, 518}, {InputCode::eXboxStart, 519},
    {InputCode::eXboxLeftTrigger, 520}, {InputCode::eXboxRightTrigger, 521},
    {InputCode::eXboxLeftStick, 522}, {InputCode::eXboxRightStick, 523},
    {InputCode::eXboxLeft, 527}, {InputCode::eXboxRight, 526},
    {InputCode::eXboxUp, 524}, {InputCode::eXboxDown, 525},
};

// These pin the table sizes, so an entry added or dropped by accident stops the build. Change the
// number together with the table.
static_assert(sizeof(kEngineNames) / sizeof(kEngineNames[0]) == 154);
static_assert(sizeof(kPlatformNames) / sizeof(kPlatformNames[0]) == 107);
static_assert(sizeof(kBuiltInMappings) / sizeof(kBuiltInMappings[0]) == 22);

// Taking the array by reference lets N be deduced, so one function serves both name tables. The
// scan compares for equality and does not depend on the tables being sorted. The result points to
// a string literal and must not be freed.
template <size_t N>
const char* FindName(const InputCodeName (&table)[N], int32_t code) {
    for (const InputCodeName& entry : table)
        if (entry.mCode == code)
            return entry.mpName;
    // A gap in a block ends here too: 0x1506 lies between two named codes but has no entry of its
    // own.
    return kUnknownInputCodeName;
}

}  // namespace

// The count pointer is written unconditionally and must not be null. The returned table is static,
// so the caller neither frees it nor has to copy it.
const InputCodeName* GetEngineInputCodeNames(int32_t* pOutCount) {
    *pOutCount = int32_t(sizeof(kEngineNames) / sizeof(kEngineNames[0]));
    return kEngineNames;
}

const InputCodeName* GetPlatformInputCodeNames(int32_t* pOutCount) {
    *pOutCount = int32_t(sizeof(kPlatformNames) / sizeof(kPlatformNames[0]));
    return kPlatformNames;
}

// A platform code may occur in several pairs, so a reader must not stop at the first match: eXboxA
// is listed with 512 and again with 768.
const InputCodeMapping* GetBuiltInPlatformMappings(int32_t* pOutCount) {
    *pOutCount = int32_t(sizeof(kBuiltInMappings) / sizeof(kBuiltInMappings[0]));
    return kBuiltInMappings;
}

String GetPlatformInputCodeName(int32_t platformCode) { return String(FindName(kPlatformNames, platformCode)); }

// If the mapper reports 0x1080 and 0x1100 for code 768, the result is "Abstract Confirm (Left
// Click, Xbox A)". A code missing from the engine table starts with the unknown name, but still
// gets the suffix when platform codes are mapped onto it.
String GetInputCodeName(int32_t inputCode) {
    String name(FindName(kEngineNames, inputCode));
    PlatformInputMapper* mapper = PlatformInputMapper::Get();
    // Without a mapper, or with no platform code mapped onto the input code, the bare name is
    // returned, with no empty brackets.
    if (mapper == nullptr)
        return name;
    DCArray<int32_t> platformCodes;
    mapper->GetPlatformCodes(inputCode, platformCodes);
    if (platformCodes.GetSize() == 0)
        return name;
    name += " (";
    for (int32_t i = 0; i < platformCodes.GetSize(); ++i) {
        // The separator goes in front of every name but the first, so none trails before the
        // closing bracket.
        if (i > 0)
            name += ", ";
        name += FindName(kPlatformNames, platformCodes[i]);
    }
    name += ")";
    return name;
}

// The comparison is exact and case-sensitive, and name must not be null. Only engine names are
// searched, so the platform name "Left Click" gives -1, as does a name that carries the suffix
// from GetInputCodeName.
int32_t FindInputCodeByName(const char* name) {
    for (const InputCodeName& entry : kEngineNames)
        if (std::strcmp(entry.mpName, name) == 0)
            return entry.mCode;
    // Zero cannot stand for failure, because it is the code of "None".
    return -1;
}

namespace {

// The keyboard codes that keep their number across the two spaces; the Windows and Application
// keys (91 to 93) only towards the input codes.
struct KeyRange {
    // Both ends belong to the range; a single key has the same number twice.
    int32_t mFirst;
    int32_t mLast;
};
// The holes matter: 108 is left out between two ranges, and 91 to 93 are absent because only one
// direction accepts them. The range 160 to 183 is wider than the named codes 160 to 165, so 170
// converts but has no display name.
constexpr KeyRange kSharedKeys[] = {{8, 9},     {12, 13},   {16, 20},   {27, 27},   {32, 40},   {42, 42},
                                    {44, 57},   {65, 90},   {96, 107},  {109, 123}, {144, 145}, {160, 183},
                                    {186, 192}, {219, 222}};

bool IsSharedKey(int32_t code) {
    for (const KeyRange& range : kSharedKeys)
        if (code >= range.mFirst && code <= range.mLast)
            return true;
    return false;
}

}  // namespace

// Buttons 1 and 2 become platform codes (0x1080 and 0x1081), which still have to pass through the
// platform input mapper, while button 4 becomes the engine code 770 directly. Key 223 shares code
// 192 with key 192.
int32_t VirtualKeyToInputCode(int32_t virtualKey) {
    switch (virtualKey) {
    case 1: return InputCode::eLeftClick;
    case 2: return InputCode::eRightClick;
    case 4: return InputCode::eMouseMiddleButton;
    case 223: return 192;
    default: break;
    }
    // The conditional operator binds last, so both tests choose between the key and 0: 91 gives
    // 91, 108 gives 0.
    return IsSharedKey(virtualKey) || (virtualKey >= 91 && virtualKey <= 93) ? virtualKey : 0;
}

// Not an exact inverse: 192 gives 192 even when it came from key 223, and 91 to 93 give 0. The
// left and right buttons are recognised by their platform codes only, so the engine code 816 gives
// 0.
int32_t InputCodeToVirtualKey(int32_t inputCode) {
    switch (inputCode) {
    case InputCode::eLeftClick: return 1;
    case InputCode::eRightClick: return 2;
    case InputCode::eMouseMiddleButton: return 4;
    default: break;
    }
    return IsSharedKey(inputCode) ? inputCode : 0;
}

#pragma once
// The fixed word tables that name the members of small closed sets: acting command words,
// phoneme keys, platforms, HTTP methods, dialog property files, languages, text alignments,
// sound-system messages, animation groups, skeleton nodes and idle slots. Order and numbers
// are stored in game data, so every table keeps its rows exactly as they are.
//
// Symbol tables are hashed at compile time and usable from any static initialiser. String
// tables are inline variables, like TextConstants.h: built before the globals of any file that
// includes this header and destroyed after them.
#include <cstdint>
#include <span>

#include "core/text/String.h"
#include "core/text/Symbol.h"

// ---- Acting command words ---------------------------------------------------
// State names of the acting-command text parser.
inline const String kActingStateNames[] = {
    "START", "ACTOR", "LOOK", "ACT", "STOP", "PAUSE", "SILENT", "STOPLOOK",
    "STOPACT", "LOOKPREPOSITION", "NATLANGMOD", "PALCLASS", "INTENSITY", "FACEACCENT",
    "BODYACCENT", "LOOKTARGET", "MODPALCLASS", "PAUSETIME", "IMMEDIATELY", "LINELENGTH",
    "ALIAS", "ALIASID"};
// Words that open a command in acting text.
inline const String kActingCommandWords[] = {
    "agent", "actor", "cam", "look", "act", "palclass", "intensity", "faceaccent", "bodyaccent",
    "stop", "pause", "silent", "float", "natlangmod", "preposition", "immediately", "alias"};
// Attribute names read from parsed commands ("linelength" also by voice, "pausetime" by chores).
inline const String kActingAttributeNames[] = {
    "LookAt", "Intensity", "FaceAccent", "BodyAccent", "natlangmod", "palclass", "intensity",
    "faceaccent", "bodyaccent", "stylename", "looktarget", "pausetime", "linelength", "aliasid"};

// ---- Phoneme keys -----------------------------------------------------------
// A compressed phoneme track stores the index of its phoneme in this table. Indexes 0 to 10
// are the phonemes proper; 11 and 12 are the default and neutral keys.
inline constexpr Symbol kPhonemeKeys[] = {"AA", "EE", "I", "O", "U", "MM", "FV",
                                          "TH", "LL", "NN", "SH", "Default", "Neutral"};
inline constexpr int32_t kPhonemeIndexDefault = 11;
inline constexpr int32_t kPhonemeIndexNeutral = 12;

// ---- Platforms --------------------------------------------------------------
struct PlatformEntry {
    const char* mpName;
    Symbol mName;
    int32_t mNumber;
};
// The 15 platforms, row index == platform number.
std::span<const PlatformEntry> GetPlatformTable();

// The number of the platform named `name`, compared as Symbols (letter case does not
// matter). 0 ("None") when no row carries the name.
int32_t PlatformNumberFromName(Symbol name);
// The name of platform `number`; "Unknown" for a number outside the table.
const char* PlatformNameFromNumber(int32_t number);

// ---- HTTP methods -----------------------------------------------------------
// Indexed by an HTTP request's method number. Row 4 (DELETE) is the empty key: event logs
// record a DELETE request's method as 0, the value their readers expect for it, while
// HttpMethodName still names it "DELETE".
inline constexpr Symbol kHttpMethodKeys[] = {"NONE", "GET", "POST", "PUT", Symbol()};
// The name of method `method` ("NONE", "GET", "POST", "PUT", "DELETE"); null for a number
// outside 0..4.
const char* HttpMethodName(int32_t method);
// The key an event log records for method `method`: the row at the number (the empty key for
// DELETE), or "NONE" (row 0) for a number outside the table.
Symbol HttpMethodKey(int32_t method);

// ---- Dialog property files --------------------------------------------------
struct DlgPropFileEntry {
    String mFileName;
    int32_t mClassNumber;      // dialog object class; several files may share one
    String mParentFileName;    // empty in every row
};
// The property file of each dialog object class.
inline const DlgPropFileEntry kDlgPropFiles[] = {
    {"module_dlgProps_all.prop", 1000, {}},
    {"module_dlgProps_allNodes.prop", 1001, {}},
    {"module_dlgProps_allChildren.prop", 1002, {}},
    {"module_dlgProps_CancelChoices.prop", 15, {}},
    {"module_dlgProps_Choices.prop", 1, {}},
    {"module_dlgProps_Chore.prop", 3, {}},
    {"module_dlgProps_Conditional.prop", 2, {}},
    {"module_dlgProps_Exchange.prop", 4, {}},
    {"module_dlgProps_Exit.prop", 5, {}},
    {"module_dlgProps_Idle.prop", 6, {}},
    {"module_dlgProps_Jump.prop", 7, {}},
    {"module_dlgProps_Logic.prop", 8, {}},
    {"module_dlgProps_Notes.prop", 14, {}},
    {"module_dlgProps_Script.prop", 9, {}},
    {"module_dlgProps_Sequence.prop", 10, {}},
    {"module_dlgProps_Start.prop", 11, {}},
    {"module_dlgProps_stats.prop", 19, {}},
    {"module_dlgProps_Text.prop", 12, {}},
    {"module_dlgProps_Wait.prop", 13, {}},
    {"module_dlgProps_Marker.prop", 17, {}},
    {"module_dlgProps_Parallel.prop", 16, {}},
    {"module_dlgProps_StoryBoard.prop", 18, {}},
    {"module_dlgProps_Choice.prop", 100, {}},
    {"module_dlgProps_PreChoice.prop", 101, {}},
    {"module_dlgProps_PostChoice.prop", 102, {}},
    {"module_dlgProps_Case.prop", 104, {}},
    {"module_dlgProps_Element.prop", 103, {}},
    {"module_dlgProps_PElement.prop", 106, {}},
    {"module_dlgProps_Folder.prop", 1000, {}},
};
// The production property files.
inline const DlgPropFileEntry kDlgProductionPropFiles[] = {
    {"module_dlgProps_ScriptOutput.prop", 1003, {}},
    {"module_dlgProps_OutputIndex.prop", 11, {}},
    {"module_dlgProps_production_exchangeNodes.prop", 4, {}},
    {"module_dlgProps_production_allNodes.prop", 1001, {}},
    {"module_dlgProps_production_all.prop", 1000, {}},
};

// ---- Languages --------------------------------------------------------------
struct LanguageEntry {
    int32_t mNumber;
    String mName;
};
// The languages the localization code enters into its name and number maps.
inline const LanguageEntry kLanguages[] = {
    {1, "english"}, {2, "german"},     {3, "french"},   {4, "italian"},   {5, "japanese"},
    {6, "korean"},  {7, "polish"},     {8, "russian"},  {9, "czech"},     {10, "spanish"},
    {11, "portuguese"}, {12, "dutch"}, {13, "hungarian"}, {14, "chinese"},
    {15, "traditional_chinese"}, {16, "vietnamese"}, {17, "arabic"}};
inline const String kEnglishDisplayName{"English"};

// ---- Text alignment ---------------------------------------------------------
struct TextAlignmentEntry {
    String mText;
    int32_t mFlags;
};
// Alignment names in the order they are compared (exactly, letter case matters).
inline const TextAlignmentEntry kTextAlignments[] = {
    {"Centered", 2}, {"Left Justified", 1}, {"Right Justified", 4}, {"Top", 8},
    {"Middle", 16},  {"Bottom", 32},        {"None", 0}};
// Sets `ioFlags` to the flags of the alignment named `text`. A text that names no alignment
// is printed on the console, leaves `ioFlags` unchanged and returns false.
bool TextAlignmentFlagsFromText(const String& text, int32_t& ioFlags);

// ---- Sound-system messages --------------------------------------------------
// Keys naming the sound system's messages, in declaration order. The sound system finds its
// messages by key (sound/queues/SoundMessages.cpp keeps its own table, in queue order), so the
// index here numbers nothing.
inline constexpr Symbol kSoundMessageKeys[] = {
    "AdjustUserControlVolume", "OverrideMuteUserControlBus", "MuteSystem", "PauseSystem",
    "PlaySoundData", "PlaySoundEventData", "PlayStream", "PlayAmbience", "StopChannel",
    "PauseChannel", "SetChannelLooped", "ChangeChannelEffectEnabled", "ChangeChannelParameter",
    "ChangeChannelEventParameter", "ChangeBusParameter", "ChangeChannel3dPostion",
    "ChangeChannelBus", "ChangeChannelSnapshot", "UpdateListener", "ChangeReverb",
    "QueueSoundEventDataForPreload", "QueueSoundDataForPreload", "WaitForPreloads",
    "UnloadSoundData", "LoadEventBank", "UnloadEventBank", "LoadDialogSoundBank",
    "UnloadDialogSoundBank", "QueryAsyncSoundDataLength", "PreloadEventFolders", "Heartbeat",
    "ChannelTimelinePosition", "SoundLength", "SoundEventLength", "SoundEventGuidFromDisplayName",
    "ShutdownTemporarily", "RestartFromTemporaryShutdown", "InitComplete", "CreateBus",
    "ChannelStopped", "ChannelPlayed", "AsyncSoundDataLengthResult", "Synchronize"};

// ---- Animation groups -------------------------------------------------------
// Keys of the animation-group property set written by the acting resources.
inline constexpr Symbol kAnimationGroupKeys[] = {
    "AG_ArmLeft", "AG_ArmRight", "AG_BodyLower", "AG_BodyUpper", "AG_BrowLeft", "AG_BrowRight",
    "AG_Brows", "AG_Extra", "AG_EyeLids", "AG_Eyes", "AG_Face", "AG_FingersLeft",
    "AG_FingersRight", "AG_FootLeft", "AG_FootRight", "AG_Hair", "AG_HandLeft", "AG_HandRight",
    "AG_Head", "AG_IndexFLeft", "AG_IndexFRight", "AG_LegLeft", "AG_LegRight", "AG_Mouth",
    "AG_Neck", "AG_Root", "AG_ShoulderLeft", "AG_ShoulderRight", "AG_Skirt", "AG_Tail",
    "AG_ThumbLeft", "AG_ThumbRight"};

// ---- Skeleton nodes ---------------------------------------------------------
// Joints named by the joint-constraint defaults of the inverse-kinematics skeleton.
inline constexpr Symbol kSkeletonNodeKeys[] = {
    "Unknown", "Head", "Neck", "Spine 3", "Spine 2", "Spine 1", "Pelvis",
    "Shoulder L", "Shoulder R", "Arm L", "Arm R", "Elbow L", "Elbow R", "Wrist L",
    "Wrist R", "Leg L", "Leg R", "Knee L", "Knee R", "Ankle L", "Ankle R"};

// ---- Idle slots -------------------------------------------------------------
inline const String kIdleDefaultsBackgroundSlot{"Idle Defaults: Background Slot"};
// Prefix of the numbered slots; ends in one blank.
inline const String kIdleDefaultsIdleSlot{"Idle Defaults: Idle Slot "};
// Slot 1 at index 0 up to slot 10 at index 9.
inline const String kIdleDefaultsIdleSlots[] = {
    "Idle Defaults: Idle Slot 1", "Idle Defaults: Idle Slot 2", "Idle Defaults: Idle Slot 3",
    "Idle Defaults: Idle Slot 4", "Idle Defaults: Idle Slot 5", "Idle Defaults: Idle Slot 6",
    "Idle Defaults: Idle Slot 7", "Idle Defaults: Idle Slot 8", "Idle Defaults: Idle Slot 9",
    "Idle Defaults: Idle Slot 10"};

// ---- Lookups ----------------------------------------------------------------
// The index of `key` in a Symbol table; -1 when the table does not hold it or it is empty.
int32_t FindKeywordIndex(std::span<const Symbol> table, Symbol key);
// The key at `index` of a Symbol table; the empty Symbol for an index outside it.
Symbol KeywordAt(std::span<const Symbol> table, int32_t index);

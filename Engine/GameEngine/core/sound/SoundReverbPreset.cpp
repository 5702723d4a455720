/*
 * Turns a preset number into reverb settings by reading a constant table and converting its
 * millibel levels to decibels. The settings are blended by Lerp and compared by operator==, which
 * both walk one list of pointers to the float members. The preset names are kept apart as String
 * objects in raw storage, whose construction and destruction are registered with the start-up
 * globals. Outside that lifetime GetName falls back to an empty String, while the numeric table is
 * constant and needs no set-up.
 */
#include "core/sound/SoundReverbPreset.h"

#include <new>

#include "core/base/StartupGlobals.h"
#include "core/text/String.h"

namespace {

// clang-format off
constexpr SoundReverbPresetRow kRows[SoundReverbPreset::kPresetCount] = {
    {"Off",              -10000, -10000, 0, 1.0f,   1.0f,  -2602,  0.007f, 200,   0.011f, 5000.0f, 250.0f, 0.0f,   0.0f},
    {"Generic",          -1000,  -100,   0, 1.49f,  0.83f, -2602,  0.007f, 200,   0.011f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Padded Cell",      -1000,  -6000,  0, 0.17f,  0.1f,  -1204,  0.001f, 207,   0.002f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Room",             -1000,  -454,   0, 0.4f,   0.83f, -1646,  0.002f, 53,    0.003f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Bathroom",         -1000,  -1200,  0, 1.49f,  0.54f, -370,   0.007f, 1030,  0.011f, 5000.0f, 250.0f, 100.0f, 60.0f},
    {"Living Room",      -1000,  -6000,  0, 0.5f,   0.1f,  -1376,  0.003f, -1104, 0.004f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Stone Room",       -1000,  -300,   0, 2.31f,  0.64f, -711,   0.012f, 83,    0.017f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Auditorium",       -1000,  -476,   0, 4.32f,  0.59f, -789,   0.02f,  -289,  0.03f,  5000.0f, 250.0f, 100.0f, 100.0f},
    {"Concert Hall",     -1000,  -500,   0, 3.92f,  0.7f,  -1230,  0.02f,  -2,    0.029f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Cave",             -1000,  0,      0, 2.91f,  1.3f,  -602,   0.015f, -302,  0.022f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Arena",            -1000,  -698,   0, 7.24f,  0.33f, -1166,  0.02f,  16,    0.03f,  5000.0f, 250.0f, 100.0f, 100.0f},
    {"Hangar",           -1000,  -1000,  0, 10.05f, 0.23f, -602,   0.02f,  198,   0.03f,  5000.0f, 250.0f, 100.0f, 100.0f},
    {"Carpeted Hallway", -1000,  -4000,  0, 0.3f,   0.1f,  -1831,  0.002f, -1630, 0.03f,  5000.0f, 250.0f, 100.0f, 100.0f},
    {"Hallway",          -1000,  -300,   0, 1.49f,  0.59f, -1219,  0.007f, 441,   0.011f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Stone Corridor",   -1000,  -237,   0, 2.7f,   0.79f, -1214,  0.013f, 395,   0.02f,  5000.0f, 250.0f, 100.0f, 100.0f},
    {"Alley",            -1000,  -270,   0, 1.49f,  0.86f, -1204,  0.007f, -4,    0.011f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Forest",           -1000,  -3300,  0, 1.49f,  0.54f, -2560,  0.162f, -229,  0.088f, 5000.0f, 250.0f, 79.0f,  100.0f},
    {"City",             -1000,  -800,   0, 1.49f,  0.67f, -2273,  0.007f, -1691, 0.011f, 5000.0f, 250.0f, 50.0f,  100.0f},
    {"Mountains",        -1000,  -2500,  0, 1.49f,  0.21f, -2780,  0.3f,   -1434, 0.1f,   5000.0f, 250.0f, 27.0f,  100.0f},
    {"Quarry",           -1000,  -1000,  0, 1.49f,  0.83f, -10000, 0.061f, 500,   0.025f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Plain",            -1000,  -2000,  0, 1.49f,  0.5f,  -2466,  0.179f, -1926, 0.1f,   5000.0f, 250.0f, 21.0f,  100.0f},
    {"Parking Lot",      -1000,  0,      0, 1.65f,  1.5f,  -1363,  0.008f, -1153, 0.012f, 5000.0f, 250.0f, 100.0f, 100.0f},
    {"Sewer Pipe",       -1000,  -1000,  0, 2.81f,  0.14f, 429,    0.014f, 1023,  0.021f, 5000.0f, 250.0f, 80.0f,  60.0f},
    {"Underwater",       -1000,  -4000,  0, 1.49f,  0.1f,  -449,   0.007f, 1700,  0.011f, 5000.0f, 250.0f, 100.0f, 100.0f},
};
// clang-format on

// The names as String constants, built with the start-up globals and destroyed with them
// (last row first).
alignas(String) unsigned char sNameStorage[sizeof(String) * SoundReverbPreset::kPresetCount];
// True only while every String in sNameStorage is alive. Outside that span the storage is raw
// bytes, so GetName tests this flag before it touches a name.
bool sNamesBuilt = false;

// The Strings are created by placement new inside an array of unsigned char, so std::launder is
// needed to reach them through a converted pointer.
String* Names() {
    return std::launder(reinterpret_cast<String*>(sNameStorage));
}

void BuildNames() {
    for (int32_t i = 0; i < SoundReverbPreset::kPresetCount; ++i)
        new (&Names()[i]) String(kRows[i].mpName);
    // Raised last, so the names count as available only once all of them are constructed.
    sNamesBuilt = true;
}

void DestroyNames() {
    // Lowered first, so a GetName call later in the teardown gets the empty String and not a
    // destroyed one.
    sNamesBuilt = false;
    for (int32_t i = SoundReverbPreset::kPresetCount - 1; i >= 0; --i)
        Names()[i].~String();
}

// The float nearest the level in decibels. A multiply by 0.01f lands one step off for some
// levels (-2602 mB would give -26.019999 dB), and the generic room would then differ from the
// defaults it equals, so that a change between the two sends a new reverb for nothing.
float Decibels(int32_t millibels) {
    // Dividing rounds only once, since 100 is exact as a float and 0.01f is not. So -2602 gives
    // the same float as the literal -26.02f, the default of mfReflections.
    return static_cast<float>(millibels) / 100.0f;
}

}  // namespace

const SoundReverbPresetRow* SoundReverbPreset::GetRow(int32_t preset) {
    if (preset < 0 || preset >= kPresetCount)
        return nullptr;
    return &kRows[preset];
}

SoundReverbDefinition SoundReverbPreset::ToDefinition() const {
    // Outside the table (a negative number, or one past the last row, which must never be
    // read) the settings are the generic room's.
    const SoundReverbPresetRow* row = GetRow(mPreset);
    if (row == nullptr)
        row = &kRows[kGeneric];
    SoundReverbDefinition definition;
    // Compares addresses, which works because `row` always points into kRows. The fallback row is
    // the generic one, so preset 24, for example, comes out enabled with a room level of -10 dB.
    definition.mbEnabled = row != &kRows[kOff];
    // Only the five integer columns are levels and get converted; the float columns are copied as
    // they stand. For "Bathroom", reflections of -370 become -3.7 dB and reverb of 1030 becomes
    // 10.3 dB, while the density stays 60.
    definition.mfRoomEffectLevel = Decibels(row->mRoom);
    definition.mfRoomEffectLevelHighFrequency = Decibels(row->mRoomHF);
    definition.mfRoomEffectLevelLowFrequency = Decibels(row->mRoomLF);
    definition.mfDecayTime = row->mDecayTime;
    definition.mfDecayHighFrequencyRatio = row->mDecayHFRatio;
    definition.mfReflections = Decibels(row->mReflections);
    definition.mfReflectionsDelay = row->mReflectionsDelay;
    definition.mfReverb = Decibels(row->mReverb);
    definition.mfReverbDelay = row->mReverbDelay;
    definition.mfHighFrequencyReference = row->mHFReference;
    definition.mfLowFrequencyReference = row->mLFReference;
    definition.mfDiffusion = row->mDiffusion;
    definition.mfDensity = row->mDensity;
    return definition;
}

// For a number outside the table this returns the member defaults, whereas ToDefinition reads the
// generic row. The two agree only as long as the defaults in the header equal that row, so change
// them together.
SoundReverbDefinition SoundReverbDefinition::FromPreset(int32_t preset) {
    if (SoundReverbPreset::GetRow(preset) == nullptr)
        return SoundReverbDefinition();
    return SoundReverbPreset{preset}.ToDefinition();
}

namespace {

// The thirteen floats of a definition, in member order.
constexpr float SoundReverbDefinition::* kReverbFloatMembers[] = {
    &SoundReverbDefinition::mfRoomEffectLevel,        &SoundReverbDefinition::mfRoomEffectLevelHighFrequency,
    &SoundReverbDefinition::mfRoomEffectLevelLowFrequency, &SoundReverbDefinition::mfDecayTime,
    &SoundReverbDefinition::mfDecayHighFrequencyRatio, &SoundReverbDefinition::mfReflections,
    &SoundReverbDefinition::mfReflectionsDelay,       &SoundReverbDefinition::mfReverb,
    &SoundReverbDefinition::mfReverbDelay,            &SoundReverbDefinition::mfHighFrequencyReference,
    &SoundReverbDefinition::mfLowFrequencyReference,  &SoundReverbDefinition::mfDiffusion,
    &SoundReverbDefinition::mfDensity,
};

}  // namespace

SoundReverbDefinition SoundReverbDefinition::Lerp(const SoundReverbDefinition& from, const SoundReverbDefinition& to,
                                                  float t) {
    // The end of a fade is exactly its target.
    if (t >= 1.0f)
        return to;
    t = t < 0.0f ? 0.0f : t;
    SoundReverbDefinition result;
    // A float added to the struct must also be added to kReverbFloatMembers, or it keeps its
    // default here and is ignored by operator==. Fading from "Off" to "Generic", the room level at
    // t = 0.25 is -100 + 90 x 0.25 = -77.5 dB.
    for (float SoundReverbDefinition::* member : kReverbFloatMembers)
        result.*member = from.*member + (to.*member - from.*member) * t;
    // A fade from disabled to enabled is enabled from its first step. A fade the other way becomes
    // disabled only through the early return above, which hands back `to` itself.
    result.mbEnabled = to.mbEnabled || (from.mbEnabled && t < 1.0f);
    return result;
}

// Compares without tolerance, so the smallest rounding difference counts as a change. Going member
// by member also leaves out the padding after mbEnabled, whose bytes are not part of the value.
bool SoundReverbDefinition::operator==(const SoundReverbDefinition& other) const {
    if (mbEnabled != other.mbEnabled)
        return false;
    for (float SoundReverbDefinition::* member : kReverbFloatMembers) {
        if (this->*member < other.*member || this->*member > other.*member)
            return false;
    }
    return true;
}

const String& SoundReverbPreset::GetName(int32_t preset) {
    static const String kEmpty;
    // The result is a reference, so a fallback needs an object that outlives the call, hence the
    // static kEmpty. A reference to a real name is valid only until DestroyNames runs.
    if (!sNamesBuilt || GetRow(preset) == nullptr)
        return kEmpty;
    return Names()[preset];
}

// The two functions belong together, because the byte storage has no construction or destruction
// of its own. Without this registration nothing would raise sNamesBuilt, and GetName would return
// the empty String for every preset.
void SoundReverbPreset::RegisterStartupGlobals() {
    StartupGlobals::Register(StartupGlobals::eOrder_Core + 50, "SoundReverbPreset names", &BuildNames, &DestroyNames);
}

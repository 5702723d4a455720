#pragma once
// The preferences: the user's settings and the project's in one property set
// ("kvcache:prefs.prop", GameEngine::GetPreferences). At start-up the user and temporary
// locations are made, the user's "prefs.prop" is read into the set, the own keys of the
// project's "project.prop" overwrite them, and the emptied project set (with the
// "project_*.prop" sets as its parents, in ascending Symbol order) becomes the preferences'
// parent. Key callbacks keep the engine-wide values below in step with the preferences; all of
// them fire once at the end of the set-up. Main thread only.
#include <cstdint>

#include "containers/Set.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector2.h"

class MetaClassDescription;
class PropertySet;
class ResourceConcreteLocation;
template <class T>
class Handle;
template <class T>
class Ptr;

// The engine-wide values that the preference callbacks keep; the sound, animation, chore,
// dialog and window code read them.
struct EnginePreferenceValues {
    float mVolumeMaster = 1.0f;
    float mVolumeVoice = 1.0f;
    float mVolumeSound = 1.0f;
    float mVolumeMusic = 1.0f;
    float mVolumeAmbient = 1.0f;
    bool mbMuteVoices = false;
    float mAudioMixMaster = 1.0f;
    float mAudioMixVoice = 1.0f;
    float mAudioMixSound = 1.0f;
    float mAudioMixMusic = 1.0f;
    float mAudioMixAmbient = 1.0f;
    bool mbMirrorNonSkeletalAnimations = false;
    bool mbUseSimplifiedLocationInfoBlending = false;
    String mGameLanguageDatabase;
    String mGameLanguage;
    int32_t mDialogSystemVersion = 1;  // 2 once "Enable Dialog System 2.0" was true
    bool mbChoreAgentGroupFilterIncludesNonskeleton = false;
    // On unless a game turns it off: every game written for this engine reads its agents' keys
    // through the agent metatable (crab.Legs).
    bool mbUseAgentMetatables = true;
    bool mbWindowed = false;
    Vector2 mWindowSize;
    Vector2 mFullscreenSize;
};
EnginePreferenceValues& GetEnginePreferenceValues();

namespace GameEngine {

// "Project Name" of the preferences (parents searched), else of "project_general.prop", into
// *pOut; false (*pOut untouched) without a platform object or when neither has it.
bool ReadProjectName(String* pOut);
// The project's name, read once it is found and kept (256 bytes) for the process; empty while
// neither set has it.
const char* GetProjectName();
// Tests only: forgets the kept name.
void ForgetProjectName();
// Asks the platform for "<User>/" over the user's folder and registers it as the user
// location. True.
bool CreateUserLocation();
// The same for "<Temp>/"; asks for "<DiskCache>/" and lets the answer go. True.
bool CreateTempLocations();
// Reads the user's "prefs.prop" into the preferences, or creates it empty when missing. A file
// that cannot be read is renamed "prefs.prop.damaged" (an older one of that name is replaced)
// and an empty one takes its place. False when there is no "<User>/" location.
bool LoadUserPrefs();
// Loads "project.prop" (made empty in "<Project>/Properties/" when missing), gives it the
// "project_*.prop" sets as parents (those of "<Project>", or of the whole game's data when
// there is no project folder), moves its own keys into the preferences and makes it their
// parent.
void LoadProjectProps();
// The merge of LoadProjectProps on sets at hand: `openSet` gives the loaded set of a name
// (an empty handle when it does not load); `partNames` are the "project_*.prop" names.
void MergeProjectProps(PropertySet& preferences, const Handle<PropertySet>& project, const Set<Symbol>& partNames,
                       Handle<PropertySet> (*openSet)(const Symbol& name));
// Registers the preference callbacks, writes the start-up keys and fires every callback once.
void SetUpGamePreferences();
// The screen-derived window defaults and usage keys of SetUpGamePreferences, on their own.
void WriteStartupPreferenceKeys(PropertySet& preferences, PropertySet* gameWindow, PropertySet* general);

float GetTimedTextMinSeconds();
float GetTimedTextSecondsPerLetter();
bool GetChoreAgentGroupFilterIncludesNonskeleton();
// The game's name (at most 511 characters are kept).
void SetGameName(const char* name);
const char* GetGameName();

// ".prop" files: reads the resource `name` of `location` into `set` (its keys added); false
// when it cannot be opened or read. Writes `set` as the new content of `name`; false when it
// cannot be created or written.
bool ReadPropertySetFile(ResourceConcreteLocation& location, const Symbol& name, PropertySet* set);
bool WritePropertySetFile(ResourceConcreteLocation& location, const String& name, PropertySet& set);

// The preference callbacks: key callbacks of the preferences set, bound to the engine-wide
// values (GetEnginePreferenceValues), so that the set-up fires exactly these. A handler gets
// the key's value and its type; a value of another type than it expects counts as absent.
using PreferenceHandler = void (*)(const void* value, MetaClassDescription* type);
void AddPreferenceCallback(PropertySet& preferences, const Symbol& key, PreferenceHandler handler);
// Runs every preference callback once with the current values.
void FireAllPreferenceCallbacks(PropertySet& preferences);
// Takes every preference callback off the set.
void RemovePreferenceCallbacks(PropertySet& preferences);

}  // namespace GameEngine

#pragma once
// Which languages the game offers and which one is played. A process-wide registry of
// Localization::Language records is filled at start-up from "project_localization.prop"
// ("Loc: Languages", "Loc: Version"); the current language is the preference "Game Language"
// (lower case); projects of localization version 2 or lower fall back on a built-in table of
// 17 legacy language indices. From these the language selection (LocalizeInfo) is built with
// which the localized lines pick their text.
//
// A language is installed when a resource patch set of its name exists. Main thread only; the
// registry has no lock.
#include <cstdint>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "voice/Language.h"
#include "voice/LanguageRes.h"

#include "core/base/Ptr.h"

class PropertySet;
class LocalizationRegistry;
class ResourceConcreteLocation;

namespace Localization {

// Fills the registry from "project_localization.prop" (nothing when it does not load).
void Initialize();
// The same from a property set at hand (its parents searched).
void InitializeFrom(const PropertySet& projectSettings);
// Empties the registry and the legacy tables and sets the version back to 0.
void Reset();
int32_t GetVersion();
void SetVersion(int32_t version);

// Makes language `language` current (see the .cpp for the rules); the key callback of
// "Game Language" comes here as well.
void SetGameLanguage(const String& language);
// The key callback of "Game Language": the new value is checked as SetGameLanguage checks a
// name, and replaced by the language actually chosen when it differs.
void OnGameLanguageKeyChanged(const String& language);
// The "Game Language" preference (parents searched); empty when absent.
String GetGameLanguage();
// "english".
String GetDefaultLanguageName();

bool GetLanguageIndex(const Symbol& name, uint32_t& index);
bool GetLegacyLanguageIndex(const Symbol& name, int32_t& index);
bool IsBuiltInLanguageName(const Symbol& name);
bool GetLanguageNameFromIndex(uint32_t index, Symbol& name);
// The registry record of `name`; null when absent.
Language* FindLanguage(const Symbol& name);
void GetInstalledLanguages(Set<Symbol>& names);
void GetAllLanguages(Set<Symbol>& names);
bool IsGameLanguageRightToLeft();
// The selection of the current language, with the flags `registry` gives the enabled patch
// sets (null: the master registry when the graph dialog system runs).
void GetLanguageSelection(LocalizeInfo& selection, const LocalizationRegistry* registry);
// Enters language `name` into `languages` (not the registry).
void AddLanguageToMap(Map<Symbol, Language>& languages, const String& name, const String& displayText);
// For project tools: writes "project_language.prop" with the default language keys into
// `location`, adding only what a stored file lacks.
void WriteDefaultLanguageSettings(Ptr<ResourceConcreteLocation>& location);

// Answers the shell's language-code questions and follows "Game Language" in `preferences`
// (every change of the key goes through SetGameLanguage).
void AttachToPreferences(PropertySet& preferences);
// The start-up step "Localization::Initialize": the registry (graph dialog system only) and
// AttachToPreferences.
void RegisterEngineSteps();
// Whether the graph dialog system runs, as the dialog area answers it; the start-up step asks
// it when installed (null: the preferences' copy of the answer).
using DialogSystemQuery = bool (*)();
void SetDialogSystemQuery(DialogSystemQuery query);

}  // namespace Localization

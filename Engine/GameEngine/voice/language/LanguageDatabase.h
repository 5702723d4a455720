#pragma once
// The classic dialog system's language databases: one "langdb" resource per language maps
// line numbers to LanguageResource records. One database is current, named by the preference
// "Game Language Database"; switching it switches the game language too. While current its
// record stays in memory (non-purgable), so records may be pointed into.
//
// Stored layout ("langdb"), in member order: mLanguageResources (Map<int, LanguageResource>),
// mName (String).
//
// The language name a database gives the game stays engine state: the process's locale is
// never changed (other threads run, and "french" is no locale name here).
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "voice/LanguageRes.h"

class LanguageDatabase {
public:
    // The current database's handle (empty before the first is set).
    static Handle<LanguageDatabase> GetCurrent();
    // Gives the current database its purgable mark back and forgets it (engine shutdown).
    static void ReleaseCurrent();
    // The language name of the last database made current ("english" before any, and for a
    // database whose name is none of the seven other classic languages).
    static const char* GetCurrentLocaleName();
    // The shutdown step "LanguageDatabase::SetPurgeable" and, at "Localization::Initialize",
    // the preference hook of "Game Language Database".
    static void RegisterEngineSteps();

    // The record of `id` inside the database; null when absent.
    LanguageResource* GetResource(int32_t id);
    // The first record, in number order, named `name` ("<id>.langres").
    LanguageResource* FindResourceByName(const Symbol& name);
    // The first record whose explicit animation or voice is named `file`, or, failing that,
    // whose number is the file name's leading digits (when not 0).
    LanguageResource* FindResourceByFile(const String& file);
    // For project tools: the bytes of the records' texts without dialog markup, over the
    // records of speaker `prefix` (ignoring case; every record when null) that are not silent
    // and, with `voicedOnly`, are voiced.
    uint32_t CountTextBytes(const String* prefix, bool voicedOnly) const;
    // For project tools: whether a "*.langdb" resource has the file name of
    // Localization::GetGameLanguageDatabaseName (ignoring case).
    static bool IsCurrentDatabasePresent();

    Map<int, LanguageResource> mLanguageResources;
    String mName;
};

namespace Localization {

// Makes database `name` current: nothing when it already is; a database that does not load
// stays current and empty, changing nothing else; one that loads is kept in memory and its
// base name becomes the game language.
void SetLanguageDatabase(const String& name);
// "Game Language Database" (parents searched), "english.langdb" written into the user
// preferences first when no set has the key; empty without preferences.
String GetGameLanguageDatabaseName();

}  // namespace Localization

KV_META_CLASS_NAME(LanguageDatabase)
KV_META_DECLARE_TYPE(LanguageDatabase)

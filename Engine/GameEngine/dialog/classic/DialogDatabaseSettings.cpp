/*
 * Keeps the settings and state behind the dialog authoring tools. One group reads or writes
 * property sets: the local-database preference, the saved SQL settings and the conflict choice.
 * The other is a set of static connection methods that work on one process-wide state object of
 * ids, names, name tables and work buffers. OpenConnection and CloseConnection manage the buffers
 * and do nothing under dialog system version 2.
 */
#include "dialog/classic/DialogDatabaseSettings.h"

#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/PrefsSave.h"
#include "core/text/KeySymbols.h"
#include "dialog/classic/DialogToolSettings.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"

namespace {

const char* const kSqlLocalOnlyKey = "SQL Use Only Local Database";

// The state that all the static connection methods share. Ids start at 0, which
// DialogDatabaseConnection::IsLoggedIn treats as not logged in, since both must be above 0.
struct DialogDatabaseState {
    int32_t mID1 = 0;
    int32_t mID2 = 0;
    String mName1;
    String mName2;
    Map<String, int> mNames1;
    Map<String, int> mNames2;
    std::vector<char> mWork1;
    std::vector<char> mWork2;
};

DialogDatabaseState& DatabaseState() {
    // Created on the first call and kept for the rest of the process, so the references handed out
    // by the getters stay valid.
    static DialogDatabaseState sState;
    return sState;
}

// Walks the map and counts the index down, so the cost grows with the index. In a table of "a",
// "b" and "c", index 1 gives "b"; index 3 runs off the end and gives an empty string.
String DialogNameAt(const Map<String, int>& table, int index) {
    if (index < 0)
        return String();
    for (const auto& [name, id] : table)
        if (index-- == 0)
            return name;
    return String();
}

}  // namespace

bool UseOnlyLocalDatabase() {
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    if (prefs == nullptr || prefs->GetHandleObjectInfo() == nullptr)
        return false;
    PropertySet* set = prefs->GetObject();
    const bool* value = set != nullptr ? set->GetKeyValue<bool>(Symbol(kSqlLocalOnlyKey), true) : nullptr;
    // A missing key means false here, so only a stored true selects local data.
    return value != nullptr && *value;
}

void WriteSqlSettings(Ptr<ResourceConcreteLocation>& location) {
    PropertySet settings;
    settings.SetKeyValue<bool>(Symbol(kSqlLocalOnlyKey), true);
    SavePropertySetToLocation(location, String("tool_sql.prop"), &settings);
}

// Finding the resource is what makes the result true; the stored choice affects only the reset
// below.
bool CheckResourceConflict(const String& name) {
    if (!ResourceFinder::LocateConcrete(Symbol(name)))
        return false;
    PropertySet& state = GetDialogConflictSettingsSet();
    const bool* applyToAll = state.GetKeyValue<bool>(kSymApplyConflictToAll, true);
    // A missing key counts as false. Once "apply to all" is true, the action already stored is
    // kept for later conflicts.
    if (applyToAll == nullptr || !*applyToAll) {
        state.SetKeyValue<bool>(kSymApplyConflictToAll, false);
        state.SetKeyValue<int32_t>(kSymConflictAction, -1);
    }
    return true;
}

PropertySet& GetToolStateProps() { return GetDialogConflictSettingsSet(); }

void DestroyToolStateProps() { DestroyDialogConflictSettings(); }

void DialogDatabaseConnection::OpenConnection() {
    if (IsDialogSystemVersion2())
        return;
    DialogDatabaseState& state = DatabaseState();
    // Ids and names start over, but the two name tables keep their entries.
    state.mID1 = state.mID2 = 0;
    state.mName1 = String();
    state.mName2 = String();
    state.mWork1.resize(4096);
    state.mWork2.resize(8192);
}

void DialogDatabaseConnection::CloseConnection() {
    if (IsDialogSystemVersion2())
        return;
    DialogDatabaseState& state = DatabaseState();
    // Swapping with an empty vector releases the memory, which clear() would not promise. Ids and
    // names survive the close.
    std::vector<char>().swap(state.mWork1);
    std::vector<char>().swap(state.mWork2);
}

void DialogDatabaseConnection::SetName1(const String& name) { DatabaseState().mName1 = name; }
void DialogDatabaseConnection::SetName2(const String& name) { DatabaseState().mName2 = name; }
const String& DialogDatabaseConnection::GetName1() { return DatabaseState().mName1; }
const String& DialogDatabaseConnection::GetName2() { return DatabaseState().mName2; }
int32_t DialogDatabaseConnection::GetID1() { return DatabaseState().mID1; }
int32_t DialogDatabaseConnection::GetID2() { return DatabaseState().mID2; }
String DialogDatabaseConnection::GetNameAt1(int index) { return DialogNameAt(DatabaseState().mNames1, index); }
String DialogDatabaseConnection::GetNameAt2(int index) { return DialogNameAt(DatabaseState().mNames2, index); }
int DialogDatabaseConnection::GetNameCount1() { return static_cast<int>(DatabaseState().mNames1.size()); }

void DialogDatabaseConnection::SetIDs(int32_t id1, int32_t id2) {
    DatabaseState().mID1 = id1;
    DatabaseState().mID2 = id2;
}

Map<String, int>& DialogDatabaseConnection::GetNameTable1() { return DatabaseState().mNames1; }
Map<String, int>& DialogDatabaseConnection::GetNameTable2() { return DatabaseState().mNames2; }

// Builds the result apart from `out` and assigns it at the end, so both arguments may be the same
// string. The text it's becomes it''s.
void QuoteSqlText(const String& text, String& out) {
    std::string quoted;
    for (size_t i = 0; i < text.size(); ++i) {
        // Tested before each source character, so a quote and its double are never split: with
        // 4093 characters written, a quote still adds two and the result has 4095.
        if (static_cast<int>(quoted.size()) >= DialogDatabaseConnection::kQuotedLimit)
            break;
        const char c = text.c_str()[i];
        quoted.push_back(c);
        if (c == '\'')
            quoted.push_back('\'');
    }
    out = String(quoted.c_str());
}

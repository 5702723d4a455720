#pragma once
// Settings of the dialog authoring database: the preference that makes dialog and language
// data rely on local data only, the writer of "tool_sql.prop", the resource conflict check of
// the dialog text tools, and the connection to the authoring database, which this engine never
// makes: its answers are those of a connection that is not there.
#include <cstdint>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"

class PropertySet;
class ResourceConcreteLocation;

// "SQL Use Only Local Database" of the preferences (parents searched); false without
// preferences or key.
bool UseOnlyLocalDatabase();
// Saves "tool_sql.prop" with "SQL Use Only Local Database" true into `location`.
void WriteSqlSettings(Ptr<ResourceConcreteLocation>& location);
// Whether a location holds `name`; when it does and "apply conflict to all" is not true, the
// tool state gets "apply conflict to all" false and "conflict action" -1.
bool CheckResourceConflict(const String& name);
// The process-wide tool-state set: the dialog conflict settings (DialogToolSettings.h).
PropertySet& GetToolStateProps();
// Forgets the tool-state set (DestroyDialogConflictSettings).
void DestroyToolStateProps();

class DialogDatabaseConnection {
public:
    // Buffers and ids reset (nothing under the graph dialog system).
    static void OpenConnection();
    // Buffers freed (nothing under the graph dialog system).
    static void CloseConnection();
    static bool IsConnected() { return false; }
    static bool HasConnection() { return false; }
    static void* GetConnection() { return nullptr; }
    static void SetName1(const String& name);
    static void SetName2(const String& name);
    static const String& GetName1();
    static const String& GetName2();
    static int32_t GetID1();
    static int32_t GetID2();
    static bool IsLoggedIn() { return GetID1() > 0 && GetID2() > 0; }
    // The n-th name (in name order) of the first or second table; empty out of range.
    static String GetNameAt1(int index);
    static String GetNameAt2(int index);
    static int GetNameCount1();
    // For tests and tools that fill the tables by hand.
    static void SetIDs(int32_t id1, int32_t id2);
    static Map<String, int>& GetNameTable1();
    static Map<String, int>& GetNameTable2();

    // The largest number of characters QuoteSqlText writes before it stops.
    static constexpr int kQuotedLimit = 4094;
};

// `text` with every single quote doubled, stopping before the next character once
// kQuotedLimit characters are written (a doubled quote counts two).
void QuoteSqlText(const String& text, String& out);

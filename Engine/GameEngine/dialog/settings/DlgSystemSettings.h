#pragma once
// The switch between the two dialog systems, the dialog preferences and the type codes by
// which scripts name node and child classes.
//
// The dialog-system version is read once, on the first question, from the key "Dialog System
// Version" of "dialog_system_info.prop" (anywhere in the resource locations): the int 2 selects
// the graph system; no file, no key, another number or a value of another type leave the
// classic system (1). "Enable Dialog System 2.0" (or the script function DlgEnable20System)
// raises it to 2 for the rest of the process; nothing lowers it.
//
// Node type codes: the class ids of the node classes (1-19), "all" 22 (every class),
// "choices child" 23, "conditional child" 24, any other name 21. Child type codes: the class
// ids of the child classes (100-107, the folder child's 105 has no name here), any other name
// 108. Names compare as Symbols, so the case of A-Z does not matter.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"

class PropertySet;
class ResourceConcreteLocation;

// Node type codes that are not class ids.
constexpr int32_t kDlgNodeTypeNone = 21;
constexpr int32_t kDlgNodeTypeAll = 22;
constexpr int32_t kDlgNodeTypeChoicesChild = 23;
constexpr int32_t kDlgNodeTypeConditionalChild = 24;
// The child type code of a name that names no child class.
constexpr int32_t kDlgChildTypeNone = 108;

// True when the graph dialog system runs. The first call reads the version file; later calls
// answer from the cached version.
bool IsDialogSystemVersion2();
// Forgets the cached version: the next question reads the file again.
void ResetDialogSystemVersion();
// With true, the graph system runs from now on; false never switches it off.
void SetDialogSystem20Enabled(bool enable);
// The cached version: -1 before the first question, 1 classic, else the file's number or 2.
int32_t GetDialogSystemVersion();

// The version a loaded "dialog_system_info.prop" names: its int "Dialog System Version"
// (parents searched), else 1.
int32_t DlgSystemVersionFromSettings(const PropertySet& settings);
// Where the version file comes from: a reader answers the loaded set, or null when there is
// none. Tests install their own; null restores the reader that searches the resource
// locations.
using DlgSystemInfoReader = const PropertySet* (*)();
void SetDialogSystemInfoReader(DlgSystemInfoReader reader);

// "Dialog Debugging Mode": kept for the tools; the running game does not read it.
void SetDialogDebuggingMode(bool enabled);
bool GetDialogDebuggingMode();

// The initial mbBlocking of every script node built from now on (false until a script sets it).
void SetScriptNodeBlockingDefault(bool blocking);
bool GetScriptNodeBlockingDefault();

// Registers the change callbacks of "Dialog Debugging Mode", "Choice Presentation Properties"
// and "Enable Dialog System 2.0" on the preferences.
void DlgAttachSettingsToPreferences(PropertySet& preferences);
// Writes "project_dlg.prop" with the four dialog keys at their defaults into `location`.
void WriteDefaultDialogProjectSettings(Ptr<ResourceConcreteLocation>& location);

int32_t DlgNodeTypeFromName(const Symbol& name);
// The name of a node type code; the empty Symbol for codes without one (20 and 21 included).
Symbol DlgNodeTypeName(int32_t type);
int32_t DlgChildTypeFromName(const Symbol& name);
// The name of a child type code; the empty Symbol outside the table.
Symbol DlgChildTypeName(int32_t type);
// The texts of those names; null where the name is the empty Symbol.
const char* DlgNodeTypeText(int32_t type);
const char* DlgChildTypeText(int32_t type);

#pragma once
// The reference-count hooks of the counted dialog runtime classes, declared at namespace scope.
// Ptr finds a type's hook by overload resolution and falls back to an empty one; a hook that
// were only a hidden friend would be invisible wherever its class is merely declared, so a Ptr
// used there would silently count nothing while the same Ptr elsewhere counts (references
// never released, or released twice). Every header that declares one of these classes without
// defining it includes this file; the hooks are defined beside their classes.
class DlgChildInstance;
class DlgChoiceInstance;
class DlgContext;
class DlgContextVisitor;
class DlgExecutionState;
class DlgInstance;
class DlgNodeInstance;
class DlgNodeInstanceChoices;
class DlgRequestQueueRef;

void PtrModifyRefCount(DlgChildInstance* instance, int delta);
void PtrModifyRefCount(DlgChoiceInstance* instance, int delta);
void PtrModifyRefCount(DlgContext* context, int delta);
void PtrModifyRefCount(DlgContextVisitor* visitor, int delta);
void PtrModifyRefCount(DlgExecutionState* state, int delta);
void PtrModifyRefCount(DlgInstance* instance, int delta);
void PtrModifyRefCount(DlgNodeInstance* instance, int delta);
void PtrModifyRefCount(DlgNodeInstanceChoices* instance, int delta);
void PtrModifyRefCount(DlgRequestQueueRef* ref, int delta);

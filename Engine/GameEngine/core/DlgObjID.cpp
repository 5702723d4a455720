/*
 * Makes an ID from text, or sets it to Symbol::EmptySymbol.
 */
#include "core/DlgObjID.h"

#include "core/String.h"

DlgObjID::DlgObjID(const String& text) : mID(text) {}

void DlgObjID::AssignNew() { mID = Symbol::EmptySymbol; }

/*
 * Makes dialog identifiers from text, or resets one to the empty Symbol.
 */
#include "core/text/DlgObjID.h"

#include "core/text/String.h"

DlgObjID::DlgObjID(const String& text) : mID(text) {}

void DlgObjID::AssignNew() { mID = Symbol::EmptySymbol; }

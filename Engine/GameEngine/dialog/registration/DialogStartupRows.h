#pragma once
// The dialog area's rows of the start-up type registration (meta/StartupTypeRegistration.h):
// the voice types it builds on (languages, language resources, phoneme keys) and its own
// identifiers, nodes, children, conditions and language databases; and the rows of the dialog
// resources in the handle-mixer and keyed-value registrations (Dlg,
// PreloadPackage::RuntimeDataDialog, Handle<Dlg>). The program runs it once, before the engine starts.
void Dialog_ProvideStartupRows();

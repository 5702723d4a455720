#pragma once
// The container rows of the dialogs' start-up registration (DialogStartupRows.cpp) build
// its heaviest descriptions: they are instantiated in a unit of their own:
//
//   DialogStartupContainerInstances.cpp      the DCArray, List and Map rows;
//
// A row not named here is instantiated where its table stands, as any template is.
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "dialog/attachments/DlgObjectProps.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/dlg/LanguageLookupMap.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/UID.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResProxy.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "dialog/registration/DialogStartupRows.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "resource/handles/Handle.h"
#include "voice/CompressedPhonemeKeys.h"
#include "voice/Language.h"
#include "voice/LanguageRes.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceData.h"
#include "meta/registration/StartupTypeRegistration.h"

extern template void Meta_RequestType<DCArray<Handle<AudioData>>>();
extern template void Meta_RequestType<DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>>();
extern template void Meta_RequestType<List<Handle<AudioData>>>();
extern template void Meta_RequestType<Map<int, LanguageResource>>();
extern template void Meta_RequestType<Map<Symbol, DCArray<LanguageResLocal>>>();
extern template void Meta_RequestType<Map<Symbol, Localization::Language>>();

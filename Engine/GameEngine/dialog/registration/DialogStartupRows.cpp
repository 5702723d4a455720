/*
 * Supplies the dialog area's part of the start-up type registration. The tables pair a type name
 * with a function that requests the type's description, and Dialog_ProvideStartupRows hands them
 * over along with entries for handle mixers and keyed values. Rows hold function pointers, so
 * filling the tables describes nothing yet; the work happens when a row's function is called. The
 * heaviest container functions are only declared here, through the extern templates of
 * DialogStartupInstances.h, and are compiled in their own unit.
 */
#include "dialog/registration/DialogStartupRows.h"

#include "animation/tracks/CompressedKeys.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "dialog/attachments/DlgObjectProps.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/dlg/LanguageLookupMap.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/UID.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResProxy.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "dialog/runtime/organizers/DlgNodeInstanceParallel.h"
#include "dialog/runtime/organizers/DlgNodeInstanceSequence.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "resource/handles/Handle.h"
#include "voice/CompressedPhonemeKeys.h"
#include "voice/Language.h"
#include "voice/LanguageRes.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceData.h"
#include "dialog/registration/DialogStartupInstances.h"

namespace {

// The execution counts' map, and the type older saved dialog states name it by, so that those
// states still load (dialog/runtime/DlgContext.h moves their counts over).
void RegisterExecutionCountMaps() {
    // One row stands for both requests, although its name spells only the current map. The
    // returned descriptions are dropped, as the calls are made for their effect of getting the
    // types described. Without the second call this row would leave the older type undescribed.
    GetTypeDescription<DlgExecutionCountMap>();
    GetTypeDescription<DlgExecutionCountMapOld>();
}

// Name and function are written separately and nothing here compares them: a row pairing
// "DlgNodeExit" with the request for DlgNodeIdle would still compile. When adding or renaming a
// row, change both halves together. A nested type is listed by its qualified name, as in
// "DlgNodeStats::Cohort", and has a row separate from that of its enclosing type.
const MetaStartupRow kDialogGameTypeRows[] = {
    // voice
    {"LanguageRes", &Meta_RequestType<LanguageRes>},
    {"Localization::Language", &Meta_RequestType<Localization::Language>},
    {"PhonemeKey", &Meta_RequestType<PhonemeKey>},
    {"CompressedPhonemeKeys", &Meta_RequestType<CompressedPhonemeKeys>},
    // dialogs
    {"DialogItem::EnumPlaybackMode", &Meta_RequestType<DialogItem::EnumPlaybackMode>},
    {"DlgChoice", &Meta_RequestType<DlgChoice>},
    {"DlgChoicesChildPre", &Meta_RequestType<DlgChoicesChildPre>},
    {"DlgChoicesChildPost", &Meta_RequestType<DlgChoicesChildPost>},
    {"DlgConditionalCase", &Meta_RequestType<DlgConditionalCase>},
    {"DlgConditionInput", &Meta_RequestType<DlgConditionInput>},
    {"DlgConditionRule", &Meta_RequestType<DlgConditionRule>},
    {"DlgConditionTime", &Meta_RequestType<DlgConditionTime>},
    {"DlgFolderChild", &Meta_RequestType<DlgFolderChild>},
    {"DlgNodeInstanceSequence::ElemInstanceData", &Meta_RequestType<DlgNodeInstanceSequence::ElemInstanceData>},
    {"DlgNodeInstanceParallel::ElemInstanceData", &Meta_RequestType<DlgNodeInstanceParallel::ElemInstanceData>},
    {"DlgNodeChoices", &Meta_RequestType<DlgNodeChoices>},
    {"DlgNodeConditional", &Meta_RequestType<DlgNodeConditional>},
    {"DlgNodeChore", &Meta_RequestType<DlgNodeChore>},
    {"DlgNodeExchange", &Meta_RequestType<DlgNodeExchange>},
    {"DlgNodeExit", &Meta_RequestType<DlgNodeExit>},
    {"DlgNodeIdle", &Meta_RequestType<DlgNodeIdle>},
    {"DlgNodeJump", &Meta_RequestType<DlgNodeJump>},
    {"DlgNodeLogic", &Meta_RequestType<DlgNodeLogic>},
    {"DlgNodeNotes", &Meta_RequestType<DlgNodeNotes>},
    {"DlgObjectProps", &Meta_RequestType<DlgObjectProps>},
    {"DlgNodeScript", &Meta_RequestType<DlgNodeScript>},
    {"DlgNodeSequence", &Meta_RequestType<DlgNodeSequence>},
    {"DlgNodeSequence::Element", &Meta_RequestType<DlgNodeSequence::Element>},
    {"DlgNodeParallel", &Meta_RequestType<DlgNodeParallel>},
    {"DlgNodeParallel::PElement", &Meta_RequestType<DlgNodeParallel::PElement>},
    {"DlgNodeStart", &Meta_RequestType<DlgNodeStart>},
    {"DlgNodeText", &Meta_RequestType<DlgNodeText>},
    {"DlgNodeWait", &Meta_RequestType<DlgNodeWait>},
    {"DlgNodeMarker", &Meta_RequestType<DlgNodeMarker>},
    {"DlgNodeStoryBoard", &Meta_RequestType<DlgNodeStoryBoard>},
    {"DlgNodeCancelChoices", &Meta_RequestType<DlgNodeCancelChoices>},
    {"DlgNodeStats", &Meta_RequestType<DlgNodeStats>},
    {"DlgNodeStats::Cohort", &Meta_RequestType<DlgNodeStats::Cohort>},
    {"DlgObjID", &Meta_RequestType<DlgObjID>},
    {"LanguageDB", &Meta_RequestType<LanguageDB>},
    {"LanguageLookupMap", &Meta_RequestType<LanguageLookupMap>},
    {"PreloadPackage::RuntimeDataDialog", &Meta_RequestType<PreloadPackage::RuntimeDataDialog>},
    {"PreloadPackage::RuntimeDataDialog::DialogResourceInfo",
     &Meta_RequestType<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>},
    {"LanguageResProxy", &Meta_RequestType<LanguageResProxy>},
    {"UID::Generator", &Meta_RequestType<UID::Generator>},
    {"UID::Owner", &Meta_RequestType<UID::Owner>},
};

// Rows whose function is declared extern in DialogStartupInstances.h need the matching
// instantiation in DialogStartupContainerInstances.cpp, or the program does not link. The two
// ElemInstanceData arrays are not declared there, so naming them here instantiates them in this
// unit. The execution count row points at RegisterExecutionCountMaps instead of a plain request
// because it has two types to describe.
const MetaStartupRow kDialogContainerRows[] = {
    {"DCArray<Handle<AudioData>>", &Meta_RequestType<DCArray<Handle<AudioData>>>},
    {"DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>",
     &Meta_RequestType<DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>>},
    {"DCArray<DlgNodeInstanceParallel::ElemInstanceData>",
     &Meta_RequestType<DCArray<DlgNodeInstanceParallel::ElemInstanceData>>},
    // The sequence positions saved in the dialog state.
    {"DCArray<DlgNodeInstanceSequence::ElemInstanceData>",
     &Meta_RequestType<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>},
    {"List<Handle<AudioData>>", &Meta_RequestType<List<Handle<AudioData>>>},
    {"Map<DlgObjID,int,DlgObjIDLess>", &RegisterExecutionCountMaps},
    {"Map<int,LanguageResource>", &Meta_RequestType<Map<int, LanguageResource>>},
    {"Map<Symbol,DCArray<LanguageResLocal>>", &Meta_RequestType<Map<Symbol, DCArray<LanguageResLocal>>>},
    {"Map<Symbol,Localization::Language>", &Meta_RequestType<Map<Symbol, Localization::Language>>},
};

// The start-up order spells the lines' map with an unsigned long key; the language
// database's member, whose type the row is there to register, is keyed by unsigned int.
const MetaStartupRow kDialogOwnedMapRows[] = {
    {"Map<unsigned long,LanguageRes>", &Meta_RequestType<Map<uint32_t, LanguageRes>>},
};

// The compressed track of dialog handles, described here where Handle<Dlg> is known: naming
// its getter installs it, and the keyed-value row of Handle<Dlg> builds it in its place.
[[maybe_unused]] MetaClassDescription* (*const kDialogHandleTrack)() = &GetTypeDescription<CompressedKeys<Handle<Dlg>>>;

}  // namespace

// Has to run before the registration reads its rows, since it only hands over tables and function
// pointers and describes no type itself. The tables have static storage, so they stay valid after
// the call returns.
void Dialog_ProvideStartupRows() {
    // The first argument picks the start-up table the rows belong to, so a container row placed in
    // kDialogGameTypeRows would be provided among the game types.
    Meta_ProvideStartupRows(MetaStartupTable::eGameTypes, kDialogGameTypeRows);
    Meta_ProvideStartupRows(MetaStartupTable::eContainers, kDialogContainerRows);
    // Provided under eContainers as well, from its own array. The row's name says unsigned long
    // but its function uses uint32_t: unsigned long is 64 bits wide on some platforms, and a map
    // keyed by it would be a different type from the language database's member.
    Meta_ProvideStartupRows(MetaStartupTable::eContainers, kDialogOwnedMapRows);
    // The dialog resources among the handle and keyed-value types of the later set-ups.
    Meta_ProvideHandleMixer("DialogResource", &RegisterHandleMixer<DialogResource>);
    // Mixers go by the name of the resource type itself, here "Dlg", while the keyed-value entry
    // below goes by the handle type, "Handle<Dlg>".
    Meta_ProvideHandleMixer("Dlg", &RegisterHandleMixer<Dlg>);
    // Separate from the type's own row in kDialogGameTypeRows: that one requests the description
    // of the data, this one passes on the mixer function for handles to it.
    Meta_ProvideHandleMixer("PreloadPackage::RuntimeDataDialog", &RegisterHandleMixer<PreloadPackage::RuntimeDataDialog>);
    // Of the three resource types given a mixer here, only Dlg also gets a keyed-value entry. Its
    // track type is the one kDialogHandleTrack names above, so the two belong together.
    Meta_ProvideAnimatedValueType("Handle<Dlg>", &RegisterAnimatedValueType<Handle<Dlg>>);
}

/*
 * Fills a resource location with the dialog system's default property files. Two ways of writing
 * are used: the files listed in kTable are created empty and only where absent, through
 * WriteEmptyModule, while the others go through SavePropertySetToLocation without that check.
 * Callers can also read the table itself, with its length.
 */
#include "dialog/settings/DlgModulePropertyDefaults.h"

#include <iterator>

#include "app/prefs/PrefsSave.h"
#include "dialog/language/LanguageResProxy.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace dlgmoduledefaults {

// The writer and GetDlgPropsModuleTable both take the length from the array, so a new row is
// picked up by both.
const DlgPropsModuleEntry kTable[] = {
    {"module_dlgProps_all.prop"},         {"module_dlgProps_allNodes.prop"},    {"module_dlgProps_allChildren.prop"},
    {"module_dlgProps_CancelChoices.prop"}, {"module_dlgProps_Choices.prop"},   {"module_dlgProps_Chore.prop"},
    {"module_dlgProps_Conditional.prop"}, {"module_dlgProps_Exchange.prop"},    {"module_dlgProps_Exit.prop"},
    {"module_dlgProps_Idle.prop"},        {"module_dlgProps_Jump.prop"},        {"module_dlgProps_Logic.prop"},
    {"module_dlgProps_Notes.prop"},       {"module_dlgProps_Script.prop"},      {"module_dlgProps_Sequence.prop"},
    {"module_dlgProps_Start.prop"},       {"module_dlgProps_stats.prop"},       {"module_dlgProps_Text.prop"},
    {"module_dlgProps_Wait.prop"},        {"module_dlgProps_Marker.prop"},      {"module_dlgProps_Parallel.prop"},
    {"module_dlgProps_StoryBoard.prop"},  {"module_dlgProps_Choice.prop"},      {"module_dlgProps_PreChoice.prop"},
    {"module_dlgProps_PostChoice.prop"},  {"module_dlgProps_Case.prop"},        {"module_dlgProps_Element.prop"},
    {"module_dlgProps_PElement.prop"},    {"module_dlgProps_Folder.prop"},
};

// An empty set as a new file `name`. A file that cannot be written is skipped silently.
void WriteEmptyModule(ResourceConcreteLocation& location, const String& name) {
    const Symbol resource(name);
    location.SetResourceAccess(resource, ResourceConcreteLocation::eAccess_Readable |
                                             ResourceConcreteLocation::eAccess_Writable);
    Ptr<DataStream> stream = location.Create(name, ResourceConcreteLocation::eStreamMode_Write);
    if (!stream)
        return;
    MetaStream meta;
    PropertySet empty;
    if (meta.OpenOnStream(stream, eMetaStream_Write, MetaStreamOpenParams())) {
        Meta_SerializeFull(&meta, &empty, GetTypeDescription<PropertySet>());
        meta.Close();
    }
}

// Writes (or merges) `set` as `name`.
void SaveModule(Ptr<ResourceConcreteLocation>& location, const char* name, PropertySet& set) {
    SavePropertySetToLocation(location, String(name), &set);
}

}  // namespace dlgmoduledefaults

// The table is static: callers get a pointer they must not free, and may pass null when they do
// not need the length.
const DlgPropsModuleEntry* GetDlgPropsModuleTable(int32_t* pCount) {
    if (pCount != nullptr)
        *pCount = int32_t(std::size(dlgmoduledefaults::kTable));
    return dlgmoduledefaults::kTable;
}

void WriteDlgModulePropertyDefaults(Ptr<ResourceConcreteLocation>& location) {
    using namespace dlgmoduledefaults;
    // A null location writes nothing at all.
    if (!location)
        return;
    {
        PropertySet presentation;
        // The empty proxy and the empty handle still matter: each key gets its value type from
        // them.
        presentation.SetKeyValue(Symbol("Choice Display Text"), LanguageResProxy());
        presentation.SetKeyValue(Symbol("Choice Icon"), Handle<K3Texture>());
        SaveModule(location, "module_dlg_choice_presentation.prop", presentation);
    }
    // The check keeps stored settings, as WriteEmptyModule itself does not look for an existing
    // file. If 27 of the 29 files exist, only the two absent ones are written.
    for (const DlgPropsModuleEntry& entry : kTable)
        if (!location->HasResource(Symbol(entry.mFileName)))
            WriteEmptyModule(*location, entry.mFileName);
    {
        PropertySet output;
        output.SetKeyValue(Symbol("Include In Script Output"), true);
        SaveModule(location, "module_dlgProps_ScriptOutput.prop", output);
    }
    {
        PropertySet index;
        // The type is named so that the stored value is int32_t and does not follow the literal's
        // type.
        index.SetKeyValue<int32_t>(Symbol("Output Index"), 10000);
        SaveModule(location, "module_dlgProps_OutputIndex.prop", index);
    }
    {
        PropertySet production;
        production.SetKeyValue(Symbol("Chore Out Of Date"), false);
        production.SetKeyValue(Symbol("Recently Updated"), false);
        SaveModule(location, "module_dlgProps_production_exchangeNodes.prop", production);
    }
    // These two hold no keys, yet they go through SaveModule and not WriteEmptyModule, so they are
    // handed over whether or not the location has them. The set is local to the loop body, so each
    // file starts from its own empty one.
    for (const char* name : {"module_dlgProps_production_allNodes.prop", "module_dlgProps_production_all.prop"}) {
        PropertySet empty;
        SaveModule(location, name, empty);
    }
}

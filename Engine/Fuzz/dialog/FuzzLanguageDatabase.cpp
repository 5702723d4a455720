// The stored forms of the language files of the graph dialog system: language databases
// ("landb", whose lines are localized line records), localization registries ("locreg") and
// language registers ("lanreg"), and the classic dialog system's language databases ("langdb"),
// read from the binary meta stream. The first byte picks the type. A database that reads completely joins the database list; it is looked up by number,
// by name and by file name before it is deleted, so that a read that leaves it half-built
// shows.
#include "FuzzSupport.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResProxy.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "voice/language/LanguageDatabase.h"

namespace {

MetaClassDescription* FuzzLangPickType(uint8_t pick) {
    switch (pick % 4) {
    case 0: return GetTypeDescription<LanguageDB>();
    case 1: return GetTypeDescription<LocalizationRegistry>();
    case 2: return GetTypeDescription<LanguageRegister>();
    default: return GetTypeDescription<LanguageDatabase>();
    }
}

// Every line of the listed databases, asked for the way dialogs and subtitles ask.
void FuzzLangExerciseList() {
    LanguageDB::SetAllowEndlessAliasChain(true);
    for (LanguageDB* db = LanguageDB::GetListHead(); db != nullptr; db = db->GetListNext()) {
        for (const auto& entry : db->mLanguageResources) {
            LanguageResProxy proxy(entry.first);
            (void)LanguageRes::GetTextForID(proxy, true);
            (void)LanguageRes::GetPrefixForID(proxy, false);
            (void)LanguageDB::FindLanguageResByName(entry.second.mResName, nullptr, true);
        }
        (void)LanguageDB::FindLanguageResByNameOrNumber("2101249.wav", nullptr, true);
        break;  // lookups reorder the list; the first database is enough
    }
    LanguageDB::SetAllowEndlessAliasChain(false);
}

// Every record of a classic database, looked up the ways scripts and project tools look.
void FuzzLangExerciseClassic(LanguageDatabase& database) {
    for (auto& [id, record] : database.mLanguageResources) {
        (void)database.GetResource(id);
        (void)database.FindResourceByName(record.GetResourceName());
        record.SetText(record.mText);
    }
    (void)database.FindResourceByFile(String("123.wav"));
    const String prefix("GULL");
    (void)database.CountTextBytes(&prefix, true);
    (void)database.CountTextBytes(nullptr, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    if (size < 1)
        return 0;
    MetaClassDescription* type = FuzzLangPickType(data[0]);
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data + 1, size - 1), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    void* object = type->CreateObject();
    if (object != nullptr) {
        if (Meta_SerializeFull(&stream, object, type) == eMetaOp_Succeed && type == GetTypeDescription<LanguageDatabase>())
            FuzzLangExerciseClassic(*static_cast<LanguageDatabase*>(object));
        FuzzLangExerciseList();
        type->DeleteObject(object);
    }
    stream.Close();
    return 0;
}

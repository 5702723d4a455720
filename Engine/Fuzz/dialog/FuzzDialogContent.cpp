// The stored forms of dialog content and preload data: exchanges with their note and line
// collections, notes with entries, line collections, the idle, script and chore nodes, and a
// dialog's preload data ("preloadpackagertd"), read from the binary meta stream. The first
// byte picks the type.
#include "FuzzSupport.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/notes/DlgLineCollection.h"
#include "dialog/notes/Note.h"
#include "dialog/notes/NoteCollection.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

MetaClassDescription* FuzzContentPickType(uint8_t pick) {
    switch (pick % 8) {
    case 0: return GetTypeDescription<DlgNodeExchange>();
    case 1: return GetTypeDescription<NoteCollection>();
    case 2: return GetTypeDescription<Note>();
    case 3: return GetTypeDescription<DlgLineCollection>();
    case 4: return GetTypeDescription<PreloadPackage::RuntimeDataDialog>();
    case 5: return GetTypeDescription<DlgNodeIdle>();
    case 6: return GetTypeDescription<DlgNodeScript>();
    default: return GetTypeDescription<DlgNodeChore>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        DlgRegisterNodeAndChildClasses();
        return true;
    }();
    (void)sRegistered;
    if (size < 1)
        return 0;
    MetaClassDescription* type = FuzzContentPickType(data[0]);
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data + 1, size - 1), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    void* object = type->CreateObject();
    if (object != nullptr) {
        Meta_SerializeFull(&stream, object, type);
        type->DeleteObject(object);
    }
    stream.Close();
    return 0;
}

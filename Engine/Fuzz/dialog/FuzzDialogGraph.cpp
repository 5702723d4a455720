// The stored forms of dialog graph data: child sets of every kind with their children, nodes
// with child sets, visibility conditions with their rule, object property sets, node criteria,
// issue records and the dialog-system settings with their property-group maps, read from the binary meta stream. The first byte picks the type; bit 0 of
// the second reads the stream as one nested in another, where its annotation section (which
// holds the issue records) is read.
#include "FuzzSupport.h"
#include "dialog/attachments/DlgObjectProps.h"
#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/attachments/DlgVisibilityConditions.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/ids/JiraRecordManager.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

MetaClassDescription* FuzzDialogPickType(uint8_t pick) {
    switch (pick % 11) {
    case 0: return GetTypeDescription<DlgChildSetChoice>();
    case 1: return GetTypeDescription<DlgNodeChoices>();
    case 2: return GetTypeDescription<DlgNodeSequence>();
    case 3: return GetTypeDescription<DlgNodeStats>();
    case 4: return GetTypeDescription<DlgNodeText>();
    case 5: return GetTypeDescription<DlgVisibilityConditions>();
    case 6: return GetTypeDescription<DlgObjectProps>();
    case 7: return GetTypeDescription<DlgNodeCriteria>();
    case 8: return GetTypeDescription<JiraRecordManager>();
    case 10: return GetTypeDescription<DlgSystemSettings>();
    default: return GetTypeDescription<DlgNodeConditional>();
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
    if (size < 2)
        return 0;
    MetaClassDescription* type = FuzzDialogPickType(data[0]);
    const bool nested = (data[1] & 1) != 0;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data + 2, size - 2), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    void* object = type->CreateObject();
    if (object != nullptr) {
        if (!nested || stream.PushContext())
            Meta_SerializeFull(&stream, object, type);
        type->DeleteObject(object);
    }
    stream.Close();
    return 0;
}

// Event-log files from the user folder: the first byte picks an event page (".epage") or an
// event storage (".estore", with its current page); the rest is read as a meta stream and
// the events read are walked.
#include "FuzzSupport.h"
#include "app/events/EventStorage.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

int32_t FuzzCountItems(const EventStoragePage& page) {
    int32_t items = 0;
    for (const EventLoggerEvent* event = page.GetFirstEvent(); event != nullptr; event = event->mpNext)
        for (const EventDataGroup* group = event->mpFirstGroup; group != nullptr; group = group->mpNext)
            for (const EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext)
                items += item->AsSymbol().IsEmpty() ? 0 : 1;
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    if (size < 1)
        return 0;
    MetaStream stream;
    if (!stream.OpenOnStream(FuzzMemoryStream(data + 1, size - 1), eMetaStream_Read, MetaStreamOpenParams{}))
        return 0;
    if (data[0] % 2 == 0) {
        EventStoragePage page;
        if (page.Serialize(stream))
            static_cast<void>(FuzzCountItems(page));
    } else {
        EventStorage storage;
        if (Meta_SerializeFull(&stream, &storage, GetTypeDescription<EventStorage>()) == eMetaOp_Succeed &&
            storage.GetCurrentPage() != nullptr)
            static_cast<void>(FuzzCountItems(*storage.GetCurrentPage()));
        storage.mPages.ClearElements();
    }
    stream.Close();
    return 0;
}

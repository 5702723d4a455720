#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/legacy/DataStreamMetaStorage.h"
#include "resource/handles/HandleObjectCache.h"

void FuzzSetUpOnce() {
    static const bool sReady = [] {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        // Two groups, so that container reads hand pages to a worker and read ahead as they
        // do in the game.
        if (!JobScheduler::Initialize(2) || !BlowfishCipher::InitDefault())
            std::abort();
        CachePageAllocator::CreateGlobal();
        if (!DataStreamContainerCache::Create() || !HandleObjectCache::Create())
            std::abort();
        Meta_RegisterAllTypes();
        if (std::getenv("PLAYHOST_FUZZ_CONSOLE") == nullptr)
            ConsoleBase::Get().SetStandardOutputEnabled(false);
        return true;
    }();
    (void)sReady;
}

Ptr<DataStream> FuzzMemoryStream(const uint8_t* data, size_t size) {
    Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress(Symbol("fuzz.input"), ResourceAddress::eScheme_Memory));
    if (!stream || size == 0)
        return stream;
    DataStreamOp op;
    op.mpBuffer = const_cast<uint8_t*>(data);
    op.mSize = size;
    if (!stream->Write(op) || op.mDone != size)
        std::abort();
    return stream;
}

Ptr<MetaStreamStorage> FuzzMetaStorage(const uint8_t* data, size_t size) {
    return DataStreamMetaStorage::Wrap(FuzzMemoryStream(data, size), Ptr<BlowfishCipher>());
}

namespace {

// The two bytes that pick a type: the low 16 bits of its name's CRC.
uint32_t FuzzTypePick(const MetaClassDescription* type) {
    return static_cast<uint32_t>(type->GetTypeNameSymbol().GetCRC() & 0xFFFFu);
}

}  // namespace

MetaClassDescription* const* FuzzReadableTypes(size_t* pOutCount) {
    static const std::vector<MetaClassDescription*> sTypes = [] {
        std::vector<MetaClassDescription*> types;
        for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr;
             desc = desc->mpNext) {
            const MetaLifecycleTable* life = desc->mpLifecycle;
            if (life != nullptr && life->mpCreate != nullptr && life->mpDelete != nullptr &&
                !desc->HasFlag(kMetaClass_NotSerialized))
                types.push_back(desc);
        }
        std::sort(types.begin(), types.end(), [](const MetaClassDescription* a, const MetaClassDescription* b) {
            const uint64_t crcA = a->GetTypeNameSymbol().GetCRC(), crcB = b->GetTypeNameSymbol().GetCRC();
            return FuzzTypePick(a) != FuzzTypePick(b) ? FuzzTypePick(a) < FuzzTypePick(b) : crcA < crcB;
        });
        // Seeds for a type start with its pick, little-endian: PLAYHOST_FUZZ_LIST_TYPES lists them.
        if (std::getenv("PLAYHOST_FUZZ_LIST_TYPES") != nullptr) {
            for (const MetaClassDescription* type : types)
                std::fprintf(stderr, "%04x %s\n", FuzzTypePick(type), type->GetCleanTypeName().c_str());
        }
        return types;
    }();
    *pOutCount = sTypes.size();
    return sTypes.data();
}

void FuzzReadPickedType(MetaStream& stream, const uint8_t* data, size_t size) {
    size_t count = 0;
    MetaClassDescription* const* types = FuzzReadableTypes(&count);
    if (size < 2 || count == 0)
        return;
    // The first type whose pick is at or after the two bytes, wrapping around: a seed keeps
    // its type when other types are registered.
    const uint32_t pick = uint32_t{data[0]} | uint32_t{data[1]} << 8;
    size_t index = 0;
    while (index < count && FuzzTypePick(types[index]) < pick)
        ++index;
    MetaClassDescription* type = types[index % count];
    if (!stream.OpenOnStorage(FuzzMetaStorage(data + 2, size - 2), eMetaStream_Read, MetaStreamOpenParams()))
        return;
    void* object = type->mpLifecycle->mpCreate();
    if (object == nullptr)
        return;
    Meta_SerializeFull(&stream, object, type);
    stream.Close();
    type->mpLifecycle->mpDelete(object);
}

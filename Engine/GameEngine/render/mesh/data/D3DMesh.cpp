// D3DMesh: its description, its stored layout and the "Mesh Properties" set.
#include "render/mesh/data/D3DMesh.h"

#include <new>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/handles/ResourceOperations.h"
#include "core/text/SymbolTable.h"

namespace {

// An embedded resource takes at least its name, its type CRC and its block size.
constexpr uint64_t kMinResourceBytes = 8 + 8 + 4;

D3DMesh& AsMesh(void* pObj) {
    return *static_cast<D3DMesh*>(pObj);
}

}  // namespace

D3DMesh::~D3DMesh() {
    ReleaseData();
}

// The callbacks run first, while the mesh data still exists for them to look at. They are cleared
// right after, so the destructor does not call them again when the data was released earlier.
void D3DMesh::ReleaseData() {
    mReleaseCallbacks.Call(this, GetTypeDescription<D3DMesh>());
    mReleaseCallbacks.Clear();
    mMeshData.Clear();
    HandleObjectCache* cache = HandleObjectCache::Get();
    // A resource that the cache does not flush, or any resource when there is no cache, only loses
    // this mesh's reference.
    for (HandleBase& handle : mInternalResources)
        if (cache == nullptr || !cache->FlushHandle(handle))
            handle.Clear();
    mInternalResources.Truncate(0);
}

// Puts the mesh name in quotes: a mesh named rock gives "rock" Mesh Properties, quotes included.
// CreateMeshProperties uses the result as the cache name, so meshes of one name share one set.
String D3DMesh::MakeMeshPropertiesName(const String& meshName) {
    return String("\"") + meshName + String("\" Mesh Properties");
}

// Uses the set the cache already holds under the name and builds one only when there is none.
// Without a cache, or without memory for the set, the handle stays as it was.
void D3DMesh::CreateMeshProperties() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    const Symbol name(MakeMeshPropertiesName(mName));
    Handle<PropertySet> handle(cache->FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache)));
    if (handle.GetObject() == nullptr) {
        auto* set = new (std::nothrow) PropertySet();
        if (set == nullptr)
            return;
        set->mPropertyFlags.Set(eTransient);
        // The set is filled before the cache learns of it, so whoever finds it there sees the
        // properties of the mesh.
        mMeshData.AddMeshProperties(set);
        handle = Handle<PropertySet>(cache->AddGeneratedObject(set, GetTypeDescription<PropertySet>(), name, false));
        if (handle.GetObject() != set)
            delete set;  // a set of that name came first
    }
    mhMeshProperties = handle;
}

// Reads one entry: name, type CRC, then a block with the object. The block lets an entry be passed
// over without knowing its content, and each path that opens it also ends it, so the next entry
// starts at the right place. A skipped entry counts as success and the mesh loads without it.
int D3DMesh::ReadInternalResource(MetaStream* stream) {
    Symbol name;
    uint64_t typeCrc = 0;
    if (!stream->SerializeSymbol(&name) || !stream->SerializeUInt64(&typeCrc))
        return eMetaOp_Fail;
    stream->BeginBlock();
    MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(typeCrc);
    if (type == nullptr) {
        ConsolePrintf("Mesh '%s': embedded resource %s of an unknown type skipped\n", mName.c_str(),
                      SymbolTable::NameOf(name).c_str());
        stream->SkipToEndOfBlock();
        stream->EndBlock();
        return eMetaOp_Succeed;
    }
    // Only meshes walk their embedded resources (finishing a read), so only a mesh inside a
    // mesh can nest without end, and two of one name made a mesh its own embedded resource
    // (the cache gives the second object the first's record): the walk then never ended.
    if (type == GetTypeDescription<D3DMesh>()) {
        ConsolePrintf("Mesh '%s': embedded mesh %s skipped: meshes do not nest\n", mName.c_str(),
                      SymbolTable::NameOf(name).c_str());
        stream->SkipToEndOfBlock();
        stream->EndBlock();
        return eMetaOp_Succeed;
    }
    void* object = type->CreateObject();
    if (object == nullptr) {
        stream->EndBlock();
        return eMetaOp_OutOfMemory;
    }
    const int result = Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, stream);
    stream->EndBlock();
    HandleObjectCache* cache = HandleObjectCache::Get();
    // Without a cache nothing could own the object, so it is deleted. The stream has been read
    // correctly, though, so the answer is still success.
    if (result != eMetaOp_Succeed || cache == nullptr) {
        type->DeleteObject(object);
        return result != eMetaOp_Succeed ? result : eMetaOp_Succeed;
    }
    // Ownership passes to the cache only if its record points at this very object. Otherwise the
    // new object is deleted here, and the mesh keeps a handle to the record the cache answered
    // with.
    HandleBase handle = cache->AddGeneratedObject(object, type, name, false);
    if (handle.GetHandleObjectInfo() == nullptr || handle.GetHandleObjectInfo()->mpObject != object)
        type->DeleteObject(object);  // the cache holds another object of that name, or none
    if (handle.GetHandleObjectInfo() != nullptr && mInternalResources.AddElement(handle) == nullptr)
        return eMetaOp_OutOfMemory;
    return eMetaOp_Succeed;
}

// Reading and writing share one layout: a count, then for each resource its name, type CRC and
// block. A change to one branch needs the same change in the other, and in ReadInternalResource.
int D3DMesh::SerializeInternalResources(MetaStream* stream) {
    if (stream->IsReading()) {
        int32_t count = 0;
        if (!stream->SerializeInt(&count))
            return eMetaOp_Fail;
        KV_FAIL_COND_V_MSG(count < 0, eMetaOp_Fail, "Mesh '%s' announces %d embedded resources", mName.c_str(), count);
        // An entry takes at least 20 bytes, so a count is held against the stream before memory is
        // requested for it. A damaged count then fails here and not in a huge allocation.
        if (!MetaCountFits(stream, count, kMinResourceBytes, "embedded resources"))
            return eMetaOp_Fail;
        if (count > 0 && !mInternalResources.Resize(count))
            return eMetaOp_OutOfMemory;
        for (int32_t i = 0; i < count; ++i) {
            const int result = ReadInternalResource(stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    // Only resources whose objects exist can be written.
    std::vector<HandleObjectInfo*> stored;
    // The count goes out ahead of the entries, so the resources that can be written are gathered
    // first. Counting the whole list would announce entries that never follow.
    for (const HandleBase& handle : mInternalResources) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        if (info != nullptr && info->mpObject != nullptr && info->mpDescription != nullptr)
            stored.push_back(info);
    }
    int32_t count = int32_t(stored.size());
    if (!stream->SerializeInt(&count))
        return eMetaOp_Fail;
    for (HandleObjectInfo* info : stored) {
        Symbol name = HandleBase(info).GetObjectName();
        uint64_t typeCrc = info->mpDescription->mHash.GetCRC();
        if (!stream->SerializeSymbol(&name) || !stream->SerializeUInt64(&typeCrc))
            return eMetaOp_Fail;
        stream->BeginBlock();
        const int result = Meta_RunOperation(eMetaOperation_Serialize, info->mpObject, info->mpDescription, nullptr, stream);
        stream->EndBlock();
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

// The stored order is the described members, the embedded resources, a skip word with its optional
// block, and the block of mesh data. The members come first because they include mVersion, which
// decides how the rest is read.
int D3DMesh::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData) {
    D3DMesh& mesh = AsMesh(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Set before the members are written, so the stream carries the version whose layout is
    // produced below.
    if (stream->IsWriting())
        mesh.mVersion = kStoredVersion;
    int result = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // Can be tested only now, since the version has just been read as one of the members.
    KV_FAIL_COND_V_MSG(stream->IsReading() && mesh.mVersion < kOldestVersion, eMetaOp_Fail,
                       "Mesh '%s' is of version %d, older than the oldest read (%d)", mesh.mName.c_str(), mesh.mVersion,
                       kOldestVersion);
    // Older meshes have no resource count in the stream; reading one would consume the bytes of
    // the skip word instead.
    if (mesh.mVersion >= kFirstVersionWithResources && (result = mesh.SerializeInternalResources(stream)) != eMetaOp_Succeed)
        return result;
    // Written as 0. When a value other than 0 is read, one more block lies ahead of the mesh data
    // and is passed over whole.
    uint32_t skippedBlock = 0;
    if (!stream->SerializeUInt(&skippedBlock))
        return eMetaOp_Fail;
    if (stream->IsReading() && skippedBlock != 0) {
        stream->BeginBlock();
        stream->SkipToEndOfBlock();
        stream->EndBlock();
    }
    stream->BeginBlock();
    result = K3MeshData::Serialize(&mesh.mMeshData, stream, mesh.mName.c_str());
    stream->EndBlock();
    return result;
}

// Finishes the members, then the embedded resources, then the mesh data, and stops at the first
// failure. The property set comes last because it is filled from the finished mesh data, and it is
// made only after a read.
int D3DMesh::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                           void* pUserData) {
    D3DMesh& mesh = AsMesh(pObj);
    int result = ::MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    for (const HandleBase& handle : mesh.mInternalResources) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        if (info == nullptr || info->mpObject == nullptr)
            continue;
        result = Meta_RunOperation(eMetaOperation_SerializeFinish, info->mpObject, info->mpDescription, nullptr, pUserData);
        if (result != eMetaOp_Succeed)
            return result;
    }
    result = Meta_RunOperation(eMetaOperation_SerializeFinish, &mesh.mMeshData, GetTypeDescription<K3MeshData>(), nullptr,
                               pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    if (static_cast<MetaStream*>(pUserData)->IsReading())
        mesh.CreateMeshProperties();
    return eMetaOp_Succeed;
}

// The size reported is that of the D3DMesh object alone, without the memory its arrays and buffers
// hold. It is set whatever the registration of the handles answered.
int D3DMesh::MetaOperation_RegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                            void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (pUserData != nullptr)
        static_cast<HandleObjectInfo*>(pUserData)->SetLoadedSize(sizeof(D3DMesh));
    return result;
}

// There is nothing to do ahead of use, so the operation just reports success.
int D3DMesh::MetaOperation_Preload(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// The answer goes out as a signed 32-bit number, so larger sizes are capped: 3221225472 bytes are
// reported as 2147483647 and not as a negative number.
int D3DMesh::MetaOperation_GetVramSize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr) {
        const uint64_t bytes = AsMesh(pObj).mMeshData.GetGPUMemorySize();
        *static_cast<int32_t*>(pUserData) = bytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
    }
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<D3DMesh>::Get() {
    using T = D3DMesh;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // The arrays are static because the description refers to their entries after this
        // function has returned. Their sizes must grow with the members and operations added
        // below.
        static MetaMemberRecord m[11];
        static MetaOperationEntry ops[5];
        desc->mpExt = "d3dmesh";
        desc->AddFlags(kMetaClass_CacheSpecial);
        desc->mpLifecycle = &MetaUncopiedLifecycle<T>::kTable;  // a mesh is not copied through it
        MetaAddOperation(desc, ops[0], eMetaOperation_RegisterEmbedded, &D3DMesh::MetaOperation_RegisterEmbedded);
        MetaAddOperation(desc, ops[1], eMetaOperation_Serialize, &D3DMesh::MetaOperation_Serialize);
        MetaAddOperation(desc, ops[2], eMetaOperation_SerializeFinish, &D3DMesh::MetaOperation_SerializeFinish);
        MetaAddOperation(desc, ops[3], eMetaOperation_Preload, &D3DMesh::MetaOperation_Preload);
        MetaAddOperation(desc, ops[4], eMetaOperation_GetVideoMemorySize, &D3DMesh::MetaOperation_GetVramSize);
        MetaMemberList l(desc);
        const auto Int = GetTypeDescription<int>();
        const auto UInt = GetTypeDescription<uint32_t>();
        const auto Float = GetTypeDescription<float>();
        l.Add(m[0], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
        l.Add(m[1], "mVersion", KV_META_OFFSET_OF(T, mVersion), Int);
        // mMeshData and mInternalResources are described but kept out of the member serialization,
        // because MetaOperation_Serialize stores them itself after the members. Without the flag
        // they would be stored twice.
        l.Add(m[2], "mMeshData", KV_META_OFFSET_OF(T, mMeshData), GetTypeDescription<K3MeshData>(),
              kMetaMember_NotSerialized);
        l.Add(m[3], "mInternalResources", KV_META_OFFSET_OF(T, mInternalResources),
              GetTypeDescription<DCArray<HandleBase>>(), kMetaMember_NotSerialized);
        l.Add(m[4], "mToolProps", KV_META_OFFSET_OF(T, mToolProps), GetTypeDescription<ToolProps>(), kMetaMember_Marker20);
        l.Add(m[5], "mLightmapUVGenerationType", KV_META_OFFSET_OF(T, mLightmapUVGenerationType), Int,
              kMetaMember_EnumValues);
        l.Add(m[6], "mLightmapTexelAreaPerSurfaceArea", KV_META_OFFSET_OF(T, mLightmapTexelAreaPerSurfaceArea), Float);
        l.Add(m[7], "mLightmapGlobalScale", KV_META_OFFSET_OF(T, mLightmapGlobalScale), Float);
        l.Add(m[8], "mLightmapTexCoordVersion", KV_META_OFFSET_OF(T, mLightmapTexCoordVersion), Int);
        l.Add(m[9], "mLightmapTextureWidth", KV_META_OFFSET_OF(T, mLightmapTextureWidth), UInt);
        l.Add(m[10], "mLightmapTextureHeight", KV_META_OFFSET_OF(T, mLightmapTextureHeight), UInt);
    });
}

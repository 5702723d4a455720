/*
 * Manages an optional heap list of names with a single owner and describes the type to the
 * reflection system. Lists enter through SetResourceNames and are deleted through Reset, which the
 * destructor, the release operation and failed reads also use. One serialize function serves both
 * directions and picks the writer or the reader by the stream's mode, so those two must handle the
 * same values in the same order.
 */
#include "script/stored/DependencyLoader.h"

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

// mpResNames is already null from its member initializer, so the assignment finds no old list to
// delete.
DependencyLoader<1>::DependencyLoader(const DependencyLoader& other) {
    *this = other;
}

DependencyLoader<1>& DependencyLoader<1>::operator=(const DependencyLoader& other) {
    if (&other == this)
        return *this;
    // The argument is evaluated before the call, so the copy is complete before the old list is
    // deleted.
    SetResourceNames(other.mpResNames != nullptr ? new DCArray<String>(*other.mpResNames) : nullptr);
    return *this;
}

void DependencyLoader<1>::Reset() {
    delete mpResNames;
    mpResNames = nullptr;
}

void DependencyLoader<1>::SetResourceNames(DCArray<String>* names) {
    // Handing in the list already held must change nothing: Reset would delete it and the loader
    // would then keep a dangling pointer.
    if (names == mpResNames)
        return;
    Reset();
    mpResNames = names;
}

namespace {

// Operation 59: the held list goes.
constexpr int32_t kDependencyLoaderReleaseOp = 59;

DependencyLoader<1>& AsDependencyLoader(void* pObj) {
    return *static_cast<DependencyLoader<1>*>(pObj);
}

int DependencyLoaderWrite(DependencyLoader<1>& loader, MetaStream& stream) {
    DCArray<String>* names = loader.GetResourceNames();
    bool present = names != nullptr;
    stream.SerializeBool(&present);
    if (!present)
        return eMetaOp_Succeed;
    MetaClassDescription* type = GetTypeDescription<DCArray<String>>();
    Symbol typeName = type->GetTypeNameSymbol();
    stream.SerializeSymbol(&typeName);
    const int answer = Meta_RunOperation(eMetaOperation_Serialize, names, type, nullptr, &stream);
    return answer == eMetaOp_Succeed ? eMetaOp_Succeed : answer;
}

int DependencyLoaderRead(DependencyLoader<1>& loader, MetaStream& stream) {
    bool present = false;
    stream.SerializeBool(&present);
    // Checked before the flag is used, since a stream that ends here could otherwise pass for a
    // loader without a list.
    KV_FAIL_COND_V_MSG(stream.HasReadError(), eMetaOp_Fail, "DependencyLoader: the stream is truncated\n");
    if (!present) {
        loader.Reset();
        return eMetaOp_Succeed;
    }
    Symbol typeName;
    stream.SerializeSymbol(&typeName);
    KV_FAIL_COND_V_MSG(stream.HasReadError(), eMetaOp_Fail, "DependencyLoader: the stream is truncated\n");
    MetaClassDescription* type = GetTypeDescription<DCArray<String>>();
    // The type is compared before any of the list is read, because the read below interprets what
    // follows as a DCArray<String> and as nothing else.
    KV_FAIL_COND_V_MSG(typeName != type->GetTypeNameSymbol(), eMetaOp_Fail,
                       "DependencyLoader: a list of type %016llx is not a list of names\n",
                       static_cast<unsigned long long>(typeName.GetCRC()));
    // Read into a separate list that the loader takes over only on success; until then this
    // function owns it and has to delete it on failure.
    auto* names = new DCArray<String>();
    const int answer = Meta_RunOperation(eMetaOperation_Serialize, names, type, nullptr, &stream);
    if (answer != eMetaOp_Succeed) {
        delete names;
        loader.Reset();
        return answer;
    }
    loader.SetResourceNames(names);
    return eMetaOp_Succeed;
}

int DependencyLoaderSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The operation's user data is the stream, as passed last to Meta_RunOperation by the reader
    // and writer above.
    auto* stream = static_cast<MetaStream*>(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "DependencyLoader: serialised without a stream\n");
    return stream->IsWriting() ? DependencyLoaderWrite(AsDependencyLoader(pObj), *stream)
                               : DependencyLoaderRead(AsDependencyLoader(pObj), *stream);
}

int DependencyLoaderRelease(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    AsDependencyLoader(pObj).Reset();
    return eMetaOp_Succeed;
}

void DescribeDependencyLoader(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[2];
    desc->AddFlags(kMetaClass_Marker100000);
    desc->mpLifecycle = &MetaStandardLifecycle<DependencyLoader<1>>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &DependencyLoaderSerialize);
    MetaAddOperation(desc, sOps[1], kDependencyLoaderReleaseOp, &DependencyLoaderRelease);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DependencyLoader<1>>::Get() {
    return MetaBuildDescription<DependencyLoader<1>>(&DescribeDependencyLoader);
}

#pragma once
// Collecting the sub-objects of one type (operation 28, eMetaOperation_CollectByType): the
// request gathers the addresses of every object of the wanted type found inside an object by
// walking its members as its description lists them. Types whose sub-objects are not plain
// members (containers, chores, dialogs) register their own operation 28 and call the default
// for their plain members.
//
//     CollectRequest request(GetTypeDescription<Agent>());
//     Meta_RunOperation(eMetaOperation_CollectByType, &scene, sceneDesc, nullptr, &request);
//     for (int32_t i = 0; i < request.GetCount(); ++i) Use(request.GetResult(i));
#include <cstdint>

class MetaClassDescription;
struct MetaMemberRecord;

class CollectRequest {
public:
    // Objects whose type derives from the wanted type count too (their wanted part).
    static constexpr int32_t kCollectDerived = 0x2;

    // An empty result for objects of `wantedType`, flags 0.
    explicit CollectRequest(MetaClassDescription* wantedType);
    ~CollectRequest();
    CollectRequest(const CollectRequest&) = delete;
    CollectRequest& operator=(const CollectRequest&) = delete;

    MetaClassDescription* GetWantedType() const { return mpWantedType; }
    int32_t GetFlags() const { return mFlags; }
    void SetFlags(int32_t flags) { mFlags = flags; }

    // The addresses found, in the order found.
    int32_t GetCount() const { return mSize; }
    int32_t GetCapacity() const { return mCapacity; }
    void* GetResult(int32_t index) const { return index >= 0 && index < mSize ? mppStorage[index] : nullptr; }

    // Appends an address, growing the storage by its capacity (8 slots at first). False when
    // the heap refuses; the result is then unchanged.
    bool Append(void* object);

private:
    int32_t mSize = 0;
    int32_t mCapacity = 0;
    void** mppStorage = nullptr;
    MetaClassDescription* mpWantedType;
    int32_t mFlags = 0;
};

// The default of operation 28: an object of the wanted type is appended (its members are not
// searched); with kCollectDerived, an object of a derived type has its wanted part appended;
// otherwise every member is searched with its own operation 28 or this default. Answers 1
// when no member answered 0 (and 0 when the result could not grow).
int MetaOperation_CollectObjectsOfType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);

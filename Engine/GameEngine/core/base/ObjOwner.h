#pragma once
// ObjOwner: base of objects that own attached object data. Each datum is an object keyed by
// a Symbol and its type, kept in a list in order of addition and deleted with the owner,
// last added first. Scene-graph nodes, playback controllers, navigation cameras, dialogs and
// the JSON meta stream derive from it. Used on the thread that owns the owner. A lookup of a
// type the owner holds none of answers from a bit mask kept in the owner, without walking the
// list: a frame asks every agent's node for data most nodes lack.
#include <cstdint>

#include "core/base/TypeDescriptionHook.h"
#include "core/text/Symbol.h"

class MetaClassDescription;

class ObjOwner {
public:
    ObjOwner() = default;
    // A copy owns no data: object data is never shared between owners.
    ObjOwner(const ObjOwner&) {}
    ObjOwner& operator=(const ObjOwner&) { return *this; }
    // Deletes all object data (RemoveAllObjData).
    virtual ~ObjOwner();

    // Appends `object` under `key`; the owner deletes it from then on. Returns the object.
    // Null, with a console message, for a null object or when no list node can be had; the
    // caller then still owns the object.
    template <class T>
    T* AddObjData(T* object, const Symbol& key) {
        return static_cast<T*>(AddNode(object, key, &kDataType<T>));
    }
    // The first datum of exactly type T under `key`; null when there is none.
    template <class T>
    T* GetObjData(const Symbol& key) const {
        return static_cast<T*>(FindNode(key, &kDataType<T>));
    }
    // The first datum of exactly type T, whatever its key; null when there is none.
    template <class T>
    T* GetFirstObjDataOfType() const {
        return static_cast<T*>(FindFirstOfType(&kDataType<T>));
    }
    // Unlinks the first datum of exactly type T under `key` and deletes it; false when there
    // is none. The entry leaves the list before the object's destructor runs.
    template <class T>
    bool RemoveObjData(const Symbol& key) {
        return RemoveNode(key, &kDataType<T>);
    }
    // Unlinks the first datum of exactly type T under `key` and hands it to the caller, who
    // owns it from then on; null when there is none.
    template <class T>
    T* DetachObjData(const Symbol& key) {
        return static_cast<T*>(DetachNode(key, &kDataType<T>));
    }
    // Deletes every datum, last added first, and empties the list.
    void RemoveAllObjData();

    int32_t GetObjDataCount() const { return mObjDataCount; }
    // Calls `visit` with every datum and its type's description (null while the meta layer has
    // not described the type), in list order.
    void ForEachObjData(void (*visit)(void* object, MetaClassDescription* type, void* user), void* user) const;

private:
    // Identifies a datum's type and deletes objects of it. The meta layer's type description
    // would do both; the record keeps this list free of the meta layer.
    struct DataType {
        void (*mpDelete)(void* object);
        MetaClassDescription* (*mpDescription)();
    };
    template <class T>
    static void DeleteAs(void* object) {
        delete static_cast<T*>(object);
    }
    template <class T>
    static constexpr DataType kDataType{&DeleteAs<T>, &GetHookedTypeDescription<T>};

    struct ObjData;

    void* AddNode(void* object, const Symbol& key, const DataType* type);
    void* FindNode(const Symbol& key, const DataType* type) const;
    void* FindFirstOfType(const DataType* type) const;
    bool RemoveNode(const Symbol& key, const DataType* type);
    void* DetachNode(const Symbol& key, const DataType* type);
    static uint32_t TypeBit(const DataType* type);
    void RecomputeTypeBits();

    int32_t mObjDataCount = 0;
    // A bit per type held (types may share a bit): a clear bit means none of that type.
    uint32_t mTypeBits = 0;
    ObjData* mpFirst = nullptr;
    ObjData* mpLast = nullptr;
};

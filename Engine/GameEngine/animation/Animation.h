#pragma once
// An animation ("anm"): named animated values over a length of time. The animation computes
// nothing itself: chores, the animation manager and other users find values in it by name,
// type and kind and hand them to mixers.
//
// Ownership: the animation owns its values unless a value carries eExternallyOwned. Values of
// the stored layout 4 and later are constructed back to back in one block (mpValueBlock) and
// take their key data from one shared buffer (mpValueData); they are destroyed in place, the
// two blocks freed after them. Other values were allocated one by one and are deleted.
//
// Stored layout, in member order: mVersion (int32), mFlags (Flags), mName (Symbol), mLength
// (float), mAdditiveMask (float), mToolProps (ToolProps, member flags 0x2020); mValues has
// member flag 0x1 and is written by the animation itself, in one block after the members:
//
//   int32 N (the value count)
//   version 4 and later: int32 D (key data bytes, none when <= 0), int32 K, K type entries
//     {type name Symbol, u16 count, u16 parameter}, then the values entry after entry, each as
//     its own Serialize reads it (handed the entry's parameter)
//   versions 0-3: int32 K, K groups {type name (String in version 0, else Symbol), int32
//     count, the values}
//   version 3 and later: N int32 flag words
//   version 2 and later: u16 names-omitted word; when 0, N name Symbols
//
// Writing stores version 5 with every value in that layout (no key data buffer), so a
// written animation reads back; each type entry's parameter is its values' own word
// (GetStoredTypeWord: compressed key tracks mark the runs stored as key blocks). Reading refuses type names that do not describe a
// constructible animated value, counts that the stream cannot hold, and per-type counts that
// do not add up to N, with a console message. The ownership bits of a stored flag word
// (eOwnedByHolder, eExternallyOwned) are not taken from the file. The writer stores no key
// data (D = 0): compressed tracks read back take their arrays from the engine heap.
#include <cstdint>

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "resource/propertyset/ToolProps.h"

class HandleObjectInfo;
class MetaStream;

class Animation {
public:
    Animation() = default;
    // A deep copy: the members, and a copy (Clone) of each value, owned by the new animation;
    // values that cannot copy themselves are left out.
    Animation(const Animation& other);
    // Takes the source's values, blocks, name and length; the source is left without values.
    Animation(Animation&& other) noexcept;
    Animation& operator=(const Animation&) = delete;
    virtual ~Animation();

    virtual MetaClassDescription* GetDescription() const;
    virtual void* GetObject() { return this; }

    // Lets go of every value by the ownership rule, frees the blocks, sets mLength to 0.
    void ClearValues();
    // ClearValues, then takes the values, blocks, name and length of `source`.
    void MoveFrom(Animation& source);
    // Takes `value` out of the list (order kept) and destroys it by the ownership rule; the
    // caller's pointer becomes null. Nothing for a value not in the list.
    void RemoveValue(AnimationValueInterfaceBase*& value);
    // Destroys one value by the ownership rule.
    void DestroyValue(AnimationValueInterfaceBase* value) const;
    // The first value of `name` whose value type is `type` (null: any), whose kind is `kind`
    // (0: any) and whose flags hold every bit of `mask`; null when none.
    AnimationValueInterfaceBase* FindAnimatedValue(Symbol name, MetaClassDescription* type, int kind, int32_t mask) const;
    // The value of overlay slot `kind` (K3OverlayValueKind): named by the slot's key
    // ("Overlay - Alpha"), a property value (value kind 5) of the slot's value type (Vector3,
    // a Color, bool, the scales, rotation and alpha float); null when none or `kind` is no slot.
    AnimationValueInterfaceBase* FindOverlayValue(int32_t kind) const;

    // The animated value inside `object`, an object of `type`, found through the type's
    // base classes (KeyframedValue<T> does not start with it); null when `object` is null
    // or `type` is not an animated value.
    static AnimationValueInterfaceBase* AsAnimatedValue(void* object, const MetaClassDescription* type);
    // The resolve entry of the lifecycle tables of Animation and its procedural classes T (the
    // object is a T): it names its own type and where that type's object starts. Nothing for a
    // null object.
    template <class T>
    static void MetaResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
        if (ppObj == nullptr || *ppObj == nullptr || ppClassDesc == nullptr)
            return;
        Animation* animation = static_cast<T*>(*ppObj);
        if (MetaClassDescription* concrete = animation->GetDescription()) {
            *ppClassDesc = concrete;
            *ppObj = animation->GetObject();
        }
    }
    bool HasAdditiveValue() const;
    bool AllValuesHaveAtMostOneKey() const;
    bool AllValuesHaveNoKeys() const;
    bool HasValueOfKind(int kind) const;
    bool HasValueWithFlags(int32_t mask) const;
    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleInfo; }
    void SetHandleObjectInfo(HandleObjectInfo* info) { mpHandleInfo = info; }

    // The value block after the members (operation 74 runs the members first).
    int SerializeValues(MetaStream& stream);

    int32_t mVersion = 0;
    Flags mFlags;
    Symbol mName;
    float mLength = 0.0f;
    float mAdditiveMask = 0.0f;
    DCArray<Ptr<AnimationValueInterfaceBase>> mValues;
    ToolProps mToolProps;
    uint8_t* mpValueBlock = nullptr;
    int32_t mValueBlockSize = 0;
    uint8_t* mpValueData = nullptr;
    // Bytes of the key-data block (mpValueData) that compressed values take their streams from:
    // kept from reading and written again; a tool writing such values sets it.
    int32_t mValueDataSize = 0;
    HandleObjectInfo* mpHandleInfo = nullptr;

private:
    bool IsInValueBlock(const AnimationValueInterfaceBase* value) const;
    int WriteValues(MetaStream& stream);
    int ReadValues(MetaStream& stream, int32_t count);
    int ReadCurrentLayout(MetaStream& stream, int32_t count);
    int ReadOldLayout(MetaStream& stream, int32_t count);
    int ReadFlagsAndNames(MetaStream& stream);
};

KV_META_CLASS_NAME(Animation)
KV_META_DECLARE_TYPE(Animation)

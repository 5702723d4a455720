#pragma once
// The two start-up registrations of animated values, run once on the main thread while the
// engine registers its types, first the handle mixers, then the value types:
//
//   Meta_RegisterHandleMixers         48 resource handle types get operation 7 (make an
//                                     AnimationMixer<Handle<X>>), in a fixed order;
//   Meta_RegisterAnimatedValueTypes   for 37 value types in a fixed order, the descriptions
//                                     of KeyframedValue<T>, CompressedKeys<T> and
//                                     SingleValue<T> (111 getter calls).
//
// Both are tables of rows, one per type. A row whose type lives in an area above animation
// is empty until that area provides it (Meta_ProvideHandleMixer,
// Meta_ProvideAnimatedValueType) before the registration runs; an empty row is skipped.
// Resource types that do not exist yet are PendingResourceType stand-ins under their own
// names. Running either registration again changes nothing: getters answer what they built
// and operation 7 is added once.
#include <cstdint>

#include "animation/mixers/AnimationMixer.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/interface/SingleValue.h"
#include "core/base/TypeDescriptionHook.h"

template <class T>
class CompressedKeys;

// One row of a registration table: the type's name as the table gives it and the function
// that registers it (null while the type is not provided).
struct TypeRegistrationRow {
    const char* mpName;
    void (*mpRegister)();
};

// The handle-mixer rows, in registration order (48).
const TypeRegistrationRow* GetHandleMixerRows(int32_t* pOutCount);
// The animated-value rows, in registration order (37).
const TypeRegistrationRow* GetAnimatedValueRows(int32_t* pOutCount);

// Provides the row named `name` (as the table gives it: "SoundReverbDefinition",
// "SoundEventName<0>"). False, with a console message, when no row has that name.
bool Meta_ProvideHandleMixer(const char* name, void (*registerRow)());
bool Meta_ProvideAnimatedValueType(const char* name, void (*registerRow)());

void Meta_RegisterHandleMixers();
void Meta_RegisterAnimatedValueTypes();
// The packed single values, built at start-up with the engine's types.
void Meta_RegisterPackedSingleValues();

// A handle-mixer row: the resource type's description, its handle's description and
// operation 7 on the handle's.
template <class X>
void RegisterHandleMixer() {
    GetTypeDescription<X>();
    RegisterMixerCreation<Handle<X>>();
}

// An animated-value row: the keyframed, compressed and single value descriptions of T. The
// compressed tracks describe themselves where they are built; until then their getter is
// not installed and that call answers null.
template <class T>
void RegisterAnimatedValueType() {
    GetTypeDescription<KeyframedValue<T>>();
    GetHookedTypeDescription<CompressedKeys<T>>();
    GetTypeDescription<SingleValue<T>>();
}

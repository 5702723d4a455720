#pragma once
// PendingResourceType<Name>: stands in for a resource type that this program does not have
// yet, under that type's own name, so that tables which must name the type in a fixed order
// (handle mixers, animated value types) can already hold its row. A Handle to it is stored,
// found and mixed like a handle to the real type, because type identity in data is the name.
//
// When the real type lands, its row names the real type instead; both must never be built
// in one program, as they would share one name CRC.
//
//     inline constexpr char kD3DMeshName[] = "class D3DMesh";
//     using PendingD3DMesh = PendingResourceType<kD3DMeshName>;   // Handle<D3DMesh>
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

template <const auto& Name>
struct PendingResourceType {};

template <const auto& Name>
struct MetaTypeName<PendingResourceType<Name>> {
    static constexpr auto kText = MetaNameLiteral(Name);
};

// A bare description: the name, the size and the standard lifecycle; no members.
template <const auto& Name>
struct MetaTypeDescriptor<PendingResourceType<Name>> {
    using Type = PendingResourceType<Name>;
    static void Describe(MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Type>::kTable; }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&Describe); }
};

#pragma once
// The container rows of the start-up type registration (StartupTypeRegistration.cpp) build the
// heaviest descriptions: they are instantiated in units of their own, a family each, so that
// no one unit compiles them all:
//
//   StartupArrayInstances.cpp        the DCArray rows;
//   StartupListInstances.cpp         the List rows;
//   StartupStringMapInstances.cpp    the rows of maps keyed by String;
//   StartupMapInstances.cpp          the rows of maps keyed by numbers and symbols;
//   StartupSetInstances.cpp          the Set rows;
//
// A row not named here is instantiated where its table stands, as any template is.
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/String.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/StartupTypeRegistration.h"

extern template void Meta_RequestType<DCArray<bool>>();
extern template void Meta_RequestType<DCArray<Color>>();
extern template void Meta_RequestType<DCArray<DCArray<String>>>();
extern template void Meta_RequestType<DCArray<float>>();
extern template void Meta_RequestType<DCArray<Map<String, String>>>();
extern template void Meta_RequestType<DCArray<int>>();
extern template void Meta_RequestType<DCArray<String>>();
extern template void Meta_RequestType<DCArray<Symbol>>();
extern template void Meta_RequestType<DCArray<uint8_t>>();
extern template void Meta_RequestType<DCArray<Vector3>>();
extern template void Meta_RequestType<List<bool>>();
extern template void Meta_RequestType<List<Color>>();
extern template void Meta_RequestType<List<DCArray<String>>>();
extern template void Meta_RequestType<List<List<Symbol>>>();
extern template void Meta_RequestType<List<float>>();
extern template void Meta_RequestType<List<Map<String, String>>>();
extern template void Meta_RequestType<List<int>>();
extern template void Meta_RequestType<List<String>>();
extern template void Meta_RequestType<List<uint32_t>>();
extern template void Meta_RequestType<List<Vector3>>();
extern template void Meta_RequestType<Map<String, DCArray<uint8_t>>>();
extern template void Meta_RequestType<Map<String, bool>>();
extern template void Meta_RequestType<Map<String, float>>();
extern template void Meta_RequestType<Map<String, int>>();
extern template void Meta_RequestType<Map<String, Map<String, DCArray<String>>>>();
extern template void Meta_RequestType<Map<String, Set<String>>>();
extern template void Meta_RequestType<Map<String, Set<Symbol>>>();
extern template void Meta_RequestType<Map<String, String>>();
extern template void Meta_RequestType<Map<String, DCArray<String>>>();
extern template void Meta_RequestType<Map<String, Vector3>>();
extern template void Meta_RequestType<Map<String, Set<Symbol>, StringCompareCaseInsensitive>>();
extern template void Meta_RequestType<Map<Symbol, Symbol>>();
extern template void Meta_RequestType<Map<int, int>>();
extern template void Meta_RequestType<Map<int, String>>();
extern template void Meta_RequestType<Map<int, Symbol>>();
extern template void Meta_RequestType<Map<Symbol, bool>>();
extern template void Meta_RequestType<Map<Symbol, int>>();
extern template void Meta_RequestType<Map<Symbol, String>>();
extern template void Meta_RequestType<Map<uint32_t, Set<Symbol>>>();
extern template void Meta_RequestType<Map<Symbol, Map<Symbol, int>>>();
extern template void Meta_RequestType<Set<Symbol>>();
extern template void Meta_RequestType<Set<int>>();
extern template void Meta_RequestType<Set<String>>();
extern template void Meta_RequestType<Set<Color>>();

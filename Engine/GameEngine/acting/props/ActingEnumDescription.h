#pragma once
// The description of an acting enum wrapper (a class derived from EnumBase holding one int32
// mVal): its value names and numbers in declaration order, through MetaDescribeEnumWrapper.
//
//     return ActingEnumDescription<ActingPalette::EnumOverrun, 2>(kOverrunNames, kOverrunNumbers);
#include <cstddef>
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"

template <class T, int32_t N>
MetaClassDescription* ActingEnumDescription(const char* const (&names)[N], const int32_t (&numbers)[N]) {
    // The tables are static data of the caller; the builder below reads them once.
    static const char* const* sNames = names;
    static const int32_t* sNumbers = numbers;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[N];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, KV_META_OFFSET_OF(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, sNames, sNumbers, N);
    });
}

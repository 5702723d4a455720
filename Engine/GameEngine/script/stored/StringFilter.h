#pragma once
// The two text filters that rules and agent selections store: StringFilter, a set of texts
// to match, and FilterArea, one area name.
//
// Stored layouts: StringFilter mFilterStrings (Set<String>); FilterArea mText (String).
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class StringFilter {
public:
    Set<String> mFilterStrings;
};

class FilterArea {
public:
    String mText;
};

KV_META_CLASS_NAME(StringFilter)
KV_META_CLASS_NAME(FilterArea)
KV_META_DECLARE_TYPE(StringFilter)
KV_META_DECLARE_TYPE(FilterArea)

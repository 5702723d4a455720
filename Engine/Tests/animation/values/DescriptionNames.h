#pragma once
// Test helpers for description names: the raw name as code writes the type (keywords
// removed, blanks kept), and the check that a description carries a given name and the
// name CRC of the meta layer's cleaned form of it.
#include <gtest/gtest.h>

#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace nametest {

inline String NameAsWritten(const MetaClassDescription* desc) {
    String name(desc->mpTypeInfoName);
    name.ReplaceAll("class ", "");
    name.ReplaceAll("struct ", "");
    return name;
}

inline void ExpectNamed(const MetaClassDescription* desc, const char* name) {
    ASSERT_NE(desc, nullptr) << name;
    EXPECT_EQ(NameAsWritten(desc), String(name));
    EXPECT_EQ(desc->mHash, desc->GetTypeNameSymbol()) << name;
}

}  // namespace nametest

/*
 * Checks that a DlgObjID starts out as the end marker, takes its Symbol from a text, and becomes
 * the empty Symbol through AssignNew.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/text/DlgObjID.h"
#include "core/text/String.h"

TEST(DlgObjID, DefaultIsTheEndSymbol) {
    const DlgObjID id;
    EXPECT_EQ(id.mID, Symbol("_*_**_TheEnd_**_*_"));
    EXPECT_FALSE(id.mID.IsEmpty());
    constexpr DlgObjID atCompileTime;   // needs no start-up code
    EXPECT_EQ(atCompileTime, id);
}

TEST(DlgObjID, FromTextCopyAndAssignNew) {
    const DlgObjID named(String("Node 12"));
    EXPECT_EQ(named.mID, Symbol("Node 12"));
    EXPECT_EQ(named.mID, Symbol("NODE 12"));   // symbols fold case

    DlgObjID copy(named);
    EXPECT_EQ(copy, named);
    DlgObjID assigned;
    assigned = named;
    // Compares the raw bytes, so a difference that operator== does not look at would show as well.
    EXPECT_EQ(std::memcmp(&assigned, &named, sizeof(DlgObjID)), 0);

    copy.AssignNew();
    EXPECT_EQ(copy.mID, Symbol::EmptySymbol);
    EXPECT_NE(copy, DlgObjID());
}

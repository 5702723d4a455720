/*
 * Checks that a newly made Guide takes the next identifier while a copy or a conversion leaves it
 * alone, first on one thread through constructors and the type description, then on four threads
 * at once. Identifiers are compared with each other, not with fixed numbers, so earlier Guides
 * don't matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "animation/blending/Guide.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"

TEST(Guide, IdentifiersAndConversion) {
    Meta_RegisterAllTypes();
    const Guide first;
    const Guide second(1.5f);
    // Holds only while no other Guide is made between these two.
    EXPECT_EQ(second.GetIdentifier(), first.GetIdentifier() + 1);
    EXPECT_EQ(second.m_Time, 1.5f);
    const Guide copy(second);
    EXPECT_EQ(copy, second);
    EXPECT_FALSE(copy == first);

    // Converted from a float: the time changes, the identifier stays.
    Guide guide;
    const int32_t id = guide.GetIdentifier();
    const float time = 2.5f;
    MetaConvertValueData data{&time, GetTypeDescription<float>()};
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &guide, GetTypeDescription<Guide>(), nullptr, &data),
              eMetaOp_Succeed);
    EXPECT_EQ(guide.m_Time, 2.5f);
    EXPECT_EQ(guide.GetIdentifier(), id);
    // Made and copied through the description: a new one takes an identifier, a copy keeps it.
    MetaClassDescription* desc = GetTypeDescription<Guide>();
    auto* made = static_cast<Guide*>(desc->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_GT(made->GetIdentifier(), id);
    // Ends the object but leaves its storage, which the copy construction below reuses;
    // DeleteObject then releases both.
    desc->DestroyObject(made);
    desc->CopyConstructObject(made, &guide);
    EXPECT_EQ(made->GetIdentifier(), id);
    desc->DeleteObject(made);

    // The step from 2 wraps round to 0.
    guide.m_AutoActRole = 2;
    guide.StepAutoActRole();
    EXPECT_EQ(guide.m_AutoActRole, 0);
}

// Guides made on several threads at once never share an identifier.
TEST(Guide, IdentifiersFromSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Sized before the threads start, so each appends to its own vector without a lock.
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(Guide().GetIdentifier());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int32_t> all;
    for (const auto& ids : taken)
        all.insert(all.end(), ids.begin(), ids.end());
    // Sorting puts duplicates side by side for adjacent_find, and the extremes at the ends.
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
    // 2000 distinct identifiers spanning 1999 leave no gap.
    EXPECT_EQ(all.back() - all.front(), kThreads * kEach - 1);
}

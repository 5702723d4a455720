#pragma once
// The elements of the walk-box path searches (WalkBoxesPathSearch.cpp, WalkBoxesPathFinder.cpp):
// one reached crossing point of a shared edge, linked back to the crossing it was reached from.
#include <cstdint>

#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"

// One reached crossing point of the search.
struct SearchElement {
    int32_t mFromTri = -1;  // triangle whose edge this element crosses
    int32_t mToTri = -1;    // triangle it leads into (the start triangle for start elements)
    int32_t mEdge = -1;     // edge index in mFromTri
    float mCost = 0.0f;       // travelled distance from the start to mCrossing
    float mRemaining = 0.0f;  // straight distance from mCrossing to the goal
    const SearchElement* mpParent = nullptr;
    Vector3 mCrossing;

    // Smaller travelled plus remaining distance first. Elements of exactly equal totals are
    // equal keys: the later one is not queued.
    struct Compare {
        bool operator()(const SearchElement* a, const SearchElement* b) const {
            return a->mCost + a->mRemaining < b->mCost + b->mRemaining;
        }
    };
};

KV_META_STRUCT_NAME(SearchElement)
KV_META_STRUCT_NAME(SearchElement::Compare)

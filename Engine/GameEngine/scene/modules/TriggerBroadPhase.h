#pragma once
// The broad phase of the trigger tests: which selectables a trigger's volume may overlap, so
// that a frame of triggers costs what its overlaps cost rather than every trigger times every
// selectable. A pass reads the selectable list once (its order and each volume's bounding
// sphere about its agent's node: the corner radius the box test itself rejects by) into a
// uniform grid; a query answers the selectables whose spheres come near the trigger's, with
// the members of the trigger's inside list, in the order of the selectable list. The answer
// holds every selectable the box test could find overlapping, so testing only those gives
// what testing all would. Volumes too large for the grid, and places that are not finite, are
// answered to every query. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "containers/List.h"
#include "core/base/Ptr.h"

class Selectable;

class TriggerBroadPhase {
public:
    static TriggerBroadPhase& Get();

    // A pass of tests: the list and the places are read at the first query and kept until
    // Close. Nothing may move, hide or remove a selectable while a pass is open without a
    // Refresh.
    void Open();
    void Close();
    bool IsOpen() const { return mbOpen; }
    // The list and the places are read again at the next query (a trigger callback may have
    // moved, hidden, made or removed selectables).
    void Refresh() { mbBuilt = false; }

    // The candidates of the trigger whose own volume is `own`, with the members of `inside`
    // that are on the selectable list, each once, in the list's order.
    const std::vector<Selectable*>& Gather(const Selectable& own, const List<Ptr<Selectable>>& inside);

private:
    // One selectable volume's sphere; `mbPlaced` false when it has no agent node. A hidden
    // agent's volume is tested by its own trigger but is no candidate (`mbCandidate` false).
    struct Sphere {
        double x = 0.0, y = 0.0, z = 0.0, r = 0.0;
        bool mbPlaced = false;
        bool mbCandidate = false;
    };
    // The range of grid cells a sphere covers, per axis.
    struct CellRange {
        int64_t lo[3] = {0, 0, 0};
        int64_t hi[3] = {0, 0, 0};
    };
    // A cell of the grid: its key and its run of entries.
    struct Slot {
        uint64_t mKey = 0;
        uint32_t mBegin = 0;
        uint32_t mEnd = 0;
        bool mbUsed = false;
    };

    void Build();
    void ChooseCellSize();
    void FillGrid();
    void IndexCells();
    const Slot* FindCell(uint64_t key) const;
    bool CoverCells(const Sphere& sphere, CellRange& range) const;
    void Take(int32_t rank);
    void GatherAll();
    void GatherNear(const CellRange& range);

    bool mbOpen = false;
    bool mbBuilt = false;
    double mCellSize = 1.0;
    uint32_t mStampValue = 0;
    std::vector<Selectable*> mSelectables;  // the list, in its order
    std::vector<Sphere> mSpheres;           // by place in the list
    std::vector<uint32_t> mStamps;          // by place: the query that took it last
    std::vector<int32_t> mEverywhere;       // places answered to every query
    std::vector<std::pair<uint64_t, int32_t>> mEntries;  // (cell key, place) in the grid, sorted
    std::vector<Slot> mSlots;               // open-addressed cells
    uint32_t mSlotMask = 0;
    std::vector<int32_t> mTaken;
    std::vector<Selectable*> mAnswer;
};

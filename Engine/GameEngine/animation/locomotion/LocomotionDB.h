#pragma once
// LocomotionDB ("ldb"): locomotion animations by name, each with its movement category and
// motion figures. The engine loads, copies and hands it out through handles; nothing in the
// engine reads the entries.
//
// Stored form (the default member walk): maAnimInfoList, a Map<String, AnimationInfo>, in a
// block (int32 size counting itself): int32 count, then per entry the key String and the
// members of AnimationInfo in order: mu64TimeStamp (uint64), mzName (String, in a block of
// its own), meCategory (int32), mfDuration, mfStartSpeed, mfEndSpeed, mfTurnAngle,
// mfMoveDistance (float), mbMoveStart, mbMoveStop, mbMove, mbTurnLeft, mbTurnRight, mbTurn
// (bool, one character '0' or '1').
//
// The nine category lists (one per category, Idle to Unknown) are not stored and start empty;
// they point into the map and own only their pointer storage. A copy copies the map and
// starts with empty lists, so no copy points into another database's map.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class LocomotionDB {
public:
    enum LocomotionCategory : int32_t {
        Category_None = -1,
        Category_Idle = 0,
        Category_Start = 1,
        Category_Move = 2,
        Category_Stop = 3,
        Category_Turn = 4,
        Category_TurnAndStart = 5,
        Category_MoveAndTurn = 6,
        Category_StopAndTurn = 7,
        Category_Unknown = 8,
        Category_Number = 9,
    };

    struct AnimationInfo {
        uint64_t mu64TimeStamp = 0;
        String mzName;
        LocomotionCategory meCategory = Category_Idle;
        float mfDuration = 0.0f;
        float mfStartSpeed = 0.0f;
        float mfEndSpeed = 0.0f;
        float mfTurnAngle = 0.0f;
        float mfMoveDistance = 0.0f;
        bool mbMoveStart = false;
        bool mbMoveStop = false;
        bool mbMove = false;
        bool mbTurnLeft = false;
        bool mbTurnRight = false;
        bool mbTurn = false;
    };

    LocomotionDB() = default;
    // Copies the map; the category lists of the copy start empty.
    LocomotionDB(const LocomotionDB& other) : maAnimInfoList(other.maAnimInfoList) {}
    LocomotionDB& operator=(const LocomotionDB&) = delete;

    Map<String, AnimationInfo> maAnimInfoList;
    DCArray<AnimationInfo*> maCategoryLists[Category_Number];
};

KV_META_CLASS_NAME(LocomotionDB)
KV_META_TYPE_NAME(LocomotionDB::AnimationInfo, "struct LocomotionDB::AnimationInfo")
KV_META_DECLARE_TYPE(LocomotionDB)
KV_META_DECLARE_TYPE(LocomotionDB::AnimationInfo)
KV_META_DECLARE_TYPE(LocomotionDB::AnimationInfo*)

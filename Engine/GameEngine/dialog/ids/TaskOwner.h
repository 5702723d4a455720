#pragma once
// TaskOwner: the number of the authoring task an object belongs to (dialogs, their folders and
// nodes). The runtime only carries it through loading and saving.
//
// Stored layout: mTaskID (uint32, member flag 0x20).
#include <cstdint>

#include "meta/reflection/descriptions/TypeDescription.h"

class TaskOwner {
public:
    TaskOwner() = default;
    TaskOwner(const TaskOwner&) = default;
    TaskOwner& operator=(const TaskOwner&) = default;
    virtual ~TaskOwner() = default;

    // Whether the object carries task data beyond the number; no class does.
    virtual bool HasTaskData() const { return false; }

    uint32_t mTaskID = 0;
};

KV_META_CLASS_NAME(TaskOwner)
KV_META_DECLARE_TYPE(TaskOwner)

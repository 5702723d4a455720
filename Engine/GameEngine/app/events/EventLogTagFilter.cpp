/*
 * Decides by data group names what passes: exclusion beats inclusion, an empty include set admits
 * every name not excluded, and one passing group admits its event.
 */
#include "app/events/EventLogTagFilter.h"

#include "core/eventlog/EventLoggerEvent.h"

bool EventLogTagFilter::AcceptsTag(const Symbol& tag) const {
    if (mExclude.contains(tag))
        return false;
    return mInclude.empty() || mInclude.contains(tag);
}

bool EventLogTagFilter::AcceptsEvent(const EventLoggerEvent& event) const {
    for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
        if (AcceptsTag(group->mName))
            return true;
    return false;
}

#include "app/events/EventLogTagFilter.h"

bool EventLogTagFilter::AcceptsTag(const Symbol& tag) const {
    if (mExclude.contains(tag))
        return false;
    return mInclude.empty() || mInclude.contains(tag);
}

bool EventLogTagFilter::AcceptsEvent(const EventLoggerEvent& event) const {
    for (const EventLogGroup& item : event.mGroups)
        if (AcceptsTag(item.mKey))
            return true;
    return false;
}

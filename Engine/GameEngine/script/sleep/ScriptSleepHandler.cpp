/*
 * Keeps the handlers whose thread is gone in one list, created on first use, and deletes each
 * after it reports that it is finished.
 */
#include "script/sleep/ScriptSleepHandler.h"

#include "containers/List.h"

namespace {

List<ScriptSleepHandler*>& Orphans() {
    static List<ScriptSleepHandler*> sOrphans;
    return sOrphans;
}

}  // namespace

void ScriptSleepHandler::AddOrphan(ScriptSleepHandler* handler) {
    if (handler == nullptr)
        return;
    if (handler->IsFinished()) {
        delete handler;
        return;
    }
    Orphans().push_back(handler);
}

void ScriptSleepHandler::PollOrphans() {
    List<ScriptSleepHandler*>& orphans = Orphans();
    for (auto it = orphans.begin(); it != orphans.end();) {
        ScriptSleepHandler* handler = *it;
        if (!handler->IsFinished())
            handler->Poll();
        // Asked again after Poll, so a handler that finishes in this pass also goes in it. The
        // erase supplies the next position.
        if (handler->IsFinished()) {
            it = orphans.erase(it);
            delete handler;
        } else {
            ++it;
        }
    }
}

int32_t ScriptSleepHandler::GetOrphanCount() {
    return static_cast<int32_t>(Orphans().size());
}

#pragma once
// ChoreWalk: the path of chores a walk over cuts, base chores and sub-chores has entered.
// Entering a chore already on the path, or going deeper than kChoreMaxDepth, is refused
// with a console message naming the walk, so that a chore that names itself, directly or
// through a cut, ends the walk instead of exhausting the stack. A linked resource of a cut
// that names the base chore (or another cut) being walked is a back reference by design: the
// walks pass over it without a message (Follows).
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreResource.h"
#include "containers/DCArray.h"

class ChoreWalk {
public:
    explicit ChoreWalk(const char* what) : mpWhat(what) {}
    ChoreWalk(const ChoreWalk&) = delete;
    ChoreWalk& operator=(const ChoreWalk&) = delete;

    // Puts `chore` on the path; false, with a message, when it is on it or the path is full.
    bool Enter(const Chore* chore);
    // Takes the last chore off the path.
    void Leave() { mPath.Truncate(mPath.GetSize() - 1); }
    // Whether a cycle or the depth limit stopped the walk somewhere.
    bool WasRefused() const { return mbRefused; }
    // Whether the walk goes on into `chore` through `resource`: not when the resource is
    // linked (0x2000) and the chore is on the path already.
    bool Follows(const ChoreResource& resource, const Chore* chore) const;

private:
    const char* mpWhat;
    DCArray<const Chore*> mPath;
    bool mbRefused = false;
};

// Enters a chore for the lifetime of the guard; Entered() tells whether it was let in.
class ChoreWalkScope {
public:
    ChoreWalkScope(ChoreWalk& walk, const Chore* chore) : mWalk(walk), mbEntered(walk.Enter(chore)) {}
    ~ChoreWalkScope() {
        if (mbEntered)
            mWalk.Leave();
    }
    ChoreWalkScope(const ChoreWalkScope&) = delete;
    ChoreWalkScope& operator=(const ChoreWalkScope&) = delete;
    bool Entered() const { return mbEntered; }

private:
    ChoreWalk& mWalk;
    bool mbEntered;
};

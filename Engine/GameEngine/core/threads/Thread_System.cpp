/*
 * Starts a system thread on a static function that turns its untyped argument back into the
 * object, then calls the parameters' entry function between BeginBody and EndBody.
 */
#include "core/threads/Thread_System.h"

bool Thread_System::Start() {
    const char* name = mParams.mName.empty() ? nullptr : mParams.mName.c_str();
    if (!mThread.CreateSuspended(&Thread_System::Run, this, mParams.mStackSize, name))
        return false;
    mThread.Release();
    return true;
}

void Thread_System::Join() { mThread.Join(); }

bool Thread_System::WaitFor(uint32_t milliseconds) { return mThread.WaitFor(milliseconds); }

void Thread_System::Run(void* self) {
    Thread_System& thread = *static_cast<Thread_System*>(self);
    thread.BeginBody();
    thread.mParams.mpEntry(thread.mParams.mpArgument);
    thread.EndBody();
}

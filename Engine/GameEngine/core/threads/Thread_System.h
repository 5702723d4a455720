#pragma once
// The engine thread over the os layer's SystemThread: created suspended with its name and
// stack size, then released to run its body. Made only by Thread::Create.
#include "core/threads/Thread.h"
#include "os/threads/SystemThread.h"

class Thread_System final : public Thread {
public:
    explicit Thread_System(const ThreadParams& params) : Thread(params) {}
    // A thread that still runs is joined by mThread's destructor, while the record and the
    // parameters in the base, which its body uses, still exist.
    ~Thread_System() override = default;

    // Creates the system thread suspended, named after the parameters when the name is not
    // empty, and releases it. False when the system refuses; nothing runs then.
    bool Start();
    void Join() override;
    bool WaitFor(uint32_t milliseconds) override;

private:
    static void Run(void* self);

    SystemThread mThread;
};

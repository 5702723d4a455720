#pragma once
// Runs the Lua text of a script node as a script thread of its own, with `self` bound to the
// run's script table: every script node of one run shares state through `self`, while other
// names read and write the real globals. A blocking node holds the dialog until its thread has
// finished; a non-blocking one completes at once. A node marked to run on instance retire only
// queues its text in "post_exit_script_calls", run when the dialog ends. Evaluation runs never
// run or queue a text; a halt ends the node but leaves its thread running.
//
// The text loads as source only (precompiled chunks are refused: they are not verified).
#include "core/base/WeakPtr.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"

class ScriptThread;

class DlgNodeInstanceScript : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceScript>(this)); }
    int32_t Update() override;

    WeakPtr<ScriptThread> mThread;

private:
    // Compiles the text, binds `self` and runs it until it first waits or ends.
    void StartText(const String& text);
    bool ThreadRunning() const;
};

/*
 * Routes the two termination signals to the message loop, and can give them back their default
 * action.
 */
#include "app/QuitSignals.h"

#include <csignal>

#include "app/MessageLoop.h"

namespace {

void OnQuitSignal(int) {
    MessageLoop::RequestQuitFromSignal();
}

void SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallQuitSignalHandlers() {
    SetHandler(SIGTERM, &OnQuitSignal);
    SetHandler(SIGINT, &OnQuitSignal);
}

void RemoveQuitSignalHandlers() {
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
}

#include "engine/process/QuitSignals.h"

#include <csignal>

#include "app/window/MessageLoop.h"

namespace {

void SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

// The first signal asks for a clean quit; the signal's default comes back, so a second one
// ends a program that no longer answers.
void OnQuitSignal(int signalNumber) {
    MessageLoop::RequestQuitFromSignal();
    SetHandler(signalNumber, SIG_DFL);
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

/*
 * Runs Xvfb as a child process and learns its display number through a pipe. Start forks, waits
 * for one line from the child and turns it into the DISPLAY value; Stop ends and reaps the child.
 * A positive mPid means there is a child to reap, so Start records it before waiting and can use
 * Stop to clean up its own failure.
 */
#include "support/host/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Reads what Xvfb writes on `fd` until a newline or `deadline`.
std::string XvfbReadLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
        // Recomputed each round, so output arriving in small pieces cannot extend the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, int(left.count())) <= 0)
            break;
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    return line;
}

}  // namespace

bool XvfbServer::Start(int width, int height, std::string* pWhy) {
    // A second Start replaces the server instead of losing track of the first process.
    Stop();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *pWhy = "no pipe for Xvfb";
        return false;
    }
    const std::string fd = std::to_string(pipeFds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = fork();
    if (pid == 0) {
        // The write end stays open across exec: Xvfb writes its display number there.
        fcntl(pipeFds[1], F_SETFD, 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the exit handlers and destructors copied from
        // the parent.
        _exit(127);
    }
    // With the parent's copy closed, the read sees end of file as soon as the child dies, instead
    // of waiting out the deadline.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        *pWhy = "cannot start Xvfb";
        return false;
    }
    mPid = pid;
    const std::string line = XvfbReadLine(pipeFds[0], std::chrono::steady_clock::now() + std::chrono::seconds(10));
    close(pipeFds[0]);
    const size_t end = line.find('\n');
    if (end == std::string::npos || end == 0) {
        Stop();
        *pWhy = "Xvfb named no display within ten seconds (is it installed? scripts/setup.sh installs it)";
        return false;
    }
    // Built aside and moved in: GCC 12 reports a false -Wrestrict on assigning into the member.
    std::string display(1, ':');
    // The line "3\n" gives ":3".
    display.append(line, 0, end);
    mDisplay = std::move(display);
    return true;
}

void XvfbServer::Stop() {
    if (mPid <= 0)
        return;
    kill(mPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With WNOHANG, 0 means the child is still running.
    while (waitpid(mPid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the id may be reused by another process, so it must not be signalled again.
    mPid = -1;
    mDisplay.clear();
}

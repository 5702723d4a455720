#pragma once
// An X server of the test's own (Xvfb) for the window tests: it takes the first free display
// (-displayfd reports which), and Stop ends the server this object started, by its process id.
// Every wait is time-limited.
#include <sys/types.h>

#include <string>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one screen of width x height at 24 bits. False, with the reason, when
    // it cannot be started or names no display within ten seconds.
    bool Start(int width, int height, std::string* pWhy);
    // Ends the server (SIGTERM, then SIGKILL after five seconds) and reaps it.
    void Stop();
    // ":<n>", the value for DISPLAY.
    const std::string& GetDisplay() const { return mDisplay; }

private:
    pid_t mPid = -1;
    std::string mDisplay;
};

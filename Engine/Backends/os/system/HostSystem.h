#pragma once
// What the platform object asks of the system about the machine and the user's session: the
// host name, the user's language, whether a debugger traces the process, whether a host name
// resolves, and opening a web page in the user's browser.
#include <string>

// The machine's host name; empty when the system gives none.
std::string GetHostMachineName();
// The language part of the user's message locale: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty, up to its '_', '.' or '@' ("fr" for "fr_FR.UTF-8"); lower case.
// Empty when none is set, and for "C" and "POSIX".
std::string GetUserLanguageCode();
// Whether a debugger (or any tracer) is attached, from TracerPid of /proc/self/status.
bool IsProcessTraced();
// Whether `hostName` resolves to an address. Blocks for as long as resolution takes.
bool CanResolveHost(const char* hostName);

// Whether `url` may be handed to the browser: "http://" or "https://" (any case) followed
// by a host, no space or control character, at most kMaxWebAddressLength bytes.
constexpr size_t kMaxWebAddressLength = 4096;
bool IsWebAddress(const std::string& url);
// Starts `xdg-open` (found through PATH) with `url` as its one argument, never through a
// shell, and does not wait for it. False when the address is refused (IsWebAddress) or the
// program cannot be started. One thread only (the main thread).
bool OpenWebPage(const std::string& url);
// Starts `xdg-open` with `target` (a web address or a file path the caller has checked) as
// its one argument, never through a shell, and does not wait for it. False for an empty
// target, one starting with '-' (it would read as an option) or when the program cannot be
// started.
bool OpenWithDesktopOpener(const std::string& target);
// Collects the openers that have ended, so that none lingers as a zombie; the number still
// running. Called at each OpenWebPage and by the platform's per-pass update.
int ReapWebPageOpeners();

#pragma once
// Bad input fails loudly and returns, never crashes. Each macro tests a condition that marks
// bad data or a broken precondition; when it holds, it prints one line to the engine console
// at kConsoleLevel_Error ("ERROR: <message> (at <file>:<line>)") and returns from the calling
// function:
//
//     KV_FAIL_COND_V_MSG(count > bytesLeft / 4, false, "Truncated array in '%s'", name);
//     KV_FAIL_COND_MSG(pAgent == nullptr, "No agent named '%s'", name.c_str());
//
// The message is printf-style; the forms without _MSG print the failed condition instead.

// Prints the failure line for the macros below; `format` is printf-style.
[[gnu::format(printf, 3, 4)]] void KVReportFailure(const char* file, int line, const char* format, ...);

#define KV_FAIL_COND_V_MSG(condition, returnValue, ...)        \
    do {                                                       \
        if (condition) [[unlikely]] {                          \
            KVReportFailure(__FILE__, __LINE__, __VA_ARGS__);  \
            return returnValue;                                \
        }                                                      \
    } while (false)

#define KV_FAIL_COND_MSG(condition, ...)                       \
    do {                                                       \
        if (condition) [[unlikely]] {                          \
            KVReportFailure(__FILE__, __LINE__, __VA_ARGS__);  \
            return;                                            \
        }                                                      \
    } while (false)

#define KV_FAIL_COND_V(condition, returnValue) \
    KV_FAIL_COND_V_MSG(condition, returnValue, "%s", "Condition \"" #condition "\" is true.")

#define KV_FAIL_COND(condition) KV_FAIL_COND_MSG(condition, "%s", "Condition \"" #condition "\" is true.")

// Prints the failure line without returning, for failures the caller recovers from.
#define KV_ERROR_MSG(...) KVReportFailure(__FILE__, __LINE__, __VA_ARGS__)

#include "core/console/ErrorMacros.h"

#include <cstdarg>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"

void KVReportFailure(const char* file, int line, const char* format, ...) {
    char message[ConsoleBase::kPrintfSpace / 2];
    va_list arguments;
    va_start(arguments, format);
    FormatTruncatedV(message, sizeof(message), format, arguments);
    va_end(arguments);
    const char* slash = file != nullptr ? std::strrchr(file, '/') : nullptr;
    const char* fileName = slash != nullptr ? slash + 1 : (file != nullptr ? file : "?");
    ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "ERROR: %s (at %s:%d)\n", message, fileName, line);
}

// The readable dialog sources the game-data tool builds dialogs from: graph dialogs
// ("*.dlog.txt", DlgSourceReader) and classic dialog resources ("*.dlg.txt",
// DialogResourceSourceReader). Every input goes through both readers: each either builds its
// dialog or refuses the text with a message, and a graph dialog it builds is finished.
#include <cstdlib>

#include "FuzzSupport.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/classic/DialogResourceSourceReader.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/dlg/DlgSourceReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    const String text(reinterpret_cast<const char*>(data), size);
    {
        Dlg dlg;
        dlg.mName = "fuzz.dlog";
        DlgSourceReader reader(dlg);
        String error;
        int line = -1;
        if (!reader.ReadText(text, &error, &line) && error.empty())
            std::abort();  // a refusal always says why
    }
    {
        DialogResource resource;
        DialogResourceSourceReader reader(resource);
        String error;
        int line = -1;
        if (!reader.ReadText(text, &error, &line) && error.empty())
            std::abort();
    }
    return 0;
}

#pragma once
// The leaves of a classic dialog resource: a spoken line (an exchange's element) and a
// display text (listed by the resource), each naming its language record.
//
// Stored layouts: DialogLine  Baseclass_DialogBase, mLangResProxy
//                 DialogText  Baseclass_DialogBase, mName (String), mLangResProxy
#include "dialog/classic/DialogBase.h"
#include "voice/language/LanguageResourceProxy.h"

class PropertySet;

// What a line export writes besides the six fixed columns, and what it cuts from the text.
struct LineExportOptions {
    bool mbRemoveActCommands = false;   // with mbRemoveLookCommands also plain stops
    bool mbListActCommands = false;     // an act commands column
    bool mbRemoveLookCommands = false;
    bool mbListLookCommands = false;    // a look commands column
    bool mbStripNotes = false;          // every "[...]" span leaves the text
    bool mbListNotes = false;           // a notes column
    bool mbCheckVoiceFile = false;      // a column: "EXISTS" when "<id>.wav" is found
    bool mbKnownActorsOnly = false;     // nothing for a speaker no agent plays
};

class DialogLine : public DialogBase {
public:
    static constexpr const char* kDefaultPropsName = "Default_Dialog_Line.prop";

    DialogLine() { mDialogElemType = eLine; }
    explicit DialogLine(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eLine; }
    // The shared part (CopyBase), then the proxy; uid, parent and task stay the new line's.
    DialogLine(const DialogLine& other);
    DialogLine& operator=(const DialogLine& other);

    int GetID() const override;
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    // Points the line at record newID when it names oldID now; nothing is refreshed.
    virtual void ReplaceLangResID(int oldID, int newID);
    // One tab-separated row (no line end): record id, resource name, speaker, text, number
    // left-padded with "0" to width, shared, then the columns the options ask for. Empty
    // when the options want known actors only and no agent plays the speaker.
    void ExportRow(String& out, int number, int width, const LineExportOptions* options);
    // True with an empty report when every "{...}" piece parses as an acting command for the
    // speaker; false with a heading and one "- piece" line per failure otherwise.
    bool ValidateActingCommands(String& report);
    // The cached "Default_Dialog_Line.prop"; empty when it is not cached (nothing loads).
    static Handle<PropertySet> GetDefaultProps();
    // Registers an empty, non-purgeable "Default_Dialog_Line.prop" in the object cache.
    static Handle<PropertySet> CreateDefaultProps();

    LanguageResourceProxy mLangResProxy;

private:
    // Lists and cuts the "{...}" pieces of `text` as the options ask.
    static void CutActingCommands(String& text, const String& speaker, const LineExportOptions& options,
                                  String& acts, String& looks);
};

class DialogText : public DialogBase {
public:
    DialogText() { mDialogElemType = eText; }
    explicit DialogText(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eText; }
    DialogText(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
        mDialogElemType = eText;
    }
    // The shared part (CopyBase), the name, then the proxy.
    DialogText(const DialogText& other);
    DialogText& operator=(const DialogText& other);

    int GetID() const override;
    const String& GetName(int) const override { return mName; }
    String GetDisplayName(bool) override { return mName; }
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    LanguageResourceProxy& GetLangResProxy() { return mLangResProxy; }

    String mName;
    LanguageResourceProxy mLangResProxy;
};

KV_META_CLASS_NAME(DialogLine)
KV_META_CLASS_NAME(DialogText)
KV_META_DECLARE_TYPE(DialogLine)
KV_META_DECLARE_TYPE(DialogText)

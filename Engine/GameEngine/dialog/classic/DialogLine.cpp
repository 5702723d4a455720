/*
 * Implements the two leaves of a classic dialog, the spoken line and the display text, whose
 * content is a language proxy. Most of the work concerns a line's text: ExportRow reads text and
 * speaker, has CutActingCommands list and remove the "{...}" pieces, and joins the results into
 * one row. ValidateActingCommands splits the same kind of pieces but only reports those that do
 * not parse. The cuts work on local copies, so exporting does not edit the line's text. Ids come
 * from the owning resource, and the description functions make both types known to the meta
 * system.
 */
#include "dialog/classic/DialogLine.h"

#include <vector>

#include "acting/commands/ActingCommand.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "core/text/DialogMarkup.h"
#include "dialog/classic/DialogResource.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// A line is made, built, copied and destroyed through its description.
struct DialogLineLifecycle {
    static void CopyConstruct(void* pStorage, const void* pSource) {
        // The storage is raw memory that the caller provides, large enough and aligned for a
        // DialogLine. With either pointer null nothing is built.
        if (pStorage != nullptr && pSource != nullptr)
            new (pStorage) DialogLine(*static_cast<const DialogLine*>(pSource));
    }
    static constexpr MetaLifecycleTable kTable{&DialogLifecycle<DialogLine>::Create,
                                               &DialogLifecycle<DialogLine>::Delete,
                                               &DialogLifecycle<DialogLine>::Construct,
                                               &CopyConstruct,
                                               &DialogLifecycle<DialogLine>::Destroy,
                                               &DialogBaseResolveConcrete};
};

// A text is made only by its resource: creation through the description yields null.
struct DialogTextLifecycle {
    static void* Create() { return nullptr; }
    // The slots go by position, as in the line's table above: the two nulls stand for construct
    // and copy construct. A text can therefore be deleted and destroyed through its description,
    // but not built or copied.
    static constexpr MetaLifecycleTable kTable{&Create,   &DialogLifecycle<DialogText>::Delete,
                                               nullptr,   nullptr,
                                               &DialogLifecycle<DialogText>::Destroy, &DialogBaseResolveConcrete};
};

// Asked whether it supports something, a text says yes and does nothing else.
int DialogTextDeclareSupport(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

const char kActingFailureHeading[] =
    "The following acting commands failed to parse:\n"
    "-----------------------------------------------------\n";

// The pieces of `pieces` joined as "{piece}, {piece}" (with the given delimiters).
void AppendListed(String& column, const char* open, const String& piece, const char* close, bool last) {
    column += open;
    column += piece;
    column += close;
    // The caller says which piece is the last, so no separator trails: "a" and "b" in brackets
    // become "[a], [b]".
    if (!last)
        column += ", ";
}

String PadNumber(int number, int width) {
    String digits = String::Format("%d", number);
    // The width is tested for being positive before the cast, since a negative one would turn into
    // a huge size. Number 7 with width 3 gives "007"; 1234 with width 3 stays "1234".
    if (width > 0 && digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

void DialogLineDescribe(MetaClassDescription* desc) {
    using L = DialogLine;
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sSerialize;
    desc->mpLifecycle = &DialogLineLifecycle::kTable;
    MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &MetaOperation_Serialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<L, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mLangResProxy", KV_META_OFFSET_OF(L, mLangResProxy),
                GetTypeDescription<LanguageResourceProxy>());
}

void DialogTextDescribe(MetaClassDescription* desc) {
    using T = DialogText;
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sDeclareSupport;
    desc->mpLifecycle = &DialogTextLifecycle::kTable;
    // Unlike the line, the text registers no serialize operation of its own here, only the answer
    // about support.
    MetaAddOperation(desc, sDeclareSupport, eMetaOperation_DeclareSupport, &DialogTextDeclareSupport);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<T, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mLangResProxy", KV_META_OFFSET_OF(T, mLangResProxy),
                GetTypeDescription<LanguageResourceProxy>());
}

}  // namespace

DialogLine::DialogLine(const DialogLine& other) : DialogBase(other.mpOwner) {
    CopyBase(other);
    // The copy constructor sets the kind itself; assignment leaves it alone, because its target
    // was already constructed as a line.
    mDialogElemType = eLine;
    mLangResProxy = other.mLangResProxy;
}

DialogLine& DialogLine::operator=(const DialogLine& other) {
    if (this != &other) {
        CopyBase(other);
        mLangResProxy = other.mLangResProxy;
    }
    return *this;
}

void DialogLine::ReplaceLangResID(int oldID, int newID) {
    // Calls made one after another can chain: replacing 5 by 6 and then 6 by 7 leaves a line that
    // named 5 at 7. The order matters when old and new ids overlap.
    if (mLangResProxy.mLangID == oldID)
        mLangResProxy.mLangID = newID;
}

void DialogLine::ExportRow(String& out, int number, int width, const LineExportOptions* options) {
    // The row is cleared first, so the early return for an unmapped speaker leaves it empty, not
    // holding the caller's earlier content.
    out = String();
    String text = mLangResProxy.GetText(true);
    const String speaker = mLangResProxy.GetPrefix(false);
    String notes, acts, looks, voice;
    if (options != nullptr) {
        if (options->mbKnownActorsOnly && !ActorAgentMapper::IsActorMapped(speaker))
            return;
        if (options->mbCheckVoiceFile) {
            // The voice file is named after the language record: record 1234 looks for "1234.wav".
            // When it is not found the column stays, but empty.
            const String voiceName = String::Format("%d.wav", mLangResProxy.mLangID);
            if (ResourceFinder::LocateConcrete(Symbol(voiceName)))
                voice = "EXISTS";
        }
        std::vector<String> pieces;
        // The notes are split off before any stripping, so they can be listed and removed in the
        // same export.
        DialogMarkup::SplitTextIntoRanges(text, pieces, DialogMarkup::kBracketOpen, DialogMarkup::kBracketClose);
        if (options->mbListNotes)
            for (size_t i = 0; i < pieces.size(); ++i)
                AppendListed(notes, "[", pieces[i], "]", i + 1 == pieces.size());
        if (options->mbStripNotes)
            text = DialogMarkup::RemoveDelimitedSpans(text, DialogMarkup::kBracketOpen, DialogMarkup::kBracketClose);
        // This runs after the notes are stripped, so a "{...}" inside a removed "[...]" is neither
        // listed nor cut as a command.
        CutActingCommands(text, speaker, *options, acts, looks);
        // A requested column brings its own leading tab even when it is empty, which keeps the
        // columns aligned between rows. With notes and voice asked for, no note and a voice file
        // found, the row ends in "\t\tEXISTS".
        const auto tabbed = [](String& column) { column.insert(0, 1, '\t'); };
        if (options->mbListNotes)
            tabbed(notes);
        if (options->mbListActCommands)
            tabbed(acts);
        if (options->mbListLookCommands)
            tabbed(looks);
        if (options->mbCheckVoiceFile)
            tabbed(voice);
    }
    // The six fixed columns are always written once this point is reached. No tab follows the
    // shared flag, because the optional columns carry theirs in front.
    out = String::Format("%d\t", mLangResProxy.mLangID);
    out += GetOwnerName();
    out += "\t";
    out += speaker;
    out += "\t";
    out += text;
    out += "\t";
    out += PadNumber(number, width);
    out += "\t";
    out += mLangResProxy.GetShared() ? "true" : "false";
    out += notes;
    out += acts;
    out += looks;
    out += voice;
}

void DialogLine::CutActingCommands(String& text, const String& speaker, const LineExportOptions& options,
                                   String& acts, String& looks) {
    std::vector<String> pieces;
    std::vector<TRange<int32_t>> ranges;
    // The ranges match the pieces by index: ranges[i] is the place of pieces[i] in the text, which
    // the cutting below relies on.
    DialogMarkup::SplitTextIntoRanges(text, pieces, DialogMarkup::kBraceOpen, DialogMarkup::kBraceClose, &ranges);
    int actCount = 0;
    int lookCount = 0;
    // This first pass only counts, so that the second knows which piece ends each list. For act,
    // look, act the counts are 2 and 1: the first act gets a separator, the second act and the
    // look do not.
    for (const String& piece : pieces) {
        const ActingCommand command(piece, speaker);
        actCount += command.mTargetKind == ActingCommand::eTargetAct ? 1 : 0;
        lookCount += command.mTargetKind == ActingCommand::eTargetLook ? 1 : 0;
    }
    // Ranges are collected and removed together at the end. Cutting at once would shift the text
    // and make the later ranges point at the wrong places.
    std::vector<TRange<int32_t>> cut;
    int actsSeen = 0;
    int looksSeen = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Whether the parse succeeded is not asked: an unparsed piece has no target.
        const ActingCommand command(pieces[i], speaker);
        if (command.mTargetKind == ActingCommand::eTargetAct) {
            if (options.mbListActCommands)
                AppendListed(acts, "{", pieces[i], "}", ++actsSeen == actCount);
            if (options.mbRemoveActCommands)
                cut.push_back(ranges[i]);
        } else if (command.mTargetKind == ActingCommand::eTargetLook) {
            if (options.mbListLookCommands)
                AppendListed(looks, "{", pieces[i], "}", ++looksSeen == lookCount);
            if (options.mbRemoveLookCommands)
                cut.push_back(ranges[i]);
        } else if (command.mActionKind == ActingCommand::eActionStop && options.mbRemoveActCommands &&
                   options.mbRemoveLookCommands) {
            // A stop with neither target goes only when act and look commands are both removed;
            // while one kind stays, the stop stays too. It is not listed in either column.
            cut.push_back(ranges[i]);
        }
    }
    text = DialogMarkup::RemoveRanges(text.c_str(), cut);
}

bool DialogLine::ValidateActingCommands(String& report) {
    String text = mLangResProxy.GetText(false);
    String speaker;
    // When the first read finds no text, both text and speaker are fetched again with the flag
    // set, so that the pair is read the same way.
    if (text.empty()) {
        text = mLangResProxy.GetText(true);
        speaker = mLangResProxy.GetPrefix(true);
    } else {
        speaker = mLangResProxy.GetPrefix(false);
    }
    std::vector<String> pieces;
    DialogMarkup::SplitTextIntoRanges(text, pieces, DialogMarkup::kBraceOpen, DialogMarkup::kBraceClose);
    // The heading is written in advance and thrown away at the end if nothing failed.
    report = kActingFailureHeading;
    bool allParsed = true;
    for (const String& piece : pieces) {
        ActingCommand command;
        // Parse is called explicitly because its result matters here. The loop goes on after a
        // failure, so the report names every bad piece; a text without braces has no pieces and
        // passes.
        if (!command.Parse(piece, speaker)) {
            allParsed = false;
            report += "- ";
            report += piece;
            report += "\n";
        }
    }
    if (allParsed)
        report = String();
    return allParsed;
}

Handle<PropertySet> DialogLine::GetDefaultProps() { return FindDefaultProps(kDefaultPropsName); }

Handle<PropertySet> DialogLine::CreateDefaultProps() {
    // The set is registered without any values, unlike the item's default set, which fills in its
    // starting state.
    return RegisterDefaultProps(kDefaultPropsName, new PropertySet());
}

int DialogLine::GetID() const { return mpOwner != nullptr ? mpOwner->FindLineID(this) : 0; }

void DialogLine::VisitLangResIDs(DialogLangResSink& ids, bool, bool) const {
    // Both flags are ignored: a line's record is reported even when display texts are skipped, and
    // a line has no children to visit.
    if (mLangResProxy.HasResource())
        ids.Add(mLangResProxy.mLangID);
}

MetaClassDescription* DialogLine::GetMetaClassDescription() const { return GetTypeDescription<DialogLine>(); }

DialogText::DialogText(const DialogText& other) : DialogBase(other.mpOwner) {
    CopyBase(other);
    mDialogElemType = eText;
    mName = other.mName;
    mLangResProxy = other.mLangResProxy;
}

DialogText& DialogText::operator=(const DialogText& other) {
    if (this != &other) {
        CopyBase(other);
        mName = other.mName;
        mLangResProxy = other.mLangResProxy;
    }
    return *this;
}

int DialogText::GetID() const { return mpOwner != nullptr ? mpOwner->FindTextID(this) : 0; }

void DialogText::VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool) const {
    // Here skipTexts does apply, since this record is a display text. A proxy without a resource
    // adds nothing.
    if (!skipTexts && mLangResProxy.HasResource())
        ids.Add(mLangResProxy.mLangID);
}

MetaClassDescription* DialogText::GetMetaClassDescription() const { return GetTypeDescription<DialogText>(); }

MetaClassDescription* MetaTypeDescriptor<DialogLine>::Get() {
    return MetaBuildDescription<DialogLine>(&DialogLineDescribe);
}
MetaClassDescription* MetaTypeDescriptor<DialogText>::Get() {
    return MetaBuildDescription<DialogText>(&DialogTextDescribe);
}

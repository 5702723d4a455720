/*
 * Implements an exchange whose mElems array gives the order of its lines and notes, while the
 * lines themselves live in the owning resource and the notes in mNotes. An element holds just an
 * id and a type, so line access goes from line index to element position to id, and from there to
 * a lookup in mpOwner. Code that adds or removes children must therefore change both the element
 * list and the store behind it. Copying and moving make new lines in the target's resource and
 * stamp or keep ids accordingly. The description functions at the top register the stored members
 * and let type collection reach the lines.
 */
#include "dialog/classic/DialogExchange.h"

#include "animation/chores/Chore.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"

namespace {

// The stored form of one element is two int32 members. mType is registered as a plain int32 that
// carries enum values, so its width does not depend on an enum description.
void DialogExchangeDescribeElem(MetaClassDescription* desc) {
    using E = DialogExchange::ExchangeElem;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(E, mID), GetTypeDescription<int32_t>());
    members.Add(sMembers[1], "mType", KV_META_OFFSET_OF(E, mType), GetTypeDescription<int32_t>(),
                kMetaMember_EnumValues);
}

// 28: the exchange itself or its members; with bit 0 of the request's flags (follow owned
// elements) then every line, in element order.
int DialogExchangeCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                void* pUserData) {
    auto& exchange = *static_cast<DialogExchange*>(pObj);
    // The default operation covers the exchange and its described members. Lines are held there
    // just as integer ids, so it cannot reach them, and the loop below resolves each id through
    // the owner and runs the operation on the line object itself.
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    auto* request = static_cast<CollectRequest*>(pUserData);
    // Without an owner no id can be resolved, so the result is then limited to what the default
    // operation collected.
    if (request == nullptr || (request->GetFlags() & 0x1) == 0 || exchange.GetOwner() == nullptr)
        return eMetaOp_Succeed;
    DArray<int> lines;
    exchange.CollectLineIDs(lines);
    for (int id : lines)
        if (Ptr<DialogLine> line = exchange.GetOwner()->GetLine(id))
            Meta_RunOperation(eMetaOperation_CollectByType, line.Get(), GetTypeDescription<DialogLine>(), nullptr,
                              pUserData);
    return eMetaOp_Succeed;
}

// 4: exchanges declare nothing more.
int DialogExchangeDeclareSupport(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

void DialogExchangeDescribe(MetaClassDescription* desc) {
    using X = DialogExchange;
    // The array sizes must match the Add calls below, ten members and three operations; a new
    // member needs a larger array as well as its own index.
    static MetaMemberRecord sMembers[10];
    static MetaOperationEntry sOperations[3];
    desc->mpLifecycle = &DialogElementLifecycle<X>::kTable;
    // Members are added in the stored order, which differs from the order of declaration in the
    // class: mElems is declared last but comes second here. Reordering these calls would change
    // the layout.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<X, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mElems", KV_META_OFFSET_OF(X, mElems),
                GetTypeDescription<DArray<DialogExchange::ExchangeElem>>());
    members.Add(sMembers[2], "mBranchLink", KV_META_OFFSET_OF(X, mBranchLink), GetTypeDescription<String>());
    members.Add(sMembers[3], "mEnterScript", KV_META_OFFSET_OF(X, mEnterScript), GetTypeDescription<String>());
    members.Add(sMembers[4], "mExitScript", KV_META_OFFSET_OF(X, mExitScript), GetTypeDescription<String>());
    members.Add(sMembers[5], "mDispTextProxy", KV_META_OFFSET_OF(X, mDispTextProxy),
                GetTypeDescription<LanguageResourceProxy>());
    members.Add(sMembers[6], "mExitTrigger", KV_META_OFFSET_OF(X, mExitTrigger), GetTypeDescription<int32_t>());
    members.Add(sMembers[7], "mhChore", KV_META_OFFSET_OF(X, mhChore), GetTypeDescription<Handle<Chore>>());
    members.Add(sMembers[8], "mhTexture", KV_META_OFFSET_OF(X, mhTexture), GetTypeDescription<Handle<K3Texture>>());
    members.Add(sMembers[9], "mNotes", KV_META_OFFSET_OF(X, mNotes), GetTypeDescription<NoteCollection>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &DialogExchangeDeclareSupport);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_CollectByType, &DialogExchangeCollectByType);
}

}  // namespace

// The owner is passed to the base before the assignment runs, because operator= creates the copied
// lines in mpOwner and skips every line while that is null.
DialogExchange::DialogExchange(const DialogExchange& other) : DialogBase(other.mpOwner) {
    mDialogElemType = eExchange;
    *this = other;
}

DialogExchange& DialogExchange::operator=(const DialogExchange& other) {
    // Assigning an exchange to itself must stop here, as RemoveChildren would otherwise empty the
    // source before it is read.
    if (this == &other)
        return *this;
    RemoveChildren();
    CopyBase(other);
    mBranchLink = other.mBranchLink;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mDispTextProxy = other.mDispTextProxy;
    mNotes = other.mNotes;
    mExitTrigger = other.mExitTrigger;
    mhChore = other.mhChore;
    // The picture stays with the exchange it was set on: copies start without one.
    for (const ExchangeElem& elem : other.mElems) {
        // A note element is copied with its id unchanged, which fits because mNotes was taken over
        // as a whole above. A line element needs a new id, since its line is duplicated.
        if (elem.mType == eElemNote) {
            mElems.AddElement(elem);
            continue;
        }
        // The source line is read from the other exchange's resource and the copy goes into this
        // one's, so the two owners may differ. A line that is missing or cannot be added is left
        // out, and the copy then has fewer elements than the source.
        Ptr<DialogLine> source = other.mpOwner != nullptr ? other.mpOwner->GetLine(elem.mID) : Ptr<DialogLine>();
        Ptr<DialogLine> line;
        if (!source || mpOwner == nullptr || mpOwner->AddLineCopy(*source, &line) == 0)
            continue;
        line->SetParentUID(mUID);
        mElems.AddElement(ExchangeElem{line->GetID(), eElemLine});
    }
    return *this;
}

// When HasRule holds but FindRule returns null, the exchange still counts as available; just a
// rule that is found and whose conditions fail holds it back.
bool DialogExchange::IsAvailable() { return !HasRule() || FindRule() == nullptr || FindRule()->TestConditions(); }

// The id is not kept in the exchange but looked up by address in the resource; 0 stands for no
// owner.
int DialogExchange::GetID() const { return mpOwner != nullptr ? mpOwner->FindExchangeID(this) : 0; }

void DialogExchange::CollectLineIDs(DArray<int>& out) const { GetElementIDs(eElemLine, out); }

bool DialogExchange::IsValid() const {
    bool valid = mUID != 0;
    DArray<int> lines;
    CollectLineIDs(lines);
    for (int id : lines) {
        Ptr<DialogLine> line = mpOwner != nullptr ? mpOwner->GetLine(id) : Ptr<DialogLine>();
        // A line id that resolves to nothing does not make the exchange invalid. Just a line that
        // exists and reports itself invalid does, or a zero mUID.
        if (line && !line->IsValid())
            valid = false;
    }
    return valid;
}

void DialogExchange::UpdateParentIDs() {
    DArray<int> lines;
    CollectLineIDs(lines);
    for (int id : lines)
        if (Ptr<DialogLine> line = mpOwner != nullptr ? mpOwner->GetLine(id) : Ptr<DialogLine>())
            line->SetParentUID(mUID);
}

void DialogExchange::RemoveChildren() {
    // Lines go first, through RemoveLastLine, so that each one also leaves the resource; clearing
    // mElems alone would leave them behind there. The loop ends because every successful call
    // takes one line element away, even if the resource did not hold the line.
    while (RemoveLastLine()) {
    }
    mElems.Clear();
    mNotes.Clear();
}

void DialogExchange::VisitLangResIDs(DialogLangResSink& ids, bool linesOnly, bool recurse) const {
    // linesOnly leaves out the exchange's own display text but is passed on to the lines, which
    // are visited only when recurse is set.
    if (!linesOnly && mDispTextProxy.HasResource())
        ids.Add(mDispTextProxy.mLangID);
    if (!recurse || mpOwner == nullptr)
        return;
    DArray<int> lines;
    CollectLineIDs(lines);
    for (int id : lines)
        if (Ptr<DialogLine> line = mpOwner->GetLine(id))
            line->VisitLangResIDs(ids, linesOnly, true);
}

MetaClassDescription* DialogExchange::GetMetaClassDescription() const {
    return GetTypeDescription<DialogExchange>();
}

int DialogExchange::GetNumLines() const {
    int count = 0;
    for (const ExchangeElem& elem : mElems)
        count += elem.mType == eElemLine ? 1 : 0;
    return count;
}

int DialogExchange::FindLineElement(int index) const {
    if (index < 0)
        return -1;
    for (int i = 0; i < mElems.GetSize(); ++i)
        if (mElems[i].mType == eElemLine && index-- == 0)
            return i;
    return -1;
}

Ptr<DialogLine> DialogExchange::GetLine(int index) const {
    const int position = FindLineElement(index);
    if (position < 0 || mpOwner == nullptr)
        return Ptr<DialogLine>();
    return mpOwner->GetLine(mElems[position].mID);
}

bool DialogExchange::HasLine(int lineID) const {
    for (const ExchangeElem& elem : mElems)
        if (elem.mType == eElemLine && elem.mID == lineID)
            return true;
    return false;
}

void DialogExchange::GetElementIDs(int type, DArray<int>& out) const {
    // The list is emptied first, so what the caller had in it is lost.
    out.Clear();
    for (const ExchangeElem& elem : mElems)
        if (elem.mType == type)
            out.AddElement(elem.mID);
}

String DialogExchange::GetDisplayName(bool refresh) {
    const String& own = mDispTextProxy.GetText(refresh);
    if (!own.empty())
        return own;
    Ptr<DialogLine> first = GetLine(0);
    return first ? first->mLangResProxy.GetText(refresh) : String();
}

Ptr<DialogLine> DialogExchange::AddNewLine() {
    Ptr<DialogLine> line;
    if (mpOwner == nullptr)
        return line;
    const int id = mpOwner->AddNewLine(&line);
    // An id of 0 means the resource made no line; the element list is then left as it was.
    if (id == 0)
        return Ptr<DialogLine>();
    mElems.AddElement(ExchangeElem{id, eElemLine});
    line->SetParentUID(mUID);
    return line;
}

Ptr<DialogLine> DialogExchange::AddLineCopy(const Ptr<DialogLine>& source) {
    if (!source)
        return Ptr<DialogLine>();
    Ptr<DialogLine> line = AddNewLine();
    if (line) {
        // The new line keeps the id it got from the resource in its element; the shared base part
        // and the language proxy are what it takes from the source.
        line->CopyBase(*source);
        line->mLangResProxy = source->mLangResProxy;
    }
    return line;
}

// Later elements move down by one (DArray has no removal of its own: the array is rebuilt).
void DialogExchange::RemoveElementAt(int position) {
    DArray<ExchangeElem> kept;
    for (int i = 0; i < mElems.GetSize(); ++i)
        if (i != position)
            kept.AddElement(mElems[i]);
    mElems = kept;
}

bool DialogExchange::RemoveLine(int index) {
    const int position = FindLineElement(index);
    if (position < 0)
        return false;
    // The id has to be read before RemoveElementAt, since afterwards this position holds the next
    // element or lies past the end.
    const int id = mElems[position].mID;
    RemoveElementAt(position);
    if (mpOwner != nullptr)
        mpOwner->RemoveResLine(id);
    return true;
}

bool DialogExchange::RemoveLastLine() {
    const int count = GetNumLines();
    return count > 0 && RemoveLine(count - 1);
}

Note* DialogExchange::AddNote() {
    Note* note = nullptr;
    const int32_t id = mNotes.AddNote(&note);
    // The element is added only once the note exists, so no element refers to a note that was
    // never made.
    if (note == nullptr)
        return nullptr;
    note->mName = GetOwnerName();
    mElems.AddElement(ExchangeElem{id, eElemNote});
    return note;
}

bool DialogExchange::RemoveLastNote() {
    // The search runs from the end and stops at the first note met, so lines standing after that
    // note stay in place and move down by one position.
    for (int i = mElems.GetSize() - 1; i >= 0; --i) {
        if (mElems[i].mType != eElemNote)
            continue;
        const int id = mElems[i].mID;
        RemoveElementAt(i);
        mNotes.RemoveNote(id);
        return true;
    }
    return false;
}

void DialogExchange::MoveElementsFrom(DialogExchange& other) {
    // Moving onto itself would clear the very elements that are to be taken over.
    if (&other == this)
        return;
    RemoveChildren();
    for (const ExchangeElem& elem : other.mElems) {
        // Note elements keep their ids and depend on mNotes being assigned after the loop; lines
        // are made anew, as each needs an id in this exchange's resource.
        if (elem.mType == eElemNote) {
            mElems.AddElement(elem);
            continue;
        }
        Ptr<DialogLine> source = other.mpOwner != nullptr ? other.mpOwner->GetLine(elem.mID) : Ptr<DialogLine>();
        if (!source)
            continue;
        if (Ptr<DialogLine> line = AddNewLine()) {
            line->CopyBase(*source);
            line->mLangResProxy = source->mLangResProxy;
        }
    }
    // Both steps must follow the loop and keep this order: RemoveChildren clears the other
    // exchange's notes and takes its lines out of their resource, so everything has to be copied
    // by then.
    mNotes = other.mNotes;
    other.RemoveChildren();
}

MetaClassDescription* MetaTypeDescriptor<DialogExchange>::Get() {
    return MetaBuildDescription<DialogExchange>(&DialogExchangeDescribe);
}
MetaClassDescription* MetaTypeDescriptor<DialogExchange::ExchangeElem>::Get() {
    return MetaBuildDescription<DialogExchange::ExchangeElem>(&DialogExchangeDescribeElem);
}

Handle<PropertySet> DialogExchange::GetDefaultProps() { return FindDefaultProps(kDefaultPropsName); }

Handle<PropertySet> DialogExchange::CreateDefaultProps() {
    // The set is registered under the same name that GetDefaultProps looks up, so this has to run
    // before that lookup can find anything.
    return RegisterDefaultProps(kDefaultPropsName, new PropertySet());
}

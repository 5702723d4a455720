/*
 * Implements the editing, copying, length and lookup operations of a chore, and the recursive
 * passes that follow its cuts, base chore and sub-chores. Resources and agents enter the owning
 * arrays through AdoptResource and AdoptAgent, which set the back pointer and keep the counts and
 * the cut array in step; the Remove functions undo this. Each recursive operation is a public
 * function that makes one ChoreWalk and a private "Within" function that enters its chore first
 * and hands the same walk down. Because agents refer to resources by array position, removing a
 * resource also has to update every agent.
 */
#include "animation/chores/Chore.h"

#include <algorithm>

#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreWalk.h"
#include "animation/values/interface/KeyframedValueInterface.h"
#include "core/console/ConsoleBase.h"
#include "resource/handles/HandleObjectInfo.h"

namespace {

// A function-local static is built on first use, so the map exists even when it is asked for
// during another file's static initialisation.
Map<String, String>& ChoreDefaultAgentRemap() {
    static Map<String, String> sRemap;
    return sRemap;
}

// The chore a handle refers to, loaded on demand; null unless the record holds a Chore.
Chore* ChoreOfHandle(const HandleBase& handle) {
    // The type must be exactly Chore because the object pointer is cast without a further check.
    // It is tested before the object is asked for, so a handle on another type never gets that
    // far.
    if (handle.GetHandleObjectInfo() == nullptr || handle.GetHandleMetaClassDescription() != GetTypeDescription<Chore>())
        return nullptr;
    return static_cast<Chore*>(handle.GetHandleObjectPointer());
}

// The chore under the cut resource `cut`, or null.
Chore* ChoreOfCut(const Ptr<ChoreResource>& cut) {
    return cut ? ChoreOfHandle(cut->mhObject) : nullptr;
}

}  // namespace

// A refused chore is not put on the path. With kChoreMaxDepth at 32, the 33rd nested chore is
// refused even when no chore repeats. mbRefused limits the console to one message per walk,
// however many branches are refused.
bool ChoreWalk::Enter(const Chore* chore) {
    const bool cycle = std::find(mPath.begin(), mPath.end(), chore) != mPath.end();
    if (cycle || mPath.GetSize() >= kChoreMaxDepth) {
        if (!mbRefused)
            ConsolePrintf("Chore: %s stopped at chore '%s': %s\n", mpWhat, chore->mName.c_str(),
                          cycle ? "the chore refers to itself" : "cuts and sub-chores nest too deep");
        mbRefused = true;
        return false;
    }
    mPath.AddElement(chore);
    return true;
}

// A linked resource may legitimately lead back to a chore already being walked: in base B with cut
// C, a linked resource of C can hold B itself. Such a step is skipped here without a message. An
// unlinked resource that does the same is let through, so that Enter refuses and reports it.
bool ChoreWalk::Follows(const ChoreResource& resource, const Chore* chore) const {
    return !resource.mFlags.Test(eChoreResLinked) || std::find(mPath.begin(), mPath.end(), chore) == mPath.end();
}

// ---- Lifetime -----------------------------------------------------------------------------------

Chore::Chore() = default;

// The copy has no handle record of its own, and mCuts is not copied because its entries would
// point at the other chore's resources. AdoptResource refills it from the copied resources and
// points each one back at this chore. mpBaseChore stays shared: a copied cut belongs to the same
// base.
Chore::Chore(const Chore& other)
    : mName(other.mName),
      mFlags(other.mFlags),
      mLength(other.mLength),
      mEditorProps(other.mEditorProps),
      mRenderDelay(other.mRenderDelay),
      mSynchronizedToLocalization(other.mSynchronizedToLocalization),
      mChoreSceneFile(other.mChoreSceneFile),
      mDependencies(other.mDependencies),
      mToolProps(other.mToolProps),
      mWalkPaths(other.mWalkPaths),
      mpBaseChore(other.mpBaseChore) {
    for (const Ptr<ChoreResource>& resource : other.mPtrResources)
        AdoptResource(new ChoreResource(*resource));
    for (const Ptr<ChoreAgent>& agent : other.mPtrAgents)
        AdoptAgent(new ChoreAgent(*agent));
}

Chore::~Chore() {
    // mCuts repeats pointers that mPtrResources also holds, so only the latter is walked for
    // deletion and each resource is deleted once. Unlike Clear, destruction does not empty the
    // chores of the cuts.
    mCuts.Truncate(0);
    for (int i = mPtrResources.GetSize() - 1; i >= 0; --i)
        delete mPtrResources[i].Get();
    for (int i = mPtrAgents.GetSize() - 1; i >= 0; --i)
        delete mPtrAgents[i].Get();
    mPtrResources.Truncate(0);
    mPtrAgents.Truncate(0);
}

// mNumResources and mNumAgents mirror the array sizes, so this has to run after every change to
// either array.
void Chore::UpdateCounts() {
    mNumResources = mPtrResources.GetSize();
    mNumAgents = mPtrAgents.GetSize();
}

void Chore::AdoptResource(ChoreResource* resource) {
    resource->SetChore(Ptr<Chore>(this));
    mPtrResources.AddElement(Ptr<ChoreResource>(resource));
    // The cut flag is looked at only now. A resource that is flagged as a cut after adoption is
    // missing from mCuts until RebuildCuts runs.
    if (resource->mFlags.Test(eChoreResCut))
        mCuts.AddElement(Ptr<ChoreResource>(resource));
    UpdateCounts();
}

void Chore::AdoptAgent(ChoreAgent* agent) {
    agent->SetChore(Ptr<Chore>(this));
    mPtrAgents.AddElement(Ptr<ChoreAgent>(agent));
    UpdateCounts();
}

void Chore::RebuildCuts() {
    mCuts.Truncate(0);
    for (const Ptr<ChoreResource>& resource : mPtrResources)
        if (resource->mFlags.Test(eChoreResCut))
            mCuts.AddElement(resource);
}

// ---- Queries ------------------------------------------------------------------------------------

Ptr<ChoreResource> Chore::GetResource(int index) const {
    return index >= 0 && index < mPtrResources.GetSize() ? mPtrResources[index] : Ptr<ChoreResource>();
}

Ptr<ChoreAgent> Chore::GetAgent(int index) const {
    return index >= 0 && index < mPtrAgents.GetSize() ? mPtrAgents[index] : Ptr<ChoreAgent>();
}

bool Chore::HasResource(int index) const {
    return GetResource(index).Get() != nullptr;
}

bool Chore::FindResourcesByName(const Symbol& name, DCArray<int>& out) const {
    out.Truncate(0);
    for (int i = 0; i < mPtrResources.GetSize(); ++i)
        if (mPtrResources[i]->mResName == name)
            out.AddElement(i);
    return !out.IsEmpty();
}

int Chore::FindAgent(const Symbol& name) const {
    for (int i = 0; i < mPtrAgents.GetSize(); ++i)
        if (Symbol(mPtrAgents[i]->mAgentName) == name)
            return i;
    return -1;
}

int Chore::FindChoreAgent() const {
    for (int i = 0; i < mPtrAgents.GetSize(); ++i)
        if (mPtrAgents[i]->mFlags.Test(eChoreAgentIsChoreAgent))
            return i;
    return -1;
}

void Chore::GetAgentNames(DCArray<String>& out) const {
    for (const Ptr<ChoreAgent>& agent : mPtrAgents)
        out.AddElement(agent->mAgentName);
}

// ---- Editing ------------------------------------------------------------------------------------

int Chore::AddResource(const Symbol& name, MetaClassDescription* type, int flags, const HandleBase* handle) {
    DCArray<int> named;
    FindResourcesByName(name, named);
    int result = named.IsEmpty() ? -1 : named[0];
    // On reuse the first resource of that name is taken as it is: type, handle and the embed and
    // link flags are ignored. The agent step further down still runs for it.
    if (result < 0 || (flags & eAddResource_Reuse) == 0) {
        auto* resource = new ChoreResource();
        AdoptResource(resource);
        result = mPtrResources.GetSize() - 1;
        resource->mbIsAgentResource = (flags & eAddResource_AgentResource) != 0;
        if ((flags & eAddResource_Link) != 0)
            resource->mFlags.Set(eChoreResLinked);
        else
            resource->mFlags.Clear(eChoreResLinked);
        if ((flags & (eAddResource_Embed | eAddResource_Link)) != 0) {
            if (handle != nullptr)
                resource->SetHandle(*handle);
            // Embedding wins when both the embed and the link flag are given, although the
            // resource then still carries the linked flag set above.
            if ((flags & eAddResource_Embed) != 0)
                resource->SetEmbedded(name);
            else
                resource->SetResource(name, type, true);
        } else {
            resource->SetResource(name, type);
        }
    }
    const bool namesChore = type == GetTypeDescription<Chore>();
    if (namesChore && (flags & (eAddResource_AddAgents | eAddResource_AddToAgents)) != 0) {
        Handle<Chore> other;
        other.SetObject(name);
        const Chore* named = other.GetObject();
        if (named != nullptr) {
            // The names are copied out before any agent is added. If the named chore is this one,
            // AddAgent could otherwise grow the array being walked.
            DCArray<String> names;
            named->GetAgentNames(names);
            for (const String& agentName : names) {
                // Adding comes before the index step, so with both flags an agent created here
                // also receives the resource index. A "default" agent that is not added can still
                // receive it if this chore already has one.
                if ((flags & eAddResource_AddAgents) != 0) {
                    const bool isDefault = Symbol(agentName) == Symbol("default");
                    if ((!isDefault || (flags & eAddResource_DefaultAgents) != 0) && FindAgent(Symbol(agentName)) < 0)
                        AddAgent(agentName);
                }
                if ((flags & eAddResource_AddToAgents) != 0) {
                    const int agent = FindAgent(Symbol(agentName));
                    if (agent >= 0)
                        mPtrAgents[agent]->AddResourceIndex(result);
                }
            }
        }
    }
    return result;
}

int Chore::AddAgent(const String& name) {
    const int existing = FindAgent(Symbol(name));
    if (existing >= 0)
        return existing;
    auto* agent = new ChoreAgent();
    AdoptAgent(agent);
    agent->SetAgentName(name);
    return mPtrAgents.GetSize() - 1;
}

// The search goes by flag and not by name, so a chore renamed later still gets its existing chore
// agent back.
int Chore::AddChoreAgent() {
    const int existing = FindChoreAgent();
    if (existing >= 0)
        return existing;
    auto* agent = new ChoreAgent();
    AdoptAgent(agent);
    agent->SetAgentName(mName);
    agent->SetIsChoreAgent(true);
    return mPtrAgents.GetSize() - 1;
}

void Chore::RemoveResource(int index) {
    if (index < 0 || index >= mPtrResources.GetSize())
        return;
    // The pointer is kept because the array entry is gone by the time the resource is deleted.
    // Both arrays drop it first.
    ChoreResource* resource = mPtrResources[index].Get();
    for (int i = 0; i < mCuts.GetSize(); ++i) {
        if (mCuts[i].Get() == resource) {
            mCuts.RemoveElement(i);
            break;
        }
    }
    mPtrResources.RemoveElement(index);
    // Later resources have moved down one place, so every agent must drop this index and lower the
    // higher ones: after removing 1, a list of 0, 1, 3 has to read 0, 2. Indices a caller kept
    // from before the removal shift in the same way.
    for (const Ptr<ChoreAgent>& agent : mPtrAgents)
        agent->RemoveResourceIndex(index);
    delete resource;
    UpdateCounts();
}

void Chore::RemoveAgent(int index) {
    if (index < 0 || index >= mPtrAgents.GetSize())
        return;
    ChoreAgent* agent = mPtrAgents[index].Get();
    mPtrAgents.RemoveElement(index);
    delete agent;
    UpdateCounts();
}

void Chore::Clear() {
    ChoreWalk walk("clearing");
    ClearWithin(walk);
}

// The cuts are reached through the handles of their resources, so their chores have to be cleared
// before those resources are deleted. Name, flags, length and properties of the chore are left
// alone.
void Chore::ClearWithin(ChoreWalk& walk) {
    ChoreWalkScope scope(walk, this);
    mpBaseChore = nullptr;
    if (scope.Entered()) {
        for (const Ptr<ChoreResource>& cut : mCuts) {
            Chore* cutChore = ChoreOfCut(cut);
            if (cutChore != nullptr)
                cutChore->ClearWithin(walk);
        }
    }
    mCuts.Truncate(0);
    while (!mPtrResources.IsEmpty())
        RemoveResource(0);
    while (!mPtrAgents.IsEmpty())
        RemoveAgent(0);
}

// ---- Length -------------------------------------------------------------------------------------

float Chore::ComputeLength() const {
    float length = 0.0f;
    for (const Ptr<ChoreResource>& resource : mPtrResources) {
        if (!resource->mbEnabled)
            continue;
        if (!resource->mBlocks.IsEmpty())
            length = std::max(length, resource->GetLastBlockEnd());
        const Animation& control = resource->mControlAnimation;
        for (int i = 0; i < control.mValues.GetSize(); ++i)
            length = std::max(length, control.mValues[i]->GetLength());
    }
    return length;
}

void Chore::SetLength(float length) {
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    // With an old length of 10 and a computed length of 6, passing 0 or -1 gives 6, while passing
    // exactly -2 keeps 10.
    const float previous = mLength;
    mLength = ComputeLength();
    if (length == -2.0f && mLength < previous)
        mLength = previous;
}

void Chore::SetDefaultAgentRemap(const Map<String, String>& remap) {
    ChoreDefaultAgentRemap() = remap;
}

const Map<String, String>& Chore::GetDefaultAgentRemap() {
    return ChoreDefaultAgentRemap();
}

// ---- Cuts and links -----------------------------------------------------------------------------

Ptr<Chore> Chore::GetBaseChore() {
    return mFlags.Test(eChoreIsCut) ? Ptr<Chore>(mpBaseChore) : Ptr<Chore>(this);
}

// For a cut without a base chore this falls back to the cut's own name, whereas GetBaseChore
// answers null.
String Chore::GetBaseChoreName() const {
    return mFlags.Test(eChoreIsCut) && mpBaseChore != nullptr ? mpBaseChore->mName : mName;
}

Handle<Chore> Chore::GetHandle() const {
    return Handle<Chore>(mpHandleInfo);
}

Ptr<Chore> Chore::GetMasterCut() {
    ChoreWalk walk("finding the master cut");
    return GetMasterCutWithin(walk);
}

Ptr<Chore> Chore::GetMasterCutWithin(ChoreWalk& walk) {
    ChoreWalkScope scope(walk, this);
    if (!scope.Entered())
        return Ptr<Chore>(this);
    // A cut asks its base, so the answer for a cut may be a sibling or the cut itself. The cut's
    // own mCuts are not consulted in that case.
    if (mFlags.Test(eChoreIsCut) && mpBaseChore != nullptr)
        return mpBaseChore->GetMasterCutWithin(walk);
    for (const Ptr<ChoreResource>& cut : mCuts) {
        if (!cut->mFlags.Test(eChoreResMasterCut))
            continue;
        Chore* master = ChoreOfCut(cut);
        // A master cut whose object cannot be had is passed over, and the search goes on to the
        // next flagged one.
        if (master != nullptr)
            return Ptr<Chore>(master);
    }
    return Ptr<Chore>(this);
}

void Chore::ResolveLinks() {
    ChoreWalk walk("resolving links");
    ResolveLinksWithin(walk);
}

void Chore::ResolveLinksWithin(ChoreWalk& walk) {
    ChoreWalkScope scope(walk, this);
    if (!scope.Entered())
        return;
    Chore* base = GetBaseChore().Get();
    for (const Ptr<ChoreResource>& resource : mPtrResources) {
        if (resource->mFlags.Test(eChoreResLinked)) {
            // A cut without a base has nowhere to take handles from, so its linked resources keep
            // what they hold. The loop continues because embedded sub-chores can still be
            // resolved.
            if (base == nullptr)
                continue;
            // The base's own name is tried before its cuts, so a cut named like the base is never
            // chosen. If the base has no handle record yet, the handle is set by name and type
            // instead.
            if (resource->mResName == Symbol(base->mName)) {
                Handle<Chore> own = base->GetHandle();
                if (own.GetHandleObjectInfo() != nullptr)
                    resource->mhObject = own;
                else
                    resource->mhObject.SetObject(ResourceAddress(base->mName), GetTypeDescription<Chore>());
                continue;
            }
            // The first cut of the same name supplies the handle; without a match the resource
            // keeps its old one.
            for (const Ptr<ChoreResource>& cut : base->mCuts) {
                if (cut->mResName == resource->mResName) {
                    resource->mhObject = cut->mhObject;
                    break;
                }
            }
        } else if (resource->mbEmbedded && !resource->mFlags.Test(eChoreResCut)) {
            Chore* sub = ChoreOfHandle(resource->mhObject);
            if (sub != nullptr)
                sub->ResolveLinksWithin(walk);
        }
    }
}

// ---- Walks over the resources -------------------------------------------------------------------

void Chore::LoadDependants() {
    ChoreWalk walk("loading dependants");
    LoadDependantsWithin(walk);
}

void Chore::LoadDependantsWithin(ChoreWalk& walk) {
    ChoreWalkScope scope(walk, this);
    if (!scope.Entered())
        return;
    // The lock on the chore's own record is held across the whole walk, while other objects are
    // being loaded. The record is kept in a local so that the count is lowered on the same one
    // that was raised.
    HandleObjectInfo* own = mpHandleInfo;
    if (own != nullptr)
        own->ModifyLockCount(1);
    for (int i = 0; i < mPtrResources.GetSize(); ++i) {
        ChoreResource& resource = *mPtrResources[i];
        // A disabled resource is never asked for its chore, so a disabled sub-chore is not walked
        // from here.
        Chore* sub = resource.mbEnabled ? ChoreOfHandle(resource.mhObject) : nullptr;
        if (sub == nullptr)
            resource.LoadDependants();
        else if (walk.Follows(resource, sub))
            sub->LoadDependantsWithin(walk);  // a sub-chore's walk continues on this path
    }
    if (own != nullptr)
        own->ModifyLockCount(-1);
}

bool Chore::IsSilent() {
    ChoreWalk walk("the sound test");
    return IsSilentWithin(walk, false);
}

// The outer call passes false and so also tests disabled resources and cuts; with enabledOnly both
// are skipped. A refused chore answers true, which leaves the result to the remaining resources.
// The first resource that is not silent ends the test.
bool Chore::IsSilentWithin(ChoreWalk& walk, bool enabledOnly) {
    ChoreWalkScope scope(walk, this);
    if (!scope.Entered())
        return true;
    for (const Ptr<ChoreResource>& resource : mPtrResources) {
        if (enabledOnly && (!resource->mbEnabled || resource->mFlags.Test(eChoreResCut)))
            continue;
        if (!resource->IsSilentWithin(walk))
            return false;
    }
    return true;
}

Ptr<ChoreResource> Chore::FindNextLanguageBlock(float* time) {
    float best = 99999.0f;
    Ptr<ChoreResource> found;
    for (const Ptr<ChoreResource>& resource : mPtrResources) {
        if (!ChoreResource::IsLanguageType(resource->GetObjectType()) ||
            resource->mhObject.GetHandleObjectPointer() == nullptr)
            continue;
        for (const ChoreResource::Block& block : resource->mBlocks) {
            const float distance = block.mStartTime - *time;
            // Accepting an equal distance makes the later resource win a tie. From time 2.0 with
            // blocks at 1.5, 3.0 and 3.0, the first is already past and the last one is found,
            // moving the time to 3.0. A block starting exactly at the given time counts, so a
            // caller stepping through blocks must move the time on before asking again. Blocks
            // more than 99999 ahead are not found.
            if (distance >= 0.0f && distance <= best) {
                best = distance;
                found = resource;
            }
        }
    }
    if (found)
        *time += best;
    return found;
}

void Chore::Preload(float offset) {
    for (const Ptr<ChoreResource>& resource : mPtrResources)
        resource->Preload(offset);
}

// Sample times must ascend, since the scan stops at the first later key. With keys at 0.5, 1.0 and
// 2.0, time 1.5 gives index 1 and time 0.2 gives index 0. Among keys at the same time the last one
// is returned.
int FindKeyAtOrBefore(float time, KeyframedValueInterface& value) {
    const int count = value.GetNumSamples();
    if (count == 0)
        return -1;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        if (value.GetSampleTime(i) > time)
            break;
        found = i;
    }
    return found;
}

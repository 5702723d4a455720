/*
 * Gives an agent whose property set inherits the module set a movie player controlled through
 * property keys. Creation runs in a fixed order: the node takes the movie as object data, the key
 * callbacks are registered and fired, and the renderer's hook comes last. The source and volume
 * handlers compare each value with the stored one, so repeated firings do not needlessly disturb
 * the player.
 */
#include "scene/modules/HLSMovieAttachment.h"

#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

const Symbol kSourceKey("HLS - Source");
const Symbol kWidthKey("HLS - Width");
const Symbol kHeightKey("HLS - Height");
const Symbol kPauseKey("HLS - Pause");
const Symbol kVolumeKey("HLS - Volume");

void DescribeHLSMovieAttachment(MetaClassDescription* desc) {
    desc->mpLifecycle = &AgentModuleLifecycle<HLSMovieAttachment>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<HLSMovieAttachment>::Get() {
    return MetaBuildDescription<HLSMovieAttachment>(&DescribeHLSMovieAttachment);
}

void HLSMovieAttachment::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    HLSMovie::FillModuleProperties(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

namespace {
// The renderer's: makes the movie's render object for an agent that just got its movie.
void (*sRenderObjectHook)(Agent* agent) = nullptr;
}  // namespace

void HLSMovieAttachment::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // The lookup makes a repeated call harmless: an agent that already has a movie keeps it, and
    // the hook does not run again.
    if (props == nullptr || !props->HasParent(moduleSet, true) || FindForAgent(agent) != nullptr)
        return;
    auto* movie = new HLSMovieAttachment();
    if (agent->GetNode()->AddObjData(movie, Symbol()) == nullptr) {
        delete movie;
        return;
    }
    movie->SetAgent(agent);
    // By now FindForAgent returns the movie and its key callbacks have fired, so the hook can rely
    // on both.
    if (sRenderObjectHook != nullptr)
        sRenderObjectHook(agent);
}

// Affects later attachments only; agents that already have a movie are not revisited. Null
// switches the call off.
void HLSMovieAttachment::SetRenderObjectHook(void (*hook)(Agent* agent)) { sRenderObjectHook = hook; }

HLSMovieAttachment* HLSMovieAttachment::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<HLSMovieAttachment>(Symbol());
}

HLSMovieAttachment::~HLSMovieAttachment() {
    // The registered callbacks point at this object, so they are removed before it goes away.
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}

void HLSMovieAttachment::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    props->AddKeyCallback(kSourceKey, MakeTypedMethodCallback(this, &HLSMovieAttachment::OnSource));
    props->AddKeyCallback(kWidthKey, MakeTypedMethodCallback(this, &HLSMovieAttachment::OnWidth));
    props->AddKeyCallback(kHeightKey, MakeTypedMethodCallback(this, &HLSMovieAttachment::OnHeight));
    props->AddKeyCallback(kPauseKey, MakeTypedMethodCallback(this, &HLSMovieAttachment::OnPause));
    props->AddKeyCallback(kVolumeKey, MakeTypedMethodCallback(this, &HLSMovieAttachment::OnVolume));
    props->FireAllKeyCallbacks(this);
}

void HLSMovieAttachment::OnSource(const String& source) {
    // An unchanged source is skipped only when it is empty or the player already has its movie.
    // Setting the same non-empty name again while HasMovie() is false therefore passes it to the
    // player once more, which allows a retry.
    if (source == mSource && (source.empty() || mEntry.GetPlayer().HasMovie()))
        return;
    mSource = source;
    mEntry.GetPlayer().SetSource(source);
}

void HLSMovieAttachment::OnVolume(const float& volume) {
    // Only a real change reaches the player: a NaN on either side never counts as one.
    if (!(volume < mVolume || volume > mVolume))
        return;
    // Reached for 0.5 after 1.0, but not for 0.5 after 0.5. A NaN from the key is dropped, so the
    // previous volume stays in force here and in the player.
    mVolume = volume;
    mEntry.GetPlayer().SetVolume(volume);
}

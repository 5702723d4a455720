/*
 * Ties an agent's property set to an extra render view of its scene. CreateForAgent makes the
 * record, stores it on the agent's node and then calls SetAgent, which hooks the four keys and
 * fires them once to fill the fields. Later key changes reach the fields through the same
 * callbacks, and AddView reads the fields whenever it describes a view. The constructor and
 * destructor keep the scene's viewport list in step with the object's life.
 */
#include "render/frame/RenderObject_Viewport.h"

#include "app/prefs/PrefsSave.h"
#include "core/text/String.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/frame/FrameViews.h"
#include "render/frame/RenderFrameGraph.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

// These symbols serve both the written defaults and the callbacks, so the two cannot drift apart.
// Property sets already saved under a key's old name would no longer match after a rename.
const Symbol kOriginKey("Viewport Origin");
const Symbol kSizeKey("Viewport Size");
const Symbol kCameraKey("Viewport Camera");
const Symbol kRelativeKey("Viewport Relative");

void DescribeViewport(MetaClassDescription* desc) {
    // One record for each Add below; describing another member needs a larger array. Being static,
    // the records outlive this call.
    static MetaMemberRecord sMembers[4];
    desc->mpLifecycle = &AgentModuleLifecycle<RenderObject_Viewport>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mViewportOrigin", KV_META_OFFSET_OF(RenderObject_Viewport, mViewportOrigin),
                GetTypeDescription<Vector2>());
    members.Add(sMembers[1], "mViewportSize", KV_META_OFFSET_OF(RenderObject_Viewport, mViewportSize),
                GetTypeDescription<Vector2>());
    members.Add(sMembers[2], "mbViewportRelative", KV_META_OFFSET_OF(RenderObject_Viewport, mbViewportRelative),
                GetTypeDescription<bool>());
    members.Add(sMembers[3], "mCameraName", KV_META_OFFSET_OF(RenderObject_Viewport, mCameraName),
                GetTypeDescription<Symbol>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<RenderObject_Viewport>::Get() {
    return MetaBuildDescription<RenderObject_Viewport>(&DescribeViewport);
}

void RenderObject_Viewport::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kOriginKey, Vector2(0.0f, 0.0f));
    set.SetKeyValue(kSizeKey, Vector2(0.2f, 0.2f));
    set.SetKeyValue(kCameraKey, Symbol("cam_default"));
    set.SetKeyValue(kRelativeKey, true);
}

void RenderObject_Viewport::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void RenderObject_Viewport::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // The node is required because the viewport is stored there as object data. The last test
    // keeps a second attach from putting another viewport on the same node and in the scene's
    // list.
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true) ||
        FindForAgent(agent) != nullptr)
        return;
    auto* viewport = new RenderObject_Viewport(agent->GetScene());
    // The constructor has already joined the scene's list, so when the node refuses the object,
    // the delete is also what takes it off that list.
    if (agent->GetNode()->AddObjData(viewport, Symbol()) == nullptr) {
        delete viewport;
        return;
    }
    // Comes only after the node has taken the object, so a refused viewport never hooks callbacks
    // into the property set.
    viewport->SetAgent(agent);
}

RenderObject_Viewport* RenderObject_Viewport::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<RenderObject_Viewport>(Symbol());
}

RenderObject_Viewport::RenderObject_Viewport(Scene* scene) : mpScene(scene) {
    // A null scene is accepted: the object then joins no list, and FindCamera and AddView return
    // null.
    if (scene != nullptr)
        scene->AddViewport(this);
}

RenderObject_Viewport::~RenderObject_Viewport() {
    // Scene and agent are both used before they are cleared below: the first to leave its list,
    // the second to reach the property set. The callbacks hold this object's address, so any left
    // behind would call into a destroyed object.
    if (Scene* scene = mpScene.Get())
        scene->RemoveViewport(this);
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mCamera = nullptr;
    mpAgent = nullptr;
    mpScene = nullptr;
}

void RenderObject_Viewport::SetAgent(Agent* agent) {
    // Stored before the early return, so passing null lets go of the agent held so far and hooks
    // nothing.
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(kOriginKey, MakeTypedMethodCallback(this, &RenderObject_Viewport::OnOrigin));
    props->AddKeyCallback(kSizeKey, MakeTypedMethodCallback(this, &RenderObject_Viewport::OnSize));
    props->AddKeyCallback(kCameraKey, MakeTypedMethodCallback(this, &RenderObject_Viewport::OnCamera));
    props->AddKeyCallback(kRelativeKey, MakeTypedMethodCallback(this, &RenderObject_Viewport::OnRelative));
    // Has to follow the registrations, since firing is what brings in values the set already
    // holds. With the module defaults, mViewportSize goes from (0, 0) to (0.2, 0.2) and
    // mCameraName becomes "cam_default".
    props->FireAllKeyCallbacks(this);
}

void RenderObject_Viewport::OnCamera(const Symbol& value) {
    // Setting the same name again keeps the cached camera. A new name drops it, so the next
    // FindCamera searches by that name.
    if (value == mCameraName)
        return;
    mCameraName = value;
    mCamera = nullptr;
}

Camera* RenderObject_Viewport::FindCamera() {
    // The weak pointer reads null once the camera is gone, which leads to a new search just as a
    // name change does.
    Camera* camera = mCamera.Get();
    Scene* scene = mpScene.Get();
    if (camera == nullptr && scene != nullptr) {
        Ptr<Agent> holder = Agent::FindAgentInScene(mCameraName, scene, false);
        // `holder` keeps the agent alive while its node is read. A failed search caches null, so
        // the next call searches again and a camera created later is still found.
        camera = holder && holder->GetNode() != nullptr ? holder->GetNode()->GetObjData<Camera>(Symbol()) : nullptr;
        mCamera = camera;
    }
    return scene != nullptr ? camera : nullptr;
}

RenderView* RenderObject_Viewport::AddView(FrameViews& views) {
    Camera* camera = FindCamera();
    if (camera == nullptr)
        return nullptr;
    RenderViewParams description;
    description.mpCamera = camera;
    // The fractions are passed on unscaled. The defaults, origin (0, 0) and size (0.2, 0.2), cover
    // 256 by 144 pixels at the origin of a 1280 by 720 game view.
    description.mWidthFraction = mViewportSize.x;
    description.mHeightFraction = mViewportSize.y;
    description.mXFraction = mViewportOrigin.x;
    description.mYFraction = mViewportOrigin.y;
    description.mMinDepth = 0.0f;
    description.mMaxDepth = 1.0f;
    description.mViewType = kViewKind;
    description.mCasterFlag = description.mStateFlag = description.mEnabled = 1;
    RenderView* view = views.CreateView(description);
    if (view != nullptr) {
        // Only the name depends on the agent; without one the view is still returned, with nothing
        // after "Viewport ".
        const Agent* agent = mpAgent.Get();
        view->SetName("Viewport %s", agent != nullptr ? agent->GetName().c_str() : "");
    }
    return view;
}

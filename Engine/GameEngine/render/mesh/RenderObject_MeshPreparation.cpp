// The mesh render object's derived data: the per-mesh instances, the shared texture and
// material instances, the material parameters, the batch parameters with the object's bounds,
// the environment-light entries, the lightmaps of the scene, and their teardown when a mesh is
// reloaded or the object goes.
//
// A batch whose material cannot be set up, or whose texture cannot be had, is left out of the
// draw (TriangleSetInstance::mbLeftOut) rather than the whole mesh: one bad material of a
// many-material mesh would otherwise hide the mesh.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "core/callbacks/MethodImpl.h"
#include "core/console/ConsoleBase.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/K3MeshRecords.h"
#include "render/material/K3MaterialCompiledData.h"
#include "render/material/K3MaterialData.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

namespace {

// Adding the two opposite corners is enough to enclose an axis-aligned box. A target that starts
// inside out, as in BuildBatchParameters, becomes exactly the first box merged into it.
void PrepMergeBox(BoundingBox& into, const BoundingBox& box) {
    into.AddPoint(box.mMin);
    into.AddPoint(box.mMax);
}

// Dirty bits of the preparation steps.
constexpr uint32_t kPrepDirtyTextures = 4;
// Two bits, 2 and 32, so a lightmap change marks less than the full rebuild does.
constexpr uint32_t kPrepDirtyLightmaps = 34;
// The nine low bits together.
constexpr uint32_t kPrepDirtyAll = 511;
// Eight neighbouring bits, 13 to 20, of a material's mFlags.
constexpr uint32_t kPrepMaterialBlockDirty = 0x1FE000;
constexpr uint32_t kPrepBlockWords = 64;  // a material block's size rounds up to this
// The deformable category bit of a render object.
constexpr uint32_t kPrepCategoryDeformable = 0x40000;
// The two negative group values mean different things: -2 asks for no light group at all, while -1
// defers to the object's own group. ResolveLightEnvGroup is where both are turned into a real
// index or -1.
constexpr int32_t kPrepNoGroup = -2;
constexpr int32_t kPrepObjectGroup = -1;
// The highest group index allowed, not a count: the clamp in ResolveLightEnvGroup includes it.
constexpr int32_t kPrepMaxGroup = 16;

// The agent property that shows or hides one mesh: a base key "body" gives "body - Visible".
Symbol PrepVisibleKey(const K3MeshData& data) {
    Symbol key = data.mPropertyKeyBase;
    return key.Concat(" - ").Concat("Visible");
}

}  // namespace

// ---- Preparation -----------------------------------------------------------------------------

Handle<PropertySet> RenderObject_Mesh::FindScenePropertySet() const {
    // An empty handle is the answer both without an agent and when no set in the parent graph
    // carries the flag, so callers must test GetObject() before using the result.
    Handle<PropertySet> found;
    if (mpAgent == nullptr)
        return found;
    // The parents are walked breadth first, starting from the agent's own properties.
    std::deque<Handle<PropertySet>> queue{mpAgent->GetAgentPropertiesHandle()};
    // Sets already visited. Two sets may share a parent, and a cycle of parents would otherwise
    // keep the queue from ever emptying.
    std::vector<const PropertySet*> seen;
    while (!queue.empty()) {
        const Handle<PropertySet> handle = queue.front();
        queue.pop_front();
        const PropertySet* set = handle.GetObject();
        if (set == nullptr || std::find(seen.begin(), seen.end(), set) != seen.end())
            continue;
        seen.push_back(set);
        // The walk goes on after a match, so the last flagged set reached wins. If the agent's set
        // has a flagged parent B, and B has a flagged parent C, the result is C.
        if (set->mPropertyFlags.Test(0x1))
            found = handle;
        for (const PropertySet::ParentInfo& parent : set->GetParentList())
            queue.push_back(parent.mhParent);
    }
    return found;
}

void RenderObject_Mesh::Prepare(RenderFrame*, bool noRefresh, Set<void*>* objects) {
    if (mbPreparedToDraw)
        return;
    // Raised before the work, not after it: SetSceneLightmapData, called further down, returns
    // early while this is false and would leave the new instances without lightmaps.
    mbPreparedToDraw = true;
    // The distinct meshes that can be had.
    std::vector<D3DMesh*> distinct;
    // Handles that resolve to no mesh are skipped and repeats are dropped. With mhMesh = A and a
    // list of {A, B}, two meshes are collected, and that count is compared with the instances
    // below.
    auto collect = [&distinct](const Handle<D3DMesh>& handle) {
        D3DMesh* mesh = handle.GetObject();
        if (mesh != nullptr && std::find(distinct.begin(), distinct.end(), mesh) == distinct.end())
            distinct.push_back(mesh);
    };
    collect(mhMesh);
    for (const Handle<D3DMesh>& handle : mhMeshList)
        collect(handle);

    // The instances are kept only if they match the wanted meshes in number and each one is
    // initialized and still refers to a wanted mesh. Anything else rebuilds all of them, since
    // textures and materials are shared across meshes and indexed from each instance.
    bool rebuild = mMeshInstanceList.GetSize() != static_cast<int32_t>(distinct.size());
    for (int32_t i = 0; !rebuild && i < mMeshInstanceList.GetSize(); ++i) {
        const MeshInstance& instance = mMeshInstanceList[i];
        D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        rebuild = mesh == nullptr || !instance.mbInitialized ||
                  std::find(distinct.begin(), distinct.end(), mesh) == distinct.end();
    }
    if (rebuild) {
        // Releasing needs the handles an instance holds, to undo its callbacks and its parent
        // link, so it comes before the array is emptied.
        for (MeshInstance& instance : mMeshInstanceList)
            ReleaseMeshInstance(instance);
        mMeshInstanceList.Truncate(0);
        // Collects the objects whose property callbacks must run once everything is built. A
        // caller that passes its own set also receives the entries and can fire them itself, which
        // is what noRefresh allows for.
        Set<void*> localTargets;
        Set<void*>& targets = objects != nullptr ? *objects : localTargets;
        const Handle<PropertySet> sceneProperties = FindScenePropertySet();
        // Each mesh once, at its first handle.
        auto add = [&](const Handle<D3DMesh>& handle) {
            D3DMesh* mesh = handle.GetObject();
            auto it = std::find(distinct.begin(), distinct.end(), mesh);
            if (mesh == nullptr || it == distinct.end())
                return;
            // Taking the mesh out of the list is what stops a second handle to it from adding a
            // second instance.
            distinct.erase(it);
            AddMeshInstance(mesh, handle, sceneProperties, &targets);
        };
        add(mhMesh);
        for (const Handle<D3DMesh>& handle : mhMeshList)
            add(handle);
        // The order matters from here on. Parameter storage is sized from the materials, and
        // MarkLeftOutBatches reads the texture instances, the material indices and the triangle
        // sets, so it has to come last.
        BuildTextureInstances();
        BuildMaterialInstances();
        BuildMaterialParameters(sceneProperties.GetObject(), &targets);
        if (mMeshInstanceList.GetSize() > 0)
            BuildBatchParameters();
        MarkLeftOutBatches();
        ++mPreparationCount;
        if (PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr) {
            // These two keys are called by name although their values have not changed, because
            // the instances they apply to have just been replaced.
            props->CallKeyCallbacks(Symbol("Render Texture Overrides"), nullptr);
            props->CallKeyCallbacks(Symbol("Render Scene Lightmap Data"), nullptr);
            // The mesh instances and materials were added while they were built; the object itself
            // joins them here, so one call refreshes them all.
            targets.insert(this);
            if (!noRefresh)
                props->FireKeyCallbacksForObjects(targets);
        }
        // Passes the stored entries back in, to apply them to the new mesh instances.
        SetSceneLightmapData(mSceneLightmaps);
    }
    // Runs even when the instances were kept, so the light entries are renewed at each preparation
    // that gets past the flag at the top.
    BuildLightEnvGroups();
}

// Sets up one mesh and hooks it into the scene's properties, the agent's callbacks and the mesh's
// release notice. ReleaseMeshInstance undoes these links, so a new link added here needs its
// counterpart there.
void RenderObject_Mesh::AddMeshInstance(D3DMesh* mesh, const Handle<D3DMesh>& handle,
                                        const Handle<PropertySet>& sceneProperties, Set<void*>* objects) {
    MeshInstance* instance = mMeshInstanceList.AddElement();
    if (instance == nullptr)
        return;
    instance->mhD3DMesh = handle;
    instance->mhSceneProperties = sceneProperties;
    instance->SetUp(mesh);
    CreateVertexStates(*instance);
    // The mesh's properties become a parent of the scene set, so the scene set can inherit values
    // from them.
    if (PropertySet* scene = sceneProperties.GetObject())
        scene->AddParent(instance->mhMeshProperties, false, true, false, false);
    if (PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr)
        props->AddKeyCallback(PrepVisibleKey(mesh->mMeshData),
                              MakeMethodCallback(instance, instance, &MeshInstance::SetVisible));
    if (objects != nullptr)
        objects->insert(instance);
    // Bound to the render object rather than to the instance, and for that reason removed by
    // passing this in ReleaseMeshInstance.
    mesh->mReleaseCallbacks.AddCallback(MakeMethodCallback(this, this, &RenderObject_Mesh::OnMeshReleased));
}

// Leaves the element in mMeshInstanceList, emptied and marked uninitialized; removing it is up to
// the caller. The links are undone first because the handles cleared below are needed to find
// them.
void RenderObject_Mesh::ReleaseMeshInstance(MeshInstance& instance) {
    if (D3DMesh* mesh = instance.mhD3DMesh.GetObject())
        mesh->mReleaseCallbacks.RemoveCallbacksForObject(this);
    if (PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr)
        props->RemoveCallbackFromKeys(&instance, Symbol());
    // Both ends must still resolve: the scene set is what gets edited, and the mesh's set is what
    // gets taken out of it.
    if (PropertySet* scene = instance.mhSceneProperties.GetObject())
        if (instance.mhMeshProperties.GetObject() != nullptr)
            scene->RemoveParent(instance.mhMeshProperties, 0, false);
    instance.mhSceneProperties.Clear();
    instance.mhMeshProperties.Clear();
    instance.mLODs.Truncate(0);
    instance.mVertexStates.Truncate(0);
    instance.mTextureInstanceIndices.Truncate(0);
    instance.mMaterialIndices.Truncate(0);
    instance.mVertexAnimationInstances.Truncate(0);
    instance.mBonePalettes.Truncate(0);
    instance.mCPUSkinning.mpOutputBuffer = nullptr;
    instance.mbDeformable = false;
    // Prepare treats an uninitialized instance as a reason to rebuild, and BuildBatchParameters
    // leaves it out of the bounds.
    instance.mbInitialized = false;
}

// Drops the instances of one mesh and the shared materials, then leaves the rebuilding to the next
// Prepare. A null mesh, or one this object does not use, changes nothing.
void RenderObject_Mesh::OnMeshChanged(D3DMesh* mesh) {
    bool released = false;
    // Runs backwards so that removing an element does not shift one that is still to be visited.
    for (int32_t i = mMeshInstanceList.GetSize() - 1; i >= 0; --i) {
        MeshInstance& instance = mMeshInstanceList[i];
        if (mesh == nullptr || instance.mhD3DMesh.GetObject() != mesh)
            continue;
        ReleaseMeshInstance(instance);
        mMeshInstanceList.RemoveElement(i);
        released = true;
    }
    if (!released)
        return;
    // Materials are shared between meshes and carry no count of their users, so all of them go,
    // even if other meshes remain. The next Prepare then finds fewer instances than meshes, or a
    // different mesh, and rebuilds.
    TearDownMaterials();
    mbPreparedToDraw = false;
    SetDirty(kPrepDirtyAll, 2);
}

// ---- Textures --------------------------------------------------------------------------------

int RenderObject_Mesh::AddTextureInstance(const K3MeshTexture& texture) {
    // Meshes that use the same texture for the same type share one instance, whose bounds grow to
    // cover all its uses. The same texture under another type gets an instance of its own.
    for (int32_t i = 0; i < mTextureInstances.GetSize(); ++i) {
        TextureInstance& existing = mTextureInstances[i];
        if (existing.mTextureType != texture.mTextureType || existing.mhTexture != texture.mhTexture)
            continue;
        PrepMergeBox(existing.mBoundingBox, texture.mBoundingBox);
        existing.mBoundingSphere.Merge(texture.mBoundingSphere);
        // The largest ratio is kept: uses with 2.0 and 5.0 give 5.0, whichever comes first.
        existing.mMaxObjAreaPerUVArea = std::max(existing.mMaxObjAreaPerUVArea, texture.mMaxObjAreaPerUVArea);
        return i;
    }
    TextureInstance* added = mTextureInstances.AddElement();
    // The -1 is stored as the index like any other, and MarkLeftOutBatches later reads it as a
    // texture that cannot be had.
    if (added == nullptr)
        return -1;
    added->mpOwner = this;
    added->mBoundingBox = texture.mBoundingBox;
    added->mBoundingSphere = texture.mBoundingSphere;
    added->mTextureType = texture.mTextureType;
    added->mhTexture = texture.mhTexture;
    added->mMaxObjAreaPerUVArea = texture.mMaxObjAreaPerUVArea;
    return mTextureInstances.GetSize() - 1;
}

void RenderObject_Mesh::TearDownTextureInstances() {
    PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr;
    // Callbacks are registered by the address of the texture instance, so they are removed before
    // the array that holds it is emptied.
    for (TextureInstance& texture : mTextureInstances) {
        if (props != nullptr)
            props->RemoveCallbackFromKeys(&texture, Symbol());
        texture.mhTexture.Clear();
    }
    mTextureInstances.Truncate(0);
}

// Gives each mesh a table from its own texture numbers to the shared instances. Meshes with
// textures {A, B} and {B, C}, of matching types, get the tables {0, 1} and {1, 2} over three
// instances.
void RenderObject_Mesh::BuildTextureInstances() {
    TearDownTextureInstances();
    for (MeshInstance& instance : mMeshInstanceList) {
        instance.mTextureInstanceIndices.Truncate(0);
        D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (mesh == nullptr)
            continue;
        // An index is added for each texture, even when it is -1, to keep the table in step with
        // the mesh's texture list.
        for (const K3MeshTexture& texture : mesh->mMeshData.mTextures)
            instance.mTextureInstanceIndices.AddElement(AddTextureInstance(texture));
    }
    SetDirty(kPrepDirtyTextures, 2);
}

// ---- Materials -------------------------------------------------------------------------------

K3MaterialInstance::SetUpSettings RenderObject_Mesh::MaterialSettings(bool force) const {
    K3MaterialInstance::SetUpSettings settings;
    // There are just two variants: level 0 takes variant 0, and every other level takes variant 1.
    settings.mVariant = mTechniqueLevel != 0 ? 1 : 0;
    settings.mbAlpha = IsConstantAlphaActive();
    settings.mbForce = force;
    return settings;
}

int RenderObject_Mesh::AddMaterialInstance(const K3MeshMaterial& record) {
    // One instance serves all records with the same base material. The first record supplies its
    // names; those of later records are not looked at.
    for (size_t i = 0; i < mMaterials.size(); ++i)
        if (mMaterials[i]->mhBaseMaterial == record.mhMaterial)
            return static_cast<int>(i);
    // Held by pointer so that a material keeps its address while mMaterials grows: the target sets
    // and the index tables outlive the push_back below.
    auto material = std::make_unique<K3MaterialInstance>();
    material->mpOwner = this;
    // The mesh data lists the overrides each material slot takes.
    material->mOwnerHooks.mpAcceptsMaterialOverride = [](RenderObjectInterface* owner, const K3MaterialInstance* instance,
                                                         const Handle<PropertySet>& candidate) {
        // The hook receives a const instance while the owner's method takes a non-const one, hence
        // the cast.
        return owner->AcceptsMaterialOverride(const_cast<K3MaterialInstance*>(instance), candidate);
    };
    // A material's new light-environment group rebuilds the mesh's lighting before its next draw.
    material->mOwnerHooks.mpInvalidateLighting = [](RenderObjectInterface* owner) { owner->InvalidateLighting(); };
    if (mpAgent != nullptr)
        material->mhAgentSet = mpAgent->GetAgentPropertiesHandle();
    material->mhBaseMaterial = record.mhMaterial;
    material->mhCurrentMaterial = record.mhMaterial;
    // The per-object keys go by the names the mesh's own property set gives them: the record's
    // base name and, for the render-texture keys, its render-texture key when it has one.
    material->mName = record.mBaseMaterialName.IsEmpty() ? record.mhMaterial.GetObjectName() : record.mBaseMaterialName;
    material->mRenderTextureName = record.mLegacyRenderTextureProperty;
    // The outcome is not tested here. A material left with a null mpMaterialData still gets its
    // index, which keeps the mesh's material table aligned, and its batches are excluded later.
    material->SetUp(MaterialSettings(false), K3MaterialTextureOverrides{&mTextureOverridesByName, &mTextureOverridesByType});
    mMaterials.push_back(std::move(material));
    return static_cast<int>(mMaterials.size()) - 1;
}

// Takes the material sets out of the scene properties before the list that names them is emptied.
// Callers must also refill each instance's mMaterialIndices, since those point into the vector
// cleared here.
void RenderObject_Mesh::TearDownMaterials() {
    for (auto& material : mMaterials)
        material->Reset();
    for (MeshInstance& instance : mMeshInstanceList)
        if (PropertySet* scene = instance.mhSceneProperties.GetObject())
            for (const Handle<PropertySet>& set : mMaterialPropertySets)
                scene->RemoveParent(set, 0, false);
    mMaterialPropertySets.Truncate(0);
    mMaterials.clear();
}

// Removes from the scene only those sets that no later material needs. Earlier materials are
// ignored, so the calls must go in rising order. With material 0 using {A, B} and material 1 using
// {B, C}, step 0 removes A and step 1 removes B and C.
void RenderObject_Mesh::ReleaseMaterialFromScene(size_t index) {
    const K3MaterialInstance& material = *mMaterials[index];
    if (material.mpMaterialData == nullptr)
        return;
    Set<Handle<PropertySet>> own;
    material.mpMaterialData->CollectMaterialSets(own, material.mVariant);
    Set<Handle<PropertySet>> later;
    for (size_t j = index + 1; j < mMaterials.size(); ++j)
        if (const K3MaterialData* data = mMaterials[j]->mpMaterialData)
            data->CollectMaterialSets(later, mMaterials[j]->mVariant);
    // The survivors are gathered in a new array because the old one is still being walked.
    DCArray<Handle<PropertySet>> kept;
    for (const Handle<PropertySet>& set : mMaterialPropertySets) {
        if (!own.contains(set) || later.contains(set)) {
            kept.AddElement(set);
            continue;
        }
        for (MeshInstance& instance : mMeshInstanceList)
            if (PropertySet* scene = instance.mhSceneProperties.GetObject())
                scene->RemoveParent(set, 0, false);
    }
    mMaterialPropertySets = kept;
}

// Spreads the release of the materials over several calls, with index rising from 0, and returns
// true when there is nothing left to do. With three materials, 0 and 1 return false; 2 also tears
// everything down, asks for a new preparation and returns true.
bool RenderObject_Mesh::ReleaseMaterialsStep(int32_t index) {
    const int32_t count = static_cast<int32_t>(mMaterials.size());
    if (index >= 0 && index < count)
        ReleaseMaterialFromScene(static_cast<size_t>(index));
    if (index == count - 1) {
        TearDownMaterials();
        mbPreparedToDraw = false;
        SetDirty(kPrepDirtyAll, 2);
    }
    return index + 1 >= count;
}

void RenderObject_Mesh::BuildMaterialInstances() {
    TearDownMaterials();
    // An upper bound for the reservation: materials shared between meshes are counted once for
    // each record.
    size_t total = 0;
    for (const MeshInstance& instance : mMeshInstanceList)
        if (const D3DMesh* mesh = instance.mhD3DMesh.GetObject())
            total += static_cast<size_t>(mesh->mMeshData.mMaterials.GetSize());
    mMaterials.reserve(total);
    for (MeshInstance& instance : mMeshInstanceList) {
        instance.mMaterialIndices.Truncate(0);
        D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (mesh == nullptr)
            continue;
        // One entry per record, in record order, so that a batch's mMaterialIndex can be used
        // directly as a position in this table.
        for (const K3MeshMaterial& record : mesh->mMeshData.mMaterials)
            instance.mMaterialIndices.AddElement(AddMaterialInstance(record));
    }
}

// Returns -1 for no group, otherwise 0 to 16. With an object group of 3, a material's -1 gives 3,
// -2 gives -1 and 20 gives 16. If the object's own group is -1 as well, the clamp turns it into 0.
int32_t RenderObject_Mesh::ResolveLightEnvGroup(int32_t group) const {
    if (group == kPrepObjectGroup)
        group = mEnvLightGroup.mVal;
    if (group == kPrepNoGroup)
        return -1;
    return std::clamp(group, 0, kPrepMaxGroup);
}

namespace {

// Where one material's storage lies: its blocks in the GPU buffer (words), and its group,
// block copies and pre-shader inputs in the CPU storage (words).
struct PrepMaterialStorage {
    // Computed once while sizing and used again to build the group, so both agree on the size.
    K3EffectParameterLayout mLayout;
    uint32_t mGpuOffsets[4] = {};
    uint32_t mGroupWord = 0;
    uint32_t mBlockWords[4] = {};
    uint32_t mPreShaderWord = 0;
};

// Rounds up to a multiple of step, which must not be zero: with a step of 64, 65 becomes 128, 64
// stays 64 and 0 stays 0.
uint32_t PrepRoundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }

}  // namespace

// Places the parameters of all materials in one CPU allocation and one GPU buffer. The first pass
// finds GPU offsets and the alignment, the second CPU offsets, and the last, after allocation,
// hands out the pointers.
void RenderObject_Mesh::BuildMaterialParameterStorage() {
    for (auto& material : mMaterials) {
        // Groups and buffers point into the storage cleared below, so they let go of it first.
        material->mParameterGroup = K3EffectParameterGroup();
        for (K3MaterialInstance::ParameterBuffer& buffer : material->mBuffers)
            buffer.mpData = nullptr;
        material->mPreShaderBuffer.mpData = nullptr;
    }
    mpMaterialParameters = nullptr;
    mMaterialParameterData.Clear();

    std::vector<PrepMaterialStorage> plans(mMaterials.size());
    uint32_t gpuWords = 0;
    uint32_t cpuWords = 0;
    uint32_t alignment = 4;  // words: room for any payload the groups hold
    for (size_t m = 0; m < mMaterials.size(); ++m) {
        K3MaterialInstance& material = *mMaterials[m];
        PrepMaterialStorage& plan = plans[m];
        for (int32_t j = 0; j < 4; ++j) {
            plan.mGpuOffsets[j] = gpuWords;
            // Block sizes of 10, 0, 70 and 0 words give the offsets 0, 64, 64 and 192 and a total
            // of 192. An empty block takes no room and shares its offset with the next one.
            gpuWords += PrepRoundUp(material.mBuffers[j].mScalarCount, kPrepBlockWords);
        }
        K3EffectParameterGroup::ComputeLayout(material.mParameterMask, &plan.mLayout);
        // The strictest alignment of any material applies to all. It must be final before a CPU
        // offset is worked out, which is why the CPU sizes are added up in a separate loop.
        alignment = std::max(alignment, uint32_t(plan.mLayout.mMaxAlignment));
    }
    for (size_t m = 0; m < mMaterials.size(); ++m) {
        const K3MaterialInstance& material = *mMaterials[m];
        PrepMaterialStorage& plan = plans[m];
        plan.mGroupWord = cpuWords;
        // Each piece starts on an aligned word: with an alignment of 4, a group of 10 words at 0
        // puts the first block at 12.
        cpuWords = PrepRoundUp(cpuWords + uint32_t(plan.mLayout.mTotalWords), alignment);
        for (int32_t j = 0; j < 4; ++j) {
            plan.mBlockWords[j] = cpuWords;
            cpuWords = PrepRoundUp(cpuWords + material.mBuffers[j].mScalarCount, alignment);
        }
        plan.mPreShaderWord = cpuWords;
        cpuWords = PrepRoundUp(cpuWords + material.mPreShaderBuffer.mScalarCount, alignment);
    }
    // Sizes are counted in words of four bytes and passed in bytes. Having nothing to store is
    // normal and returns quietly; a failed allocation is reported. Either way the groups stay as
    // reset above, and code that binds to them has to check mpBlock.
    if (cpuWords == 0 || !mMaterialParameterData.SetData(int32_t(cpuWords * 4), nullptr, alignment * 4)) {
        // The agent's name: the object's name symbol would print as its number.
        if (cpuWords != 0)
            ConsolePrintf("Mesh \"%s\": no memory for its material parameters\n",
                          mpAgent != nullptr ? mpAgent->GetName().c_str() : "");
        return;
    }
    // No GPU buffer is made when the blocks are all empty; the CPU storage may still be needed for
    // the groups and pre-shader inputs.
    if (gpuWords > 0) {
        mpMaterialParameters = new K3EffectParameterBuffer();
        SetParameterBufferLayout(mpMaterialParameters.Get(), gpuWords, eParameterBuffer_Updated);
    }
    auto* storage = static_cast<uint32_t*>(mMaterialParameterData.mpData);
    for (size_t m = 0; m < mMaterials.size(); ++m) {
        K3MaterialInstance& material = *mMaterials[m];
        const PrepMaterialStorage& plan = plans[m];
        for (int32_t j = 0; j < 4; ++j) {
            K3MaterialInstance::ParameterBuffer& buffer = material.mBuffers[j];
            buffer.mScalarOffset = plan.mGpuOffsets[j];
            // An empty block gets a null pointer, because its offset is also where the next piece
            // begins.
            buffer.mpData = buffer.mScalarCount > 0 ? reinterpret_cast<float*>(storage + plan.mBlockWords[j]) : nullptr;
        }
        K3MaterialInstance::ParameterBuffer& pre = material.mPreShaderBuffer;
        pre.mpData = pre.mScalarCount > 0 ? reinterpret_cast<float*>(storage + plan.mPreShaderWord) : nullptr;
        material.mParameterGroup.BuildFromLayout(storage + plan.mGroupWord, material.mParameterMask, plan.mLayout);
        const K3MaterialCompiledData* variant = material.GetCompiledData();
        // Block j goes to parameter 25 + j, so 25 to 28, but only if the compiled variant flags it
        // and it has scalars. All materials bind the same buffer and differ in the offset.
        for (int32_t j = 0; j < 4 && variant != nullptr; ++j)
            if (variant->mFlags.Test(1 << j) && material.mBuffers[j].mScalarCount > 0)
                material.mParameterGroup.SetBuffer(25 + j, mpMaterialParameters.Get(), plan.mGpuOffsets[j]);
    }
}

// Rebuilds the storage, refreshes each material and brings the scene set's parents into line with
// the property sets the materials now use. The scene set may be null, in which case only the lists
// are updated.
void RenderObject_Mesh::BuildMaterialParameters(PropertySet* sceneProperties, Set<void*>* objects) {
    BuildMaterialParameterStorage();
    Set<Handle<PropertySet>> used;
    uint32_t features = 0;
    for (auto& material : mMaterials) {
        material->ClearKeyTextures();
        if (objects != nullptr)
            objects->insert(material.get());
        if (material->mpMaterialData != nullptr) {
            material->mpMaterialData->CollectMaterialSets(used, material->mVariant);
            features |= static_cast<uint32_t>(material->mpMaterialData->mFlags.mFlags);
        }
        material->FireMaterialCallbacks();
        // The blocks were just given new storage, so every one of them is marked as needing an
        // update.
        material->mFlags |= kPrepMaterialBlockDirty;
    }
    UpdateHiddenTextures();
    UpdateEnvLightShadowMask();
    // The material sets follow the materials as parents of the scene-properties set.
    DCArray<Handle<PropertySet>> kept;
    // Only the difference is applied to the scene set. If {A, B} is held and {B, C} is used, A is
    // removed, B is left alone and C is added by the loop that follows.
    for (const Handle<PropertySet>& set : mMaterialPropertySets) {
        if (used.contains(set))
            kept.AddElement(set);
        else if (sceneProperties != nullptr)
            sceneProperties->RemoveParent(set, 0, false);
    }
    for (const Handle<PropertySet>& set : used) {
        bool known = false;
        for (const Handle<PropertySet>& held : kept)
            known = known || held == set;
        if (known)
            continue;
        if (sceneProperties != nullptr)
            sceneProperties->AddParent(set, false, true, false, false);
        kept.AddElement(set);
    }
    mMaterialPropertySets = kept;
    // Despite its name, this is gathered from the mesh instances' flags, not from the materials.
    mMaterialFlags = 0;
    for (MeshInstance& instance : mMeshInstanceList)
        mMaterialFlags |= instance.mInstanceFlags;
    // One material with bit 0x10000 is enough to raise the flag, and it drops again when no
    // material has it.
    SetCountedFlag(0, (features & 0x10000) != 0);
}

void RenderObject_Mesh::MarkLeftOutBatches() {
    for (MeshInstance& instance : mMeshInstanceList) {
        const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (mesh == nullptr)
            continue;
        // Bounded by both the instance and the mesh data, so a difference in their counts cannot
        // lead to reading past either one.
        for (int32_t l = 0; l < instance.mLODs.GetSize() && l < mesh->mMeshData.mLODs.GetSize(); ++l) {
            const K3MeshLOD& lod = mesh->mMeshData.mLODs[l];
            for (int list = 0; list < 2; ++list) {
                DCArray<TriangleSetInstance>& sets = instance.mLODs[l].mTriangleSets[list];
                for (int32_t b = 0; b < sets.GetSize() && b < lod.mBatches[list].GetSize(); ++b) {
                    const K3MeshBatch& batch = lod.mBatches[list][b];
                    const int32_t m = batch.mMaterialIndex;
                    // A negative material index means the batch names no material and does not
                    // count against it. Otherwise the index must lie within the table, lead to a
                    // shared material, and that material must have its data.
                    bool usable = m < 0 || (m < instance.mMaterialIndices.GetSize() &&
                                            instance.mMaterialIndices[m] >= 0 &&
                                            mMaterials[static_cast<size_t>(instance.mMaterialIndices[m])]
                                                    ->mpMaterialData != nullptr);
                    // A negative entry is an unused texture slot. One used slot whose texture does
                    // not resolve is enough to leave out the batch.
                    for (int32_t t : batch.mTextureIndices.mIndex) {
                        if (t < 0)
                            continue;
                        const bool known = t < instance.mTextureInstanceIndices.GetSize() &&
                                           instance.mTextureInstanceIndices[t] >= 0;
                        // The order of the conditions matters: the shared index is only used once
                        // known has shown it to be present and not -1.
                        usable = usable && known &&
                                 mTextureInstances[instance.mTextureInstanceIndices[t]].mhTexture.GetObject() != nullptr;
                    }
                    // Written in both cases, so a batch left out earlier is drawn again once its
                    // material and textures are available.
                    sets[b].mbLeftOut = !usable;
                }
            }
        }
    }
}

void RenderObject_Mesh::RefreshMaterials(RenderFrame*, bool qualityChanged) {
    // With the list emptied here, BuildMaterialParameters sees each set as new and adds it to the
    // scene again, rather than keeping parents chosen for the former quality.
    if (qualityChanged && mMaterialPropertySets.GetSize() > 0) {
        for (MeshInstance& instance : mMeshInstanceList)
            if (PropertySet* scene = instance.mhSceneProperties.GetObject())
                for (const Handle<PropertySet>& set : mMaterialPropertySets)
                    scene->RemoveParent(set, 0, false);
        mMaterialPropertySets.Truncate(0);
    }
    bool rebuilt = false;
    // SetUp stands to the left of the || so that it runs for every material. The other way round,
    // the first rebuilt material would stop the rest from being set up.
    for (auto& material : mMaterials)
        rebuilt = material->SetUp(MaterialSettings(qualityChanged), K3MaterialTextureOverrides{&mTextureOverridesByName, &mTextureOverridesByType}) || rebuilt;
    if (!rebuilt)
        return;
    // Only the materials end up in this set, so the mesh instances' own callbacks are not fired
    // again.
    Set<void*> targets;
    BuildMaterialParameters(FindScenePropertySet().GetObject(), &targets);
    MarkLeftOutBatches();
    if (PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr)
        props->FireKeyCallbacksForObjects(targets);
    // The rebuilt parameter groups have lost their light bindings, so these are made anew.
    BuildLightEnvGroups();
}

// ---- Batches and bounds ----------------------------------------------------------------------

void RenderObject_Mesh::BuildBatchParameters() {
    // Starts inside out so that the first point sets every side; starting from a box at the origin
    // would pull the origin into the bounds.
    mBoundingBox = BoundingBox();
    mBoundingBox.mMin = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    mBoundingBox.mMax = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    mBoundingSphere = Sphere();
    bool deformable = false;
    bool first = true;
    int32_t batchCount = 0;
    for (const MeshInstance& instance : mMeshInstanceList) {
        if (!instance.mbInitialized)
            continue;
        PrepMergeBox(mBoundingBox, instance.mBoundingBox);
        // The first sphere is copied, because merging it with a default sphere could stretch the
        // result towards that one's centre.
        if (first)
            mBoundingSphere = instance.mBoundingSphere;
        else
            mBoundingSphere.Merge(instance.mBoundingSphere);
        first = false;
        for (const MeshLODInstance& lod : instance.mLODs)
            batchCount += lod.mTriangleSets[0].GetSize() + lod.mTriangleSets[1].GetSize();
        deformable = deformable || instance.mbDeformable;
    }
    if (batchCount > 0) {
        // Filled with zeros, so a batch without a record in the mesh data has a start and a
        // primitive count of 0.
        std::vector<uint32_t> words(static_cast<size_t>(batchCount) * kBatchParameterStride, 0u);
        int32_t element = 0;
        for (MeshInstance& instance : mMeshInstanceList) {
            const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
            if (!instance.mbInitialized || mesh == nullptr)
                continue;
            for (int32_t l = 0; l < instance.mLODs.GetSize(); ++l)
                for (int list = 0; list < 2; ++list)
                    for (int32_t b = 0; b < instance.mLODs[l].mTriangleSets[list].GetSize(); ++b) {
                        uint32_t* out = &words[static_cast<size_t>(element) * kBatchParameterStride];
                        // The batch's number within its own list, whereas mBatchElement counts
                        // across the whole object. One LOD with lists of 3 and 2 batches gets
                        // elements 0 to 4, and the second list starts again at 0 here.
                        out[0] = static_cast<uint32_t>(b);
                        if (l < mesh->mMeshData.mLODs.GetSize() && b < mesh->mMeshData.mLODs[l].mBatches[list].GetSize()) {
                            const K3MeshBatch& batch = mesh->mMeshData.mLODs[l].mBatches[list][b];
                            out[1] = batch.mStartIndex;
                            out[2] = batch.mNumPrimitives;
                            out[3] = batch.mAdjacencyStartIndex;
                        }
                        instance.mLODs[l].mTriangleSets[list][b].mBatchElement = element++;
                    }
        }
        mBatchParameters = std::move(words);
    }
    if (first) {
        mBoundingBox = BoundingBox();  // no instance: no extent rather than an inside-out box
    }
    // With no animation applied yet, the animated bounds start out equal to the static ones.
    mAnimatedBoundingBox = mBoundingBox;
    // The bit is cleared as well as set, so an object that loses its last deformable mesh leaves
    // the category.
    mRenderCategory = deformable ? (mRenderCategory | kPrepCategoryDeformable) : (mRenderCategory & ~kPrepCategoryDeformable);
    SetDirty(kPrepDirtyAll, 2);
}

// ---- Environment-light entries ---------------------------------------------------------------

void RenderObject_Mesh::ClearLightEnvGroups() {
    // Each entry is detached from the scene's lighting data before it is destroyed. The data may
    // be null, when there is no scene.
    SceneLightingData* data = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    for (auto& entry : mLightEnvGroups)
        entry->Detach(data);
    mLightEnvGroups.clear();
    // -1 marks a group without an entry; a stale slot would index into the emptied vector.
    std::fill(std::begin(mLightEnvGroupSlot), std::end(mLightEnvGroupSlot), -1);
}

// Makes one entry for each group in use and binds the materials to them. It needs the parameter
// groups to exist, so it runs after BuildMaterialParameters.
void RenderObject_Mesh::BuildLightEnvGroups() {
    bool used[K3LightEnvGroupInstance::kGroupCount] = {};
    auto use = [&used](int32_t group) {
        if (group >= 0 && group < K3LightEnvGroupInstance::kGroupCount)
            used[group] = true;
    };
    // The object's own group gets an entry even if no material refers to it.
    use(ResolveLightEnvGroup(mEnvLightGroup.mVal));
    for (const auto& material : mMaterials)
        use(ResolveLightEnvGroup(material->mLightEnvGroup));
    // No material keeps a buffer of an entry that goes (those of a group take the new one's).
    for (const auto& material : mMaterials)
        if (material->mParameterGroup.mpBlock != nullptr)
            K3MaterialInstance::UnbindLightEnvGroup(material->mParameterGroup);
    ClearLightEnvGroups();
    SceneLightingData* data = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    for (int32_t group = 0; group < K3LightEnvGroupInstance::kGroupCount; ++group) {
        if (!used[group])
            continue;
        auto entry = std::make_unique<K3LightEnvGroupInstance>();
        entry->Attach(data, group);
        // The size before the push is the index of the new entry. With groups 0 and 5 in use, slot
        // 0 holds 0, slot 5 holds 1 and the others stay -1.
        mLightEnvGroupSlot[group] = static_cast<int32_t>(mLightEnvGroups.size());
        mLightEnvGroups.push_back(std::move(entry));
    }
    BindMaterialLightEnvGroups(mTechniqueLevel);
}

// Separate from the building of the entries, so the level can be changed by binding again without
// replacing them.
void RenderObject_Mesh::BindMaterialLightEnvGroups(int32_t level) {
    for (const auto& material : mMaterials) {
        const int32_t group = ResolveLightEnvGroup(material->mLightEnvGroup);
        // Skips materials that want no group, whose group has no entry, or whose parameter group
        // has no storage.
        if (group < 0 || group >= K3LightEnvGroupInstance::kGroupCount || mLightEnvGroupSlot[group] < 0 ||
            material->mParameterGroup.mpBlock == nullptr)
            continue;
        K3MaterialInstance::BindLightEnvGroup(material->mParameterGroup, *mLightEnvGroups[size_t(mLightEnvGroupSlot[group])],
                                              level);
    }
}

// ---- Scene lightmaps -------------------------------------------------------------------------

int32_t RenderObject_Mesh::LightmapQualityGroup(int32_t techniqueLevel) {
    // Level 0 maps to 0, levels 1 and 2 map to 1, and 3 and above map to 2.
    if (techniqueLevel == 0)
        return 0;
    return techniqueLevel <= 2 ? 1 : 2;
}

void RenderObject_Mesh::SetSceneLightmapData(const DCArray<SceneLightmapEntry>& entries) {
    // Prepare passes the member itself, and copying an array onto itself is avoided.
    if (&entries != &mSceneLightmaps)
        mSceneLightmaps = entries;
    // The entries have been stored by now; Prepare applies them when it rebuilds the instances.
    if (!mbPreparedToDraw)
        return;
    for (MeshInstance& instance : mMeshInstanceList) {
        // Every instance is reset first, so a mesh that no longer has an entry does not keep its
        // old lightmaps and scale.
        instance.mbHasLightmaps = false;
        for (Handle<K3Texture>& lightmap : instance.mhLightmaps)
            lightmap.Clear();
        instance.mLightmapScale = kDefaultLightmapScale;
    }
    const int32_t quality = LightmapQualityGroup(mTechniqueLevel);
    for (const SceneLightmapEntry& entry : mSceneLightmaps) {
        if (entry.mQualityGroup != quality)
            continue;
        for (MeshInstance& instance : mMeshInstanceList) {
            // Meshes are matched by the name in the handle, so this does not depend on the mesh
            // being resolved.
            if (instance.mhD3DMesh.GetObjectName() != entry.mMeshName)
                continue;
            instance.mbHasLightmaps = true;
            for (int i = 0; i < 3; ++i)
                instance.mhLightmaps[i] = entry.mhTextures[i];
            // The first texture alone decides the scale for all three. If it does not resolve, the
            // default set above remains.
            if (const K3Texture* first = instance.mhLightmaps[0].GetObject())
                instance.mLightmapScale = first->mHDRLightmapScale;
            // An entry serves the first instance with its name. If two entries of the same quality
            // name one mesh, the later one replaces the earlier.
            break;
        }
    }
    SetDirty(kPrepDirtyLightmaps, 2);
}

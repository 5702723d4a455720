#pragma once
// One frame's lighting of a scene, as lit objects read it: per light-environment group (17,
// indexed by EnumK3LightEnvGroup; only groups 0 to 5 hold local lights) its directional key
// light and three lists of local point and spot lights by mobility (Static, Stationary,
// Moveable), linked through the entries' per-group links; the frame's local light entries
// with their sort keys, tiles and stationary layers; the tiles the frame names; and the map
// from the scene's stationary light numbers to this frame's entries. The frame's light
// set-up fills it (SceneLightingData::SetupFrame); objects choose their lights from it
// (K3LightEnvGroupInstance::Update) and draws bind its per-group parameter sets
// (GetGroupParameters).
//
// Besides the lights the set-up keeps here what the frame decided for the scene: the views
// that can see lights, the shadow casters with their bounds, per group its environment,
// ambient spherical harmonics, flag words and light masks, per tile and group a parameter set
// and a light mask, and the bounds of the visible lights. Fixed capacity apart from the
// views, casters and tile slots, which the set-up places on the frame's heap: a frame record,
// never freed one by one.
#include <cstdint>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "render/effects/K3EffectParameters.h"
#include "render/lighting/LightEnvParams.h"

class Camera;
class CinematicLight;
class CinematicLightRig;
class Environment;
class FrameRenderTargets;
class LightShadowState;
class RenderPass;
class RenderView;
struct EnvLightShadowData;

class FrameLightingData {
public:
    static constexpr int32_t kGroupCount = 17;
    static constexpr int32_t kLocalGroupCount = 6;  // groups 0 to 5
    static constexpr int32_t kMobilityCount = 3;
    static constexpr int32_t kMaxLocalLights = 128;
    static constexpr int32_t kMaxKeyLights = 6;
    static constexpr int32_t kMaxTiles = 32;
    static constexpr int32_t kMaxStationaryLights = 64;
    static constexpr int32_t kMaxViews = 32;  // one bit each in a light's view mask
    static constexpr int32_t kStationaryLayerCount = 4;
    static constexpr int32_t kCacheSliceCount = 16;  // the shadow cache's layers
    // Group flag word A.
    static constexpr uint32_t kFlagAContributes = 0x1;  // a light with NPR banding or opacity
    // Group flag word B, which draws OR into their flags.
    static constexpr uint32_t kFlagBPlain = 0x1;        // flag A bit 0 clear
    static constexpr uint32_t kFlagBLocalLights = 0x10;
    static constexpr uint32_t kFlagBKeyLight = 0x40;

    // A pass of the scene view that has a main camera.
    struct View {
        Matrix4 mView;
        Matrix4 mProjection;
        Matrix4 mViewProjection;  // view x projection
        Vector4 mPlanes[6];       // world space (a, b, c, d)
        Vector3 mCorners[8];      // world space
        float mNearClip = 0.0f;
        float mFarClip = 0.0f;
        RenderPass* mpPass = nullptr;
        Vector3 mCameraPosition;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
    };
    // A render object that casts a dynamic shadow or belongs to a cinematic light rig.
    struct ObjectRecord {
        uint64_t mKeys[2] = {0, 0};
        int32_t mObjectIndex = -1;  // in the scene's object list
        int32_t mTileIndex = 0;
        uint32_t mShadowCastGroups = 0;
        uint32_t mFlags = 0;  // category word and mask word
        Vector3 mCorners[8];
        BoundingBox mBounds;
        int32_t mNextCaster = -1;  // the rig's list
    };
    // A cinematic light rig with a shadow light that visible meshes of the frame use (technique
    // level 0 only): its casters' records, linked newest first, and the box around them.
    struct RigRecord {
        CinematicLightRig* mpRig = nullptr;
        CinematicLight* mpLight = nullptr;
        BoundingBox mBounds[4];  // the first: its casters' corners
        int32_t mCount = 0;
        int32_t mFirstCaster = -1;  // object record index
        // Set by the rig's shadow pass once its map is drawn this frame: the rows that take a
        // world position into the map, and the map's render target (-1: none).
        bool mbShadow = false;
        Vector4 mWorldToShadow[4];
        int32_t mShadowTarget = -1;
        float mNearestDistance = 3.4028235e38f;  // of its objects over the frame's views
    };
    // The copy of a group's environment the frame keeps, priority first.
    struct EnvironmentSettings {
        int32_t mPriority = 0;
        Color mFogColor{0.0f, 0.0f, 0.0f, 1.0f};
        Color mFogKeyLightColor{0.0f, 0.0f, 0.0f, 1.0f};
        float mFogStartDistance = 0.0f;
        float mFogMaxOpacity = 0.0f;
        float mFogDensity = 0.0f;
        float mFogHeightFalloff = 0.0f;
        float mFogHeight = 0.0f;
        float mFogKeyLightIntensity = 0.0f;
        float mFogKeyLightPower = 0.0f;
        float mFogKeyLightStartDistance = 0.0f;
        uint32_t mGroups = 0;
        uint32_t mFlags = 0;
    };
    // A tile's parameter set and 128-bit light mask for one group.
    struct TileSlot {
        K3EffectParameters mParameters;
        uint32_t mLightMask[4] = {0, 0, 0, 0};
    };

    struct LocalLight {
        const void* mpLight = nullptr;
        LightEnvParams mParameters;
        // A shadow record is present, in use (flag bit 0) and has a resolution class.
        bool mbShadowed = false;
        int32_t mGoboIndex = -1;
        int32_t mTileIndex = 0;  // 0: no tile
        uint32_t mSortKey = 0;
        int32_t mStationaryLayer = -1;
        uint32_t mViewMask = 0;   // one bit per view that sees it
        float mCoverage = 0.0f;   // the largest fraction of a view's area it covers
        int32_t mStaticShadowMapIndex = -1;
        int32_t mNextInLayer = -1;
        int32_t mNextInGroup[kLocalGroupCount] = {-1, -1, -1, -1, -1, -1};
        LightShadowState* mpShadow = nullptr;        // the light's shadow record when shadows are on
        const void* mpStaticShadowTexture = nullptr; // technique Low: the baked shadow it draws with
        int32_t mNextInSlice = -1;                   // the list of its shadow cache slice
        int32_t mNextRequest = -1;                   // the shadow-request list of technique Low
        Matrix4 mShadowMatrices[4];                  // identities until the shadow passes set them
        Camera* mpShadowCameras = nullptr;           // one (spot) or four (point), on the frame heap
        uint32_t mShadowCameraCount = 0;
        const char* mpName = "";                     // the light agent's name, for labels
    };
    // A point or spot light as the set-up collects it: seen by some view (at the front of
    // the collection, in list order) or not (at the back, from the end inwards).
    struct Candidate {
        const void* mpLight = nullptr;
        const LightEnvParams* mpParameters = nullptr;
        LightShadowState* mpShadow = nullptr;
        uint32_t mSortKey = 0;
        uint32_t mViewMask = 0;
        float mCoverage = 0.0f;
        int32_t mStaticShadowMapIndex = -1;
        int32_t mTileIndex = 0;
    };
    struct KeyLight {
        const void* mpLight = nullptr;
        LightEnvParams mParameters;
        Vector3 mDirection{0.0f, 0.0f, 1.0f};  // +z turned by the light, normalised
        const EnvLightShadowData* mpShadowData = nullptr;  // its cascades this frame, when shadowed
        const char* mpName = "";  // the light agent's name, for labels
    };
    struct Group {
        const Environment* mpEnvironment = nullptr;
        EnvironmentSettings mEnvironment;
        int32_t mKeyLight = -1;  // index into the key lights
        int32_t mListHeads[kMobilityCount] = {-1, -1, -1};
        uint32_t mListCounts[kMobilityCount] = {0, 0, 0};
        uint32_t mLocalLightCount = 0;
        int32_t mShadowGroupIndex = -1;
        int32_t mShadowStencilCode = 0;
        uint32_t mFlagsA = 0;
        Vector4 mAmbientSH[9];  // RGBA per coefficient
        int32_t mShadowTarget = -1;  // render target bound as the shadow sampler, -1 none
        K3EffectParameters mNonTileParameters;
        K3EffectParameters mMainParameters;
        uint32_t mFlagsB = 0;
        uint32_t mLightMask[4] = {0, 0, 0, 0};  // visible Stationary and Moveable lights
    };

    // An empty record for technique level `techniqueLevel` (0 High ... 3 Low); the light
    // quality follows from it (0 High, 1 Medium and Medium2, 2 Low).
    explicit FrameLightingData(int32_t techniqueLevel = 0);

    // Appends a local light entry listed in each group 0 to 5 of `groupMask` under its
    // mobility (at the end of that list); the entry's index, or -1 when the record is full
    // or the mobility is not one of the three.
    int32_t AddLocalLight(const void* light, const LightEnvParams& parameters, uint32_t groupMask,
                          uint32_t sortKey, int32_t tileIndex = 0, int32_t stationaryLayer = -1);
    // The directional key light of `group` (0 to 16); false when the group or the record is
    // out of room.
    bool SetKeyLight(int32_t group, const void* light, const LightEnvParams& parameters);
    // The index (from 1) of `tile`, appended when new; 0 for a null tile, -1 when full.
    int32_t FindOrAddTile(const void* tile);
    // 0 for a null tile, the tile's index (from 1), or -1 when the frame does not name it.
    int32_t FindTile(const void* tile) const;
    // Maps the scene's stationary light `number` to local light entry `entry` this frame.
    void MapStationaryLight(int32_t number, int32_t entry);
    // The entry of stationary light `number`, -1 when unmapped or out of range.
    int32_t GetStationaryLightEntry(int32_t number) const;

    // A new directional key light entry; -1 when the table's six are taken.
    int32_t AddKeyLight(const void* light, const LightEnvParams& parameters, const Vector3& direction);
    // Links entry `index` at the head of its mobility's list in each group 0 to 5 of
    // `groupMask` (lists made in descending key order thus run from the lowest key up).
    void LinkLocalLight(int32_t index, uint32_t groupMask);
    // A visible local light entry appended without any group; -1 when full.
    int32_t AppendLocalLight(const void* light, const LightEnvParams& parameters, uint32_t sortKey);
    // Flags B of the group into `pFlags`; the group's non-tile set without `useTiles`, else the
    // slot of `tile` (null: entry 0) for the group, or the group's main set when the frame does
    // not name the tile. Null for a group out of range.
    const K3EffectParameters* GetGroupParameters(uint32_t* pFlags, const void* tile, int32_t group, bool useTiles) const;
    // The slot of tile entry `tile` for `group`; null without the set-up's slots.
    TileSlot* GetTileSlot(int32_t tile, int32_t group);
    const TileSlot* GetTileSlot(int32_t tile, int32_t group) const;
    // Places the tile slots (`capacity` tiles x 17 groups, from the heap's block `slots`).
    void SetTileSlots(TileSlot* slots, int32_t capacity);

    int32_t GetTechniqueLevel() const { return mTechniqueLevel; }
    int32_t GetLightQuality() const { return mLightQuality; }
    Group& GetGroup(int32_t group) { return mGroups[group]; }
    int32_t GetKeyLightCount() const { return mKeyLightCount; }
    const KeyLight& GetKeyLightEntry(int32_t index) const { return mKeyLights[index]; }
    KeyLight& GetKeyLightEntry(int32_t index) { return mKeyLights[index]; }
    int32_t GetTileCount() const { return mTileCount; }
    const void* GetTile(int32_t index) const { return mTiles[index]; }
    int32_t GetStationaryMapCount() const { return mStationaryMapCount; }
    const Group& GetGroup(int32_t group) const { return mGroups[group]; }
    const LocalLight& GetLocalLight(int32_t index) const { return mLocalLights[index]; }
    LocalLight& GetLocalLight(int32_t index) { return mLocalLights[index]; }
    // The scene's depth range buffer the level-0 depth reduction wrote this frame (a
    // GFXPlatformBuffer); null when none ran.
    void SetDepthRange(void* buffer) { mpDepthRange = buffer; }
    void* GetDepthRange() const { return mpDepthRange; }
    int32_t GetLocalLightCount() const { return mLocalLightCount; }
    // The key light of `group`, null when it has none.
    const KeyLight* GetKeyLight(int32_t group) const;

    // Header, from the frame builder: shadows are on this frame (render feature "shadows"
    // at the technique level, once the shadow set-ups run; until then the builder leaves it
    // off) and the shadow cache's render target (-1 none).
    bool mbShadowsOn = false;
    int32_t mShadowCacheTarget = -1;
    FrameRenderTargets* mpTargets = nullptr;  // the frame's render targets, for the shadow views
    // Filled by the set-up.
    RenderView* mpSceneView = nullptr;
    View* mpViews = nullptr;
    int32_t mViewCount = 0;
    int32_t mViewsLeftOut = 0;  // passes with a main camera beyond the 32 a mask holds
    ObjectRecord* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    BoundingBox mCasterBounds;
    RigRecord* mpRigs = nullptr;  // capacity: the scene's registered rigs
    int32_t mRigCapacity = 0;
    int32_t mRigCount = 0;
    int32_t mRigShadowCount = 0;  // rigs whose map was drawn this frame
    struct StationaryLayer {
        int32_t mHead = -1;
        uint32_t mGroupMask = 0;
    };
    StationaryLayer mStationaryLayers[kStationaryLayerCount];
    Vector3 mLightBoundsMin;
    Vector3 mLightBoundsMax;
    Vector3 mLightInverseExtent;
    Vector3 mLightOffset;
    int32_t mHiddenLightCount = 0;  // local lights not visible, or dropped over the limit
    // The collection the local lights were chosen from (capacity entries on the frame heap).
    Candidate* mpCandidates = nullptr;
    int32_t mCandidateCapacity = 0;
    // Shadow bookkeeping of the local lights: per slice of the shadow cache the lights whose
    // dynamic map lies in it (lowest key first) and their count, the lights with a dynamic
    // shadow, and at technique Low the lights that draw a shadow through a stationary layer.
    int32_t mSliceHeads[kCacheSliceCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t mSliceCounts[kCacheSliceCount] = {};
    int32_t mShadowedLightCount = 0;
    int32_t mShadowRequestHead = -1;
    int32_t mShadowRequestCount = 0;
    // Groups 0 to 5 that draw shadows (a shadowed key light or a light in a stationary layer)
    // and how many of a stencil code's five bits are one-hot (see each group's code).
    uint32_t mShadowedGroupMask = 0;
    int32_t mShadowOneHotCount = 5;
    uint32_t mDirectionalShadowGroups = 0;
    K3EffectParameters mLightDataParameters;
    // The view the frame's shadow maps are drawn under ("EnvLight Shadows", before the scene's
    // views once something is drawn in it); null until a shadow set-up opens it.
    RenderView* mpShadowView = nullptr;
    bool mbShadowViewShown = false;
    // Level 3: the light-shadow target once the deferred shadows drew into it this frame, -1
    // before (the groups' sets then bind none: the lit meshes read the white default, lit).
    int32_t mLightShadowTarget = -1;
    // The frame's mapped light array (High and Medium technique only; null otherwise).
    uint32_t* mpLightData = nullptr;
    // The frame's mapped light-environment blocks (null when the frame maps none), their
    // size in scalars and how many were written.
    float* mpLightEnvBlocks = nullptr;
    uint32_t mLightEnvBlockScalars = 0;
    uint32_t mLightEnvBlockCount = 0;

private:
    int32_t mTechniqueLevel = 0;
    int32_t mLightQuality = 0;
    Group mGroups[kGroupCount];
    KeyLight mKeyLights[kMaxKeyLights];
    int32_t mKeyLightCount = 0;
    LocalLight mLocalLights[kMaxLocalLights];
    int32_t mLocalLightCount = 0;
    const void* mTiles[kMaxTiles] = {};  // entry 0 stands for no tile
    int32_t mTileCount = 1;
    int32_t mStationaryMap[kMaxStationaryLights] = {};
    int32_t mStationaryMapCount = 0;
    TileSlot* mpTileSlots = nullptr;  // [tile][group]
    int32_t mTileSlotCapacity = 0;
    void* mpDepthRange = nullptr;
};

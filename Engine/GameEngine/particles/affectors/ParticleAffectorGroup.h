#pragma once
// ParticleAffectorGroup: a named set of particle affectors of one scene and the flat parameter
// records the particle simulation applies to every bucket bound to the group. Affectors join
// and leave by name ("Affector - Groups"); a bucket binds to the group its key's particle group
// names. The scene's effects registry owns the groups, makes them on first use of a name and
// rebuilds the dirty ones once per frame, after the affectors' updates and before any bucket
// job of the frame takes a view of the records: simulation jobs read the arrays through raw
// pointers, and a rebuild may move them. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/List.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"
#include "particles/affectors/ParticleAffectorParams.h"

class ParticleAffector;
struct ParticleAffectorBlock;
class SceneEffectsData;

class ParticleAffectorGroup {
public:
    // Empty, zero force, dirty.
    ParticleAffectorGroup(SceneEffectsData* manager, const Symbol& name);
    ~ParticleAffectorGroup();
    ParticleAffectorGroup(const ParticleAffectorGroup&) = delete;
    ParticleAffectorGroup& operator=(const ParticleAffectorGroup&) = delete;

    // Appends `affector` (no check for an existing entry) and marks the group dirty.
    void AddAffector(ParticleAffector* affector);
    // Removes every entry of `affector` and marks the group dirty; nothing when absent.
    void RemoveAffector(ParticleAffector* affector);
    void MarkDirty() { mbDirty = true; }
    bool IsDirty() const { return mbDirty; }

    // When dirty: empties the records (keeping their storage) and turns every enabled affector,
    // in joining order, into the records of its kind; then clean. Clean: nothing.
    void Rebuild();
    // Writes the force and, for every kind with records, their storage and count; kinds
    // without records leave the view's pointer and count as they were (clear the view first).
    void GetParams(ParticleAffectorParams* pOutParams) const;

    // The appenders of Rebuild, one per record kind, each from an affector's parameter block.
    void AddAttractor(const ParticleAffectorBlock& block);
    void AddKillPlane(const ParticleAffectorBlock& block);
    void AddKillBox(const ParticleAffectorBlock& block);
    void AddCollisionPlane(const ParticleAffectorBlock& block);
    void AddCollisionBox(const ParticleAffectorBlock& block);
    // A sphere of three exactly equal radii goes to the uniform spheres, else to the
    // non-uniform ones (AddCollisionEllipsoid).
    void AddCollisionSphere(const ParticleAffectorBlock& block);
    void AddCollisionEllipsoid(const ParticleAffectorBlock& block);
    void AddCollisionCylinder(const ParticleAffectorBlock& block);

    const Symbol& GetName() const { return mName; }
    // A described list: reflection and generic container code reach the members through it.
    const List<Ptr<ParticleAffector>>& GetAffectors() const { return mAffectors; }
    const Vector3& GetForce() const { return mForce; }
    const DCArray<ParticleAttractorParams>& GetAttractors() const { return mAttractors; }
    const DCArray<ParticleKillPlaneParams>& GetKillPlanes() const { return mKillPlanes; }
    const DCArray<ParticleCollisionPlaneParams>& GetCollisionPlanes() const { return mCollisionPlanes; }
    const DCArray<ParticleCollisionBoxParams>& GetCollisionBoxes() const { return mCollisionBoxes; }
    const DCArray<ParticleCollisionSphereParams>& GetUniformSpheres() const { return mUniformSpheres; }
    const DCArray<ParticleCollisionSphereParams>& GetNonUniformSpheres() const { return mNonUniformSpheres; }
    const DCArray<ParticleCollisionCylinderParams>& GetCylinders() const { return mCylinders; }
    const DCArray<uint32_t>& GetKillCounters() const { return mKillCounters; }
    // Rebuilds that found the group dirty, since construction.
    int32_t GetRebuildCount() const { return mRebuildCount; }

private:
    // Appends a kill counter; counters grow by the larger of 10 and their capacity. False,
    // with nothing written, when the array cannot grow.
    bool AddKillCounter(uint32_t value);
    template <class Record>
    static Record* AppendRecord(DCArray<Record>& records);
    template <class Record>
    static void AppendCollider(DCArray<Record>& records, const ParticleAffectorBlock& block);

    Ptr<SceneEffectsData> mpManager;  // counts nothing: the manager owns the group
    Symbol mName;
    List<Ptr<ParticleAffector>> mAffectors;  // in joining order; the references count nothing
    DCArray<ParticleAttractorParams> mAttractors;
    DCArray<ParticleKillPlaneParams> mKillPlanes;
    DCArray<ParticleCollisionPlaneParams> mCollisionPlanes;
    DCArray<ParticleCollisionBoxParams> mCollisionBoxes;
    DCArray<ParticleCollisionSphereParams> mUniformSpheres;
    DCArray<ParticleCollisionSphereParams> mNonUniformSpheres;
    DCArray<ParticleCollisionCylinderParams> mCylinders;
    DCArray<uint32_t> mKillCounters;
    Vector3 mForce;
    bool mbDirty = true;
    int32_t mRebuildCount = 0;
};

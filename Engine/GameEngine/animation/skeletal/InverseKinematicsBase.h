#pragma once
// What a skeleton instance asks of an inverse-kinematics module registered on it
// (SkeletonInstance::AddIKModule): the controller it plays under, marking the joint records it
// drives (SklNodeData::kDrivenByIK) and its release when its controller stops.
class PlaybackController;
class SkeletonInstance;

class InverseKinematicsBase {
public:
    virtual ~InverseKinematicsBase() = default;
    virtual PlaybackController* GetController() const = 0;
    // Sets SklNodeData::kDrivenByIK on the records of `instance` the module drives.
    virtual void MarkJoints(SkeletonInstance& instance) = 0;
    // The instance lets go of the module (its controller stopped or the instance dies).
    virtual void Release() = 0;
};

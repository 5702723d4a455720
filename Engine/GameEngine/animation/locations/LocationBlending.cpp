/*
 * Blends locations and runs curves through them, either on local transforms or by way of the
 * world, as a preference decides. The flag is read on each call, so a change takes effect with the
 * next blend. In world mode each input is resolved through its own attachment, and the result is
 * brought back into the frame of the location whose attachment it keeps.
 */
#include "animation/locations/LocationBlending.h"

#include "app/prefs/GamePreferences.h"

namespace {

Transform BlendTransforms(const Transform& a, const Transform& b, float t) {
    return ValueInterpolation<Transform>::Lerp(a, b, t);
}

// The transform curve through the world transforms of four locations.
TransformSpline WorldSpline(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2, const LocationInfo& p3) {
    return TransformSpline(p0.GetWorldTransform(), p1.GetWorldTransform(), p2.GetWorldTransform(), p3.GetWorldTransform());
}

}  // namespace

// The switch is the preference "Use Simplified LocationInfo Blending", whose callback keeps
// it among the engine's preference values.
void LocationBlending::SetSimplifiedBlending(bool simplified) {
    ::GetEnginePreferenceValues().mbUseSimplifiedLocationInfoBlending = simplified;
}

bool LocationBlending::IsSimplifiedBlending() {
    return ::GetEnginePreferenceValues().mbUseSimplifiedLocationInfoBlending;
}

LocationInfo LocationBlending::Difference(const LocationInfo&, const LocationInfo&) {
    return LocationInfo();
}

// The attachment is kept and the rotation is not normalized again. The identity rotation (0, 0, 0,
// 1) scaled by 4, as for two knots 0.25 s apart, becomes (0, 0, 0, 4), which is a rate and not a
// usable orientation.
LocationInfo LocationBlending::Scale(const LocationInfo& a, float s) {
    LocationInfo out(a);
    Quaternion& r = out.mInitialLocalTransform.mRot;
    r = Quaternion(r.x * s, r.y * s, r.z * s, r.w * s);
    out.mInitialLocalTransform.mTrans *= s;
    return out;
}

LocationInfo LocationBlending::Blend(const LocationInfo& a, const LocationInfo& b, float t) {
    LocationInfo out(a);
    BlendTo(out, b, t);
    return out;
}

void LocationBlending::BlendTo(LocationInfo& a, const LocationInfo& b, float t) {
    if (IsSimplifiedBlending()) {
        // Local transforms can be mixed only within one frame, hence the test of both agent and
        // node. With different attachments a stays whole at t = 0.49 and becomes b, attachment
        // included, at 0.5.
        if (a.mAttachmentAgent == b.mAttachmentAgent && a.mAttachmentNode == b.mAttachmentNode)
            a.mInitialLocalTransform = BlendTransforms(a.mInitialLocalTransform, b.mInitialLocalTransform, t);
        else if (t >= 0.5f)
            a = b;
        return;
    }
    // Even at t = 1 a keeps its own attachment: it reaches b's place in the world but goes on
    // following its own node.
    const Transform world = BlendTransforms(a.GetWorldTransform(), b.GetWorldTransform(), t);
    a.mInitialLocalTransform = a.ToAttachmentFrame(world);
}

LocationInfo LocationBlending::CatmullRom(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                      const LocationInfo& p3, float s) {
    if (IsSimplifiedBlending())
        return LocationInfo();
    // Copying p1 brings its agent and node along; only the local transform is replaced.
    LocationInfo out(p1);
    out.mInitialLocalTransform = p1.ToAttachmentFrame(WorldSpline(p0, p1, p2, p3).Evaluate(s));
    return out;
}

LocationInfo LocationBlending::CatmullRomDerivative(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                                const LocationInfo& p3, float s) {
    if (IsSimplifiedBlending())
        return LocationInfo();
    const TransformSpline spline = WorldSpline(p0, p1, p2, p3);
    LocationInfo out(p1);
    out.mInitialLocalTransform =
        p1.ToAttachmentFrame(Transform(spline.RotationDerivative(s), spline.TranslationDerivative(s)));
    return out;
}

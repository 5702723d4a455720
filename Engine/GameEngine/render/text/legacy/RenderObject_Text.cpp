/*
 * Connects a legacy text object to its agent's properties and works out which string it shows.
 * CreateForAgent hangs the object on the agent's node, and SetAgent binds a handler to each
 * supported key and fires them all, so first values and later changes take the same path. The
 * handlers store settings and raise mbGeometryDirty where the built geometry no longer fits, and
 * mbTextSourceDirty where the dialog text must be looked up again. GetText settles the second flag
 * lazily and falls back to the plain string. A module-wide generation counter makes every text
 * repeat its lookup.
 */
#include "render/text/legacy/RenderObject_Text.h"

#include <algorithm>

#include "app/prefs/PrefsSave.h"
#include "core/base/Flags.h"
#include "core/text/DialogMarkup.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/text/Font.h"
#include "render/text/layout/DialogTextLookup.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"

namespace legacytext {

// The dialog types belong to an area above this one: their handle types are found by name.
inline constexpr char kClassicDialogHandleType[] = "class Handle<class DialogResource>";
// Named arrays rather than literals, because BindKeys passes these names as template arguments and
// a string literal cannot be one.
inline constexpr char kDlgHandleType[] = "class Handle<class Dlg>";

// CreateModuleProps stores defaults under these symbols and BindKeys hangs handlers on them, so a
// new setting with a default and a handler needs a line in both.
const Symbol kVisibleKey("Runtime: Visible");
const Symbol kColorKey("Text Color");
const Symbol kFontKey("Text Font");
const Symbol kScaleKey("Text Scale");
const Symbol kScaleNonProportionalKey("Non-Proportional Text Scale");
const Symbol kKerningKey("Text Kerning");
const Symbol kLeadingKey("Text Leading");
const Symbol kSkewKey("Text Skew");
const Symbol kStringKey("Text String");
const Symbol kBackgroundKey("Text Background");
const Symbol kConfineKey("Text Confine");
const Symbol kHorizontalKey("Text Alignment Horizontal");
const Symbol kVerticalKey("Text Alignment Vertical");
const Symbol kShadowColorKey("Text Shadow Color");
const Symbol kShadowHeightKey("Text Shadow Height");
const Symbol kBackgroundColorKey("Text Background Color");
const Symbol kWidthKey("Text Width");
const Symbol kMinWidthKey("Text Min Width");
const Symbol kMinHeightKey("Text Min Height");
const Symbol kExtrudeXKey("Text Extrude X");
const Symbol kExtrudeYKey("Text Extrude Y");
const Symbol kOffsetKey("Text Offset");
const Symbol kPlaybackSpeedKey("Text Playback Speed");
const Symbol kPercentToDisplayKey("Text Percent To Display");
const Symbol kMaxLinesKey("Text Max Lines To Display");
const Symbol kRenderLayerKey("Text Render Layer");
const Symbol kDialogFileKey("Text Dialog File");
const Symbol kDialogTextKey("Text Dialog Text Resource");
const Symbol kDlgFileKey("Text Dialog 2.0 File");
const Symbol kDlgNodeKey("Text Dialog 2.0 Node Name");
const Symbol kKeyAgentNameKey("Text Key Agent Name");
const Symbol kKeyNameKey("Text Key Name");
const Symbol kKeyFormatStringKey("Text Key Format String");
const Symbol kReferenceScreenSizeKey("Text Reference Screen Size");
const Symbol kWorldSpaceZKey("Text World Space Z");
const Symbol kAlphaMultiplyKey("Text Alpha Multiply");
const Symbol kBackgroundAlphaMultiplyKey("Text Background Alpha Multiply");

constexpr float kWidthUnit = 100.0f;  // key widths are hundreds of reference pixels
// Compared with the width after scaling by kWidthUnit: a key width of 0.05 gives 5 and does not
// wrap, 0.5 gives 50 and does.
constexpr float kWrapThreshold = 10.0f;
constexpr float kShadowThreshold = 0.1f;

// Null until SetClassicTextFinder installs a function; ResolveText then skips the classic dialog
// and goes on to the node text.
RenderObject_Text::FindClassicTextFunction sFindClassicText = nullptr;
// Counts the requests to find every text's dialog text again; each text keeps the count it
// resolved at.
uint32_t sTextSourceGeneration = 0;
bool sRenderEmptyChars = false;

template <class E>
E MakeLegacyEnum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

bool ColorDiffers(const Color& a, const Color& b) {
    return a.r < b.r || a.r > b.r || a.g < b.g || a.g > b.g || a.b < b.b || a.b > b.b || a.a < b.a || a.a > b.a;
}

// A NaN is neither below nor above anything, so it counts as no difference and the handlers that
// test with this do not store it.
bool FloatDiffers(float a, float b) { return a < b || a > b; }

// Stores `value` and answers whether it changed.
template <class T>
bool StoreIfDiffers(T& field, const T& value, bool differs) {
    // The caller passes the comparison in, since colours, floats, strings and handles are each
    // compared in their own way.
    if (!differs)
        return false;
    field = value;
    return true;
}

// The value is a bare HandleBase filed under the named type's description, so that type must share
// HandleBase's layout. When no description is found under the name, the key is left out of the
// set.
void SetHandleKey(PropertySet& set, const Symbol& key, const char* typeName) {
    const HandleBase none;
    if (MetaClassDescription* type = MetaClassDescription::FindBySymbol(Symbol(typeName)))
        set.SetKeyValue(key, &none, type, true);
}

}  // namespace legacytext

// The object's own settings, not the render-object base's: what tools and reflection show of
// a legacy text. The description also finds the object among its node's object data.
struct RenderObjectTextAccess {
    static void Describe(MetaClassDescription* desc) {
        using T = RenderObject_Text;
        // Twelve records for the indexes 0 to 11; describing another member means enlarging the
        // array too.
        static MetaMemberRecord sMembers[12];
        desc->mpLifecycle = &RenderObjectInterface::kMetaLifecycle;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
        // Described through the untyped pointer and kept out of serialization: the link belongs to
        // the running scene and is set by SetAgent.
        members.Add(sMembers[1], "mpAgent", KV_META_OFFSET_OF(T, mpAgent), GetTypeDescription<Ptr<PtrBase>>(),
                    kMetaMember_NotSerialized);
        members.Add(sMembers[2], "mhFont", KV_META_OFFSET_OF(T, mhFont), GetTypeDescription<Handle<Font>>());
        members.Add(sMembers[3], "mbDraw", KV_META_OFFSET_OF(T, mbDraw), GetTypeDescription<bool>());
        members.Add(sMembers[4], "mTextValue", KV_META_OFFSET_OF(T, mTextValue), GetTypeDescription<String>());
        members.Add(sMembers[5], "mScale", KV_META_OFFSET_OF(T, mScale), GetTypeDescription<float>());
        members.Add(sMembers[6], "mScaleNonProportional", KV_META_OFFSET_OF(T, mScaleNonProportional),
                    GetTypeDescription<Vector3>());
        members.Add(sMembers[7], "mColor", KV_META_OFFSET_OF(T, mColor), GetTypeDescription<Color>());
        members.Add(sMembers[8], "mShadowColor", KV_META_OFFSET_OF(T, mShadowColor), GetTypeDescription<Color>());
        members.Add(sMembers[9], "mbWorldSpaceZ", KV_META_OFFSET_OF(T, mbWorldSpaceZ), GetTypeDescription<bool>());
        members.Add(sMembers[10], "mTextAlphaScale", KV_META_OFFSET_OF(T, mTextAlphaScale),
                    GetTypeDescription<float>());
        members.Add(sMembers[11], "mBackgroundAlphaScale", KV_META_OFFSET_OF(T, mBackgroundAlphaScale),
                    GetTypeDescription<float>());
    }
};
static_assert(sizeof(Flags) == sizeof(uint32_t), "mFlags is described as the Flags word");

MetaClassDescription* MetaTypeDescriptor<RenderObject_Text>::Get() {
    return MetaBuildDescription<RenderObject_Text>(&RenderObjectTextAccess::Describe);
}

MetaClassDescription* RenderObject_Text::GetMetaClassDescription() const { return GetTypeDescription<RenderObject_Text>(); }

// ---- Module ----

void RenderObject_Text::SetClassicTextFinder(FindClassicTextFunction find) { legacytext::sFindClassicText = find; }

// One increment reaches every text without a list of them: each compares its own count in GetText.
// The test is for inequality, so a wrapped counter still reads as a change.
void RenderObject_Text::MarkTextSourcesDirty() { ++legacytext::sTextSourceGeneration; }
void RenderObject_Text::SetRenderEmptyChars(bool on) { legacytext::sRenderEmptyChars = on; }
bool RenderObject_Text::GetRenderEmptyChars() { return legacytext::sRenderEmptyChars; }

void RenderObject_Text::CreateModuleProps(PropertySet& set) {
    using namespace legacytext;
    const Color blue(70.0f / 255.0f, 114.0f / 255.0f, 215.0f / 255.0f, 1.0f);
    set.SetKeyValue(kColorKey, Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(kFontKey, Handle<Font>());
    set.SetKeyValue(kScaleKey, 1.0f);
    set.SetKeyValue(kScaleNonProportionalKey, Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue(kKerningKey, 1.0f);
    set.SetKeyValue(kLeadingKey, 1.0f);
    set.SetKeyValue(kSkewKey, 0.0f);
    set.SetKeyValue(kStringKey, String());
    set.SetKeyValue(kBackgroundKey, false);
    set.SetKeyValue(kConfineKey, false);
    // Code 2 selects the second entry of the handler's table, centred; the vertical code 0 below
    // selects no bit at all.
    set.SetKeyValue(kHorizontalKey, MakeLegacyEnum<EnumHTextAlignmentType>(2));
    set.SetKeyValue(kVerticalKey, MakeLegacyEnum<EnumVTextAlignmentType>(0));
    set.SetKeyValue(kShadowColorKey, Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue(kShadowHeightKey, 1.0f);
    set.SetKeyValue(kBackgroundColorKey, blue);
    // A width of 0 stays under the wrap threshold, so by default lines are not wrapped to a width.
    set.SetKeyValue(kWidthKey, 0.0f);
    set.SetKeyValue(kMinWidthKey, 0.0f);
    set.SetKeyValue(kMinHeightKey, 0.0f);
    set.SetKeyValue(kExtrudeXKey, 2.0f);
    set.SetKeyValue(kExtrudeYKey, 2.0f);
    set.SetKeyValue(kOffsetKey, Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue(kPlaybackSpeedKey, 5.0f);
    set.SetKeyValue(kPercentToDisplayKey, 1.0f);
    set.SetKeyValue(kMaxLinesKey, int32_t(0));
    set.SetKeyValue(kRenderLayerKey, int32_t(0));
    // The two dialog handle keys go through SetHandleKey because their types cannot be named in
    // C++ here.
    SetHandleKey(set, kDialogFileKey, kClassicDialogHandleType);
    set.SetKeyValue(kDialogTextKey, String());
    SetHandleKey(set, kDlgFileKey, kDlgHandleType);
    set.SetKeyValue(kDlgNodeKey, String());
    set.SetKeyValue(kKeyAgentNameKey, String());
    set.SetKeyValue(kKeyNameKey, String());
    set.SetKeyValue(kKeyFormatStringKey, String());
    set.SetKeyValue(kReferenceScreenSizeKey, Vector2(800.0f, 600.0f));
    set.SetKeyValue(kWorldSpaceZKey, false);
    set.SetKeyValue(kAlphaMultiplyKey, 1.0f);
    set.SetKeyValue(kBackgroundAlphaMultiplyKey, 1.0f);
}

// The defaults are gathered in a temporary set that lives only until it has been saved under
// kModuleFile.
void RenderObject_Text::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

// Does nothing for an agent without properties or node, one whose properties do not descend from
// the module's set, or one that already has a text, so a repeated call adds no second object.
void RenderObject_Text::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true) ||
        FindForAgent(agent) != nullptr)
        return;
    auto* text = new RenderObject_Text(agent->GetScene());
    // A null answer means the node did not take the object, so it is still owned here and deleted.
    // SetAgent has not run yet, which leaves no key callbacks to undo.
    if (agent->GetNode()->AddObjData(text, Symbol()) == nullptr) {
        delete text;
        return;
    }
    text->SetAgent(agent);
}

RenderObject_Text* RenderObject_Text::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    // Searches under the same default name that CreateForAgent passes to AddObjData; the two must
    // stay alike, or the check for an existing text would miss it.
    return agent->GetNode()->GetObjData<RenderObject_Text>(Symbol());
}

// ---- Life ----

RenderObject_Text::RenderObject_Text(Scene* scene) : RenderObjectInterface(scene, kCategoryText, 0) {}

RenderObject_Text::~RenderObject_Text() {
    // The callbacks point at this object, so they must leave the agent's set before it is gone.
    // This comes before mpAgent is cleared, as the agent is the way to that set.
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpPlaybackController = nullptr;
    mpAgent = nullptr;
}

// CreateForAgent calls this once for a new object; taking the callbacks off again is the
// destructor's work. A null agent only clears the link.
void RenderObject_Text::SetAgent(Agent* agent) {
    mpAgent = agent;
    if (agent == nullptr)
        return;
    mName = Symbol(agent->GetName().c_str());
    if (PropertySet* props = agent->GetAgentProperties()) {
        // Binding comes first: firing before the handlers are attached would leave the object with
        // its initial values instead of the agent's.
        BindKeys(*props);
        props->FireAllKeyCallbacks(this);
    }
}

void RenderObject_Text::BindKeys(PropertySet& props) {
    using namespace legacytext;
    using T = RenderObject_Text;
    // The callback type follows from the handler's parameter, so a handler must take the type its
    // key stores: `const float&` for the width, `const int32_t&` for the line limit.
    const auto bind = [&](const Symbol& key, auto method) { props.AddKeyCallback(key, MakeTypedMethodCallback(this, method)); };
    bind(kVisibleKey, &T::OnVisible);
    bind(kColorKey, &T::OnColor);
    bind(kFontKey, &T::OnFont);
    bind(kScaleKey, &T::OnScale);
    bind(kScaleNonProportionalKey, &T::OnScaleNonProportional);
    bind(kKerningKey, &T::OnKerning);
    bind(kLeadingKey, &T::OnLeading);
    bind(kSkewKey, &T::OnSkew);
    bind(kStringKey, &T::OnString);
    bind(kHorizontalKey, &T::OnHorizontalAlignment);
    bind(kVerticalKey, &T::OnVerticalAlignment);
    bind(kBackgroundKey, &T::OnBackground);
    bind(kBackgroundColorKey, &T::OnBackgroundColor);
    bind(kShadowColorKey, &T::OnShadowColor);
    bind(kShadowHeightKey, &T::OnShadowHeight);
    bind(kWidthKey, &T::OnWidth);
    bind(kMinWidthKey, &T::OnMinWidth);
    bind(kMinHeightKey, &T::OnMinHeight);
    bind(kExtrudeXKey, &T::OnExtrudeX);
    bind(kExtrudeYKey, &T::OnExtrudeY);
    bind(kOffsetKey, &T::OnOffset);
    bind(kConfineKey, &T::OnConfine);
    bind(kReferenceScreenSizeKey, &T::OnReferenceScreenSize);
    bind(kMaxLinesKey, &T::OnMaxLines);
    bind(kPlaybackSpeedKey, &T::OnPlaybackSpeed);
    bind(kPercentToDisplayKey, &T::OnPercentToDisplay);
    bind(kRenderLayerKey, &T::OnRenderLayer);
    // These handlers receive a plain HandleBase, so the type name is given separately to tell the
    // callback which handle type the key holds.
    props.AddKeyCallback(kDialogFileKey,
                         new NamedTypeMethodCallback<T, HandleBase, kClassicDialogHandleType>(this, &T::OnDialogFile));
    bind(kDialogTextKey, &T::OnDialogTextName);
    props.AddKeyCallback(kDlgFileKey, new NamedTypeMethodCallback<T, HandleBase, kDlgHandleType>(this, &T::OnDlgFile));
    bind(kDlgNodeKey, &T::OnDlgNodeName);
    bind(kWorldSpaceZKey, &T::OnWorldSpaceZ);
    bind(kAlphaMultiplyKey, &T::OnAlphaMultiply);
    bind(kBackgroundAlphaMultiplyKey, &T::OnBackgroundAlphaMultiply);
}

// ---- Keys ----

void RenderObject_Text::OnVisible(const bool& value) {
    // Only the visible bit changes; the other category bits stay. Hiding a text does not mark its
    // geometry dirty, so showing it again needs no rebuild on that account.
    mRenderCategory = value ? (mRenderCategory | kCategoryVisible) : (mRenderCategory & ~kCategoryVisible);
}

// Leaves mbGeometryDirty alone, unlike the font and spacing handlers: a new colour by itself asks
// for no rebuild.
void RenderObject_Text::OnColor(const Color& value) {
    legacytext::StoreIfDiffers(mColor, value, legacytext::ColorDiffers(mColor, value));
}

void RenderObject_Text::OnFont(const Handle<Font>& value) {
    // An equal handle changes nothing here, so setting the same font again costs no rebuild.
    // Kerning, leading and skew follow the same pattern.
    if (legacytext::StoreIfDiffers(mhFont, value, !(mhFont == value)))
        mbGeometryDirty = true;
}

void RenderObject_Text::OnKerning(const float& value) {
    if (legacytext::StoreIfDiffers(mKerning, value, legacytext::FloatDiffers(mKerning, value)))
        mbGeometryDirty = true;
}

void RenderObject_Text::OnLeading(const float& value) {
    if (legacytext::StoreIfDiffers(mLeading, value, legacytext::FloatDiffers(mLeading, value)))
        mbGeometryDirty = true;
}

void RenderObject_Text::OnSkew(const float& value) {
    if (legacytext::StoreIfDiffers(mSkew, value, legacytext::FloatDiffers(mSkew, value)))
        mbGeometryDirty = true;
}

void RenderObject_Text::OnString(const String& value) {
    if (!legacytext::StoreIfDiffers(mTextValue, value, !(mTextValue == value)))
        return;
    // The page index belonged to the old string, and the new one may have fewer pages, so display
    // starts over at the first.
    mCurrentPage = 0;
    mbGeometryDirty = true;
}

// Selects one bit of `bits` (`selected` 0 for none).
void RenderObject_Text::SetAlignment(uint32_t bits, uint32_t selected) {
    // Relies on at most one bit of the group being set, which the assignment below upholds by
    // clearing the whole group before adding the new bit.
    if (selected != 0 && (mFlags & selected) != 0)
        return;
    const bool hadOne = (mFlags & bits) != 0;
    mFlags = (mFlags & ~bits) | selected;
    // Going from no bit to no bit changes nothing and needs no rebuild; losing a bit or gaining
    // another does.
    if (selected != 0 || hadOne)
        mbGeometryDirty = true;
}

void RenderObject_Text::OnHorizontalAlignment(const EnumHTextAlignmentType& value) {
    static constexpr uint32_t kBits[] = {kFlagLeft, kFlagCentred, kFlagRight};
    // Codes 1 to 3 map to left, centred and right, so 2 reads kBits[1]. Any other code, 0
    // included, clears the group, and the range test keeps the index inside the table.
    SetAlignment(kHorizontalBits, value.mVal >= 1 && value.mVal <= 3 ? kBits[value.mVal - 1] : 0);
}

void RenderObject_Text::OnVerticalAlignment(const EnumVTextAlignmentType& value) {
    static constexpr uint32_t kBits[] = {kFlagTop, kFlagMiddle, kFlagBottom};
    SetAlignment(kVerticalBits, value.mVal >= 1 && value.mVal <= 3 ? kBits[value.mVal - 1] : 0);
}

void RenderObject_Text::OnBackground(const bool& value) {
    // The masked flag is turned into a bool before the comparison, since the raw bit's value need
    // not be 1.
    if (((mFlags & kFlagBackground) != 0) == value)
        return;
    SetFlagBit(kFlagBackground, value);
    mbGeometryDirty = true;
}

void RenderObject_Text::OnBackgroundColor(const Color& value) {
    legacytext::StoreIfDiffers(mBackgroundColor, value, legacytext::ColorDiffers(mBackgroundColor, value));
}

void RenderObject_Text::OnShadowColor(const Color& value) {
    legacytext::StoreIfDiffers(mShadowColor, value, legacytext::ColorDiffers(mShadowColor, value));
}

void RenderObject_Text::OnShadowHeight(const float& value) {
    mShadowHeight = value;
    // The height is stored in any case, but below 0.1 the shadow bit goes off: the default 1.0
    // draws with a shadow, 0.05 without.
    SetFlagBit(kFlagShadow, value >= legacytext::kShadowThreshold);
}

void RenderObject_Text::OnWidth(const float& value) {
    mTextWidth = value * legacytext::kWidthUnit;
    // Wrapping follows the scaled width: a key value of 4 becomes 400 and sets the bit, 0 clears
    // it. The rebuild is requested even when the value is the same as before.
    SetFlagBit(kFlagWrap, mTextWidth > legacytext::kWrapThreshold);
    mbGeometryDirty = true;
}

void RenderObject_Text::OnMinWidth(const float& value) {
    mMinWidth = value * legacytext::kWidthUnit;
    mbGeometryDirty = true;
}

void RenderObject_Text::OnMinHeight(const float& value) {
    // The same unit as the width: a key value of 1.5 is a minimum height of 150.
    mMinHeight = value * legacytext::kWidthUnit;
    mbGeometryDirty = true;
}

void RenderObject_Text::OnExtrudeX(const float& value) {
    // Clamped before the comparison, so with a stored 0 a value of -3 becomes 0 and counts as
    // unchanged.
    const float extrude = std::max(value, 0.0f);
    if (legacytext::StoreIfDiffers(mExtrudeX, extrude, legacytext::FloatDiffers(mExtrudeX, extrude)))
        mbGeometryDirty = true;
}

void RenderObject_Text::OnExtrudeY(const float& value) {
    const float extrude = std::max(value, 0.0f);
    if (legacytext::StoreIfDiffers(mExtrudeY, extrude, legacytext::FloatDiffers(mExtrudeY, extrude)))
        mbGeometryDirty = true;
}

void RenderObject_Text::OnMaxLines(const int32_t& value) {
    // Stored as given, without a range check; 0 is the module's default.
    mMaxLines = value;
    mbGeometryDirty = true;
}

void RenderObject_Text::OnDialogFile(const HandleBase& value) {
    // Compares which resource the handles refer to, not its contents, so the same dialog set again
    // causes no new lookup.
    if (mhDialogResource.GetHandleObjectInfo() == value.GetHandleObjectInfo())
        return;
    mhDialogResource = value;
    // Both flags are needed: with only the geometry flag, a rebuild would use the text found for
    // the previous dialog.
    mbTextSourceDirty = mbGeometryDirty = true;
}

void RenderObject_Text::OnDialogTextName(const String& value) {
    if (!legacytext::StoreIfDiffers(mDialogTextName, value, !(mDialogTextName == value)))
        return;
    mbTextSourceDirty = mbGeometryDirty = true;
}

void RenderObject_Text::OnDlgFile(const HandleBase& value) {
    if (mhDlg.GetHandleObjectInfo() == value.GetHandleObjectInfo())
        return;
    mhDlg = value;
    mbTextSourceDirty = mbGeometryDirty = true;
}

void RenderObject_Text::OnDlgNodeName(const String& value) {
    if (!legacytext::StoreIfDiffers(mDlgNodeName, value, !(mDlgNodeName == value)))
        return;
    // The file and the node name arrive through separate keys. Each only marks the source, so
    // changing both before the next GetText costs one lookup.
    mbTextSourceDirty = mbGeometryDirty = true;
}

// ---- Text source ----

void RenderObject_Text::ResolveText() {
    // Flag and count are settled before the search, so a lookup that finds nothing is not repeated
    // on each GetText, only after another change or MarkTextSourcesDirty.
    mbTextSourceDirty = false;
    mTextSourceGeneration = legacytext::sTextSourceGeneration;
    // Cleared first, so that a failed lookup cannot leave the previous dialog's text showing; an
    // empty result makes GetText use the plain string.
    mResolvedText = String();
    // A classic dialog that loads is the only source consulted, found text or not.
    if (legacytext::sFindClassicText != nullptr && mhDialogResource.GetHandleObjectInfo() != nullptr &&
        legacytext::sFindClassicText(mhDialogResource, mDialogTextName, &mResolvedText))
        return;
    // Node text needs both a name and a dialog; with either absent the result stays empty.
    if (mDlgNodeName.empty() || mhDlg.GetHandleObjectInfo() == nullptr)
        return;
    String found;
    // Markup is stripped from node text here, whereas a classic finder's text is taken as
    // delivered.
    if (DialogTextLookup::FindNodeText(mhDlg, Symbol(mDlgNodeName.c_str()), &found))
        mResolvedText = DialogMarkup::StripDialogMarkup(found);
}

// Returns a reference to a member, so a caller that keeps the text across later changes must copy
// it. The call can also raise mbGeometryDirty, so test that flag after it, not before.
const String& RenderObject_Text::GetText() {
    // The dialog text of the old language is laid out again in the new one.
    if (mTextSourceGeneration != legacytext::sTextSourceGeneration)
        mbTextSourceDirty = mbGeometryDirty = true;
    if (mbTextSourceDirty)
        ResolveText();
    // Dialog text wins whenever there is some: with "Hello" as the plain string and "Bonjour" from
    // the node, "Bonjour" is shown.
    return mResolvedText.empty() ? mTextValue : mResolvedText;
}

// Null when no font is set or the handle is marked unavailable, so callers must handle a text
// without a font. The empty handle is ruled out before its availability is asked.
const Font* RenderObject_Text::LoadedFont() const {
    if (mhFont.GetHandleObjectInfo() == nullptr || HandleBase::IsUnavailable(mhFont))
        return nullptr;
    return mhFont.GetObject();
}

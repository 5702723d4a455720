/*
 * Builds overlays from data made in memory and checks which objects they get, when they show and
 * hide, how values and fades change a draw, and which sheet cell a sprite picks. The instance
 * tests share a fixture that creates the handle object cache first, since overlay data, sheets and
 * fonts are reached through handles. No device is needed: the render pass is null throughout, a
 * recording object stores the arguments it is given, and a fixed value feeds known results into an
 * object's value slots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/overlay/K3OverlayInstance.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace overlay_instance_test {

namespace {

// Resources made in memory and entered in the handle object cache, which owns them.
template <class T>
Handle<T> Cached(T* object, const char* name) {
    return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
}

class OverlayInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any object is cached, because the cache deletes the objects it owns through
        // these operations.
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override {
        // The binding is static and outlives the test that set it, so an empty one keeps its
        // callbacks away from the next test's overlays.
        K3OverlayInstance::SetChoreBinding({});
        // The instances are locals of the test bodies, so they are gone before the cache they take
        // their data from.
        HandleObjectCache::Destroy();
    }
};

// An object that records what it is asked to draw.
class RecordingObject final : public K3OverlayObject {
public:
    // The list belongs to the test. Objects that share one list append to it in turn, so its order
    // is the draw order across them.
    RecordingObject(K3OverlayObjectKind kind, std::vector<K3OverlayDrawArgs>* draws)
        : K3OverlayObject(kind, Symbol("recorder")), mpDraws(draws) {}
    // A count instead of a flag, so that a second Acquire passed on to the object would show as 2.
    void Acquire() override { ++mAcquired; }
    void Release() override { --mAcquired; }
    void Draw(RenderPass*, const K3OverlayDrawArgs& args) override { mpDraws->push_back(args); }

    int32_t mAcquired = 0;
    std::vector<K3OverlayDrawArgs>* mpDraws;
};

// A value with a fixed evaluation.
class FixedValue final : public K3OverlayValue {
public:
    explicit FixedValue(const K3OverlayValueResult& result) : mResult(result) {}
    void Evaluate(float time, K3OverlayValueResult* pResult) override {
        // The times are kept so that a test can see which time the instance evaluated at, after
        // looping.
        mTimes.push_back(time);
        *pResult = mResult;
    }
    K3OverlayValueResult mResult;
    std::vector<float> mTimes;
};

// Entries not given keep the defaults of the result type. The copies check no bounds, so neither
// list may be longer than its array.
K3OverlayValueResult Result(std::initializer_list<float> value, float contribution,
                            std::initializer_list<float> additive = {}) {
    K3OverlayValueResult r;
    std::copy(value.begin(), value.end(), r.mValue);
    std::copy(additive.begin(), additive.end(), r.mAdditive);
    r.mContribution = contribution;
    return r;
}

// An overlay with nothing in it and the given minimum display time.
K3OverlayInstance* EmptyInstance(float minDisplayTime) {
    // Gives each overlay a cache name of its own, empty1.overlay, empty2.overlay and so on; the
    // count runs on from test to test within a process.
    static int32_t sCount = 0;
    auto* data = new K3OverlayData;
    data->mParams.mMinDisplayTime = minDisplayTime;
    const String name = String("empty") + String::FromUInt64(uint64_t(++sCount), 10) + ".overlay";
    return K3OverlayInstance::Create(Cached(data, name.c_str()));
}

// A sheet of 4 x 2 cells whose "spin" starts at cell 2, so 4 frames cover cells 2 to 5. The caller
// owns it: one test hands it to the cache, another deletes it.
ParticleSprite* Sheet(int32_t frames) {
    auto* sheet = new ParticleSprite;
    sheet->mTextureX = 4;
    sheet->mTextureY = 2;
    *sheet->mAnimations.AddElement() = {Symbol("idle"), 0, 1};
    *sheet->mAnimations.AddElement() = {Symbol("spin"), 2, frames};
    return sheet;
}

}  // namespace

TEST_F(OverlayInstanceTest, CreateBuildsTheObjectsThatLoadInDrawOrder) {
    auto* data = new K3OverlayData;
    data->mParams.mhBackgroundTexture = Cached(new K3Texture, "bg.d3dtx");
    data->mParams.mFadeTime = 0.25f;
    const Handle<ParticleSprite> sheet = Cached(Sheet(4), "sheet.sprite");
    const Handle<Font> font = Cached(new Font, "default.font");
    // "missing" names a sheet that was never cached and is left out. "b" has a sheet without the
    // animation it asks for and is still built, with animation 0.
    const struct {
        const char* mpName;
        bool mbSheet;
        const char* mpAnimation;
    } sprites[] = {{"a", true, "spin"}, {"missing", false, "spin"}, {"b", true, "nothing"}};
    for (const auto& s : sprites) {
        K3OverlayObjectData_Sprite& entry = *data->mSpriteObjects.AddElement();
        entry.mName = Symbol(s.mpName);
        if (s.mbSheet)
            entry.mParams.mhSprite = sheet;
        else
            entry.mParams.mhSprite.SetObject(Symbol("nowhere.sprite"));
        entry.mParams.mAnimation = Symbol(s.mpAnimation);
        entry.mParams.mInitialPosition = Vector2(0.5f, 0.25f);
    }
    K3OverlayObjectData_Text& text = *data->mTextObjects.AddElement();
    text.mName = Symbol("empty text");  // built although it has no text and no dialog
    text.mParams.mhFont = font;
    K3OverlayObjectData_Text& fontless = *data->mTextObjects.AddElement();
    fontless.mName = Symbol("fontless");
    // Without a font that resolves the text is not built, whereas a missing string alone does not
    // stop it.
    fontless.mParams.mhFont.SetObject(Symbol("nowhere.font"));

    std::unique_ptr<K3OverlayInstance> instance(K3OverlayInstance::Create(Cached(data, "title.overlay")));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetName(), Symbol("title.overlay"));
    EXPECT_TRUE(instance->HasBackground());
    EXPECT_EQ(instance->GetFadeTime(), 0.25f);
    const struct {
        const char* mpName;
        K3OverlayObjectKind mKind;
        int32_t mAnimation;  // sprites only
        float mX;
    } expected[] = {{"Background", eOverlayObject_Background, 0, 0.0f},
                    {"a", eOverlayObject_Sprite, 1, 0.5f},
                    {"b", eOverlayObject_Sprite, 0, 0.5f},
                    {"empty text", eOverlayObject_Text, 0, 0.0f}};
    // Six entries go in, one background, three sprites and two texts; the sprite without a sheet
    // and the text without a font drop out, which leaves 4.
    ASSERT_EQ(instance->GetObjectCount(), 4);
    K3OverlayObject* object = instance->GetFirstObject();
    for (const auto& e : expected) {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->mName, Symbol(e.mpName));
        EXPECT_EQ(object->mKind, e.mKind) << e.mpName;
        EXPECT_EQ(object->mPosition.x, e.mX) << e.mpName;
        EXPECT_EQ(object->mPosition.z, 0.0f);
        // The cast is valid for sprites only, so the kind is checked first.
        if (e.mKind == eOverlayObject_Sprite) {
            EXPECT_EQ(static_cast<K3OverlayObject_Sprite*>(object)->mAnimationIndex, e.mAnimation) << e.mpName;
        }
        object = object->mpNext;
    }
    // Acquired, the sprites resolve their sheet and texture handle; released, they forget them.
    instance->Acquire();
    // The background heads the list, so the next object is sprite "a".
    auto* sprite = static_cast<K3OverlayObject_Sprite*>(instance->GetFirstObject()->mpNext);
    EXPECT_EQ(sprite->mpSprite, sheet.GetObject());
    instance->Release();
    EXPECT_EQ(sprite->mpSprite, nullptr);

    // A null handle gives no instance at all, not an empty overlay.
    EXPECT_EQ(K3OverlayInstance::Create(Handle<K3OverlayData>()), nullptr);
}

// The display-time rules: each row is a sequence of calls and the visibility after them.
TEST_F(OverlayInstanceTest, DisplayTimeFollowsHoldBumpAndReset) {
    std::unique_ptr<K3OverlayInstance> held(EmptyInstance(2.0f));
    // Taking the hold shows the overlay; letting it go at once leaves it up for the 2 s minimum.
    held->SetHold(true);
    held->SetHold(false);
    int32_t visibleUpdates = 0;
    // The bound of 40 ends the loop even if the overlay never hides, and the count below then
    // fails.
    for (int32_t i = 0; i < 40 && held->IsVisible(); ++i) {
        // 0.125 is exact in binary, so fifteen steps add up to exactly 1.875 and the elapsed time
        // can be compared without a tolerance.
        held->UpdateAndDraw(nullptr, 0.125f, 1.0f, 1.0f);
        visibleUpdates += held->IsVisible() ? 1 : 0;
    }
    EXPECT_EQ(visibleUpdates, 15) << "2 s of 1/8 s updates: the 16th uses up the time and hides it";
    EXPECT_EQ(held->GetElapsed(), 1.875f) << "the hiding update does not advance";

    std::unique_ptr<K3OverlayInstance> shown(EmptyInstance(0.0f));
    // Bump answers the time already due less the time asked for, and a hidden overlay counts its
    // minimum as due: here 0 - 3 = -3, further down 2 - 1 = 1.
    EXPECT_EQ(shown->Bump(3.0f), -3.0f);
    EXPECT_EQ(shown->Bump(1.0f), 2.0f) << "3 s remaining: kept, answers 3 - 1";
    EXPECT_EQ(shown->GetRemaining(), 3.0f);
    std::unique_ptr<K3OverlayInstance> hidden(EmptyInstance(2.0f));
    EXPECT_EQ(hidden->Bump(1.0f), 1.0f) << "hidden with a minimum of 2: set to 2";
    EXPECT_EQ(hidden->GetRemaining(), 2.0f);
    hidden->Reset();
    EXPECT_FALSE(hidden->IsVisible()) << "reset hides inside the minimum display time";

    // A frame longer than what remains draws nothing and does not advance.
    std::vector<K3OverlayDrawArgs> draws;
    std::unique_ptr<K3OverlayInstance> brief(EmptyInstance(0.0f));
    brief->AppendObject(new RecordingObject(eOverlayObject_Sprite, &draws));
    brief->Bump(0.5f);
    brief->UpdateAndDraw(nullptr, 0.75f, 1.0f, 1.0f);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(brief->GetElapsed(), 0.0f);
}

TEST_F(OverlayInstanceTest, ValuesAnimateAndFadeTheObjects) {
    std::vector<K3OverlayDrawArgs> draws;
    std::unique_ptr<K3OverlayInstance> instance(EmptyInstance(0.0f));
    auto* background = new RecordingObject(eOverlayObject_Background, &draws);
    auto* sprite = new RecordingObject(eOverlayObject_Sprite, &draws);
    instance->AppendObject(background);
    instance->AppendObject(sprite);
    // Held, the overlay stays visible through all the updates below although its minimum display
    // time is 0.
    instance->SetHold(true);

    // The fade factors: objects and background each by their own.
    const struct {
        float mObject, mBackground;
        size_t mDraws;
        K3OverlayObjectKind mFirst;
    } fades[] = {{1.0f, 1.0f, 2, eOverlayObject_Background},
                 {0.0f, 1.0f, 1, eOverlayObject_Background},
                 {1.0f, 0.0f, 1, eOverlayObject_Sprite}};
    // A factor of 0 drops the draw altogether instead of sending it with zero alpha, and the other
    // group keeps its full alpha.
    for (const auto& f : fades) {
        draws.clear();
        instance->UpdateAndDraw(nullptr, 0.1f, f.mObject, f.mBackground);
        ASSERT_EQ(draws.size(), f.mDraws) << f.mObject << " " << f.mBackground;
        EXPECT_EQ(draws[0].mColor.a, 1.0f);
    }

    // Visible switches at a contribution of 0.5, not at 0.49.
    for (float contribution : {0.49f, 0.5f}) {
        // Set back on each pass, so that the outcome depends on this contribution alone.
        sprite->mbVisible = true;
        // The value 0 means hidden. At 0.49 it is ignored and both objects draw; at 0.5 it counts
        // and only the background is left.
        sprite->mValues[eOverlayValue_Visible] = std::make_unique<FixedValue>(Result({0.0f}, contribution));
        draws.clear();
        instance->UpdateAndDraw(nullptr, 0.1f, 1.0f, 1.0f);
        EXPECT_EQ(draws.size(), contribution < 0.5f ? 2u : 1u) << contribution;
    }
    sprite->mValues[eOverlayValue_Visible].reset();
    sprite->mbVisible = true;

    // position + (value - position) x contribution + additive; colour without the additive.
    sprite->mValues[eOverlayValue_Position] =
        std::make_unique<FixedValue>(Result({1.0f, 0.5f, 0.0f}, 0.5f, {0.125f, 0.0f, 0.0f}));
    // Scale sets both axes and ScaleX multiplies x on top: x = 3 x 0.5 = 1.5, y = 3.
    sprite->mValues[eOverlayValue_Scale] = std::make_unique<FixedValue>(Result({3.0f}, 1.0f));
    sprite->mValues[eOverlayValue_ScaleX] = std::make_unique<FixedValue>(Result({0.5f}, 1.0f));
    // Values give degrees while draws take radians, so 90 arrives as about 1.5708.
    sprite->mValues[eOverlayValue_Rotation] = std::make_unique<FixedValue>(Result({90.0f}, 1.0f));
    // The additive of ones is there to be ignored: were it added, red would come out as 1 instead
    // of 0.
    sprite->mValues[eOverlayValue_Color] = std::make_unique<FixedValue>(Result({0.0f, 0.0f, 0.0f, 0.5f}, 1.0f, {1, 1, 1, 1}));
    sprite->mValues[eOverlayValue_Alpha] = std::make_unique<FixedValue>(Result({0.5f}, 1.0f));
    draws.clear();
    instance->UpdateAndDraw(nullptr, 0.1f, 0.5f, 1.0f);
    ASSERT_EQ(draws.size(), 2u);
    // The background was appended first and is draws[0]; the sprite follows it.
    const K3OverlayDrawArgs& args = draws[1];
    // From a start of 0: 0 + (1 - 0) x 0.5 + 0.125 = 0.625, and for y 0.5 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(args.mPosition.x, 0.625f);
    EXPECT_FLOAT_EQ(args.mPosition.y, 0.25f);
    EXPECT_FLOAT_EQ(args.mScale.x, 1.5f);
    EXPECT_FLOAT_EQ(args.mScale.y, 3.0f);
    EXPECT_NEAR(args.mRotation, 1.5707963f, 1e-6f);
    EXPECT_EQ(args.mColor.r, 0.0f);
    // Colour alpha, alpha value and object fade multiply to 0.125.
    EXPECT_FLOAT_EQ(args.mColor.a, 0.5f * 0.5f * 0.5f);
    // The draw gets the elapsed time with this update already added.
    EXPECT_FLOAT_EQ(args.mTime, instance->GetElapsed());

    // Alpha composed to nothing: no draw.
    sprite->mValues[eOverlayValue_Alpha] = std::make_unique<FixedValue>(Result({0.0f}, 1.0f));
    draws.clear();
    instance->UpdateAndDraw(nullptr, 0.1f, 1.0f, 1.0f);
    EXPECT_EQ(draws.size(), 1u);
}

// The chore binding gives the loop period and the values; release drops them.
TEST_F(OverlayInstanceTest, TheChoreBindsValuesAndLoopsTime) {
    // Static, so that the binding lambda can reach it without a capture. It does not own the
    // value; the object's slot does.
    static FixedValue* sBound = nullptr;
    K3OverlayChoreBinding binding;
    // The result tells whether the chore has a length, and only this name gets a yes.
    binding.mpGetLength = [](const HandleBase& chore, float* pLength) {
        *pLength = 2.0f;
        return chore.GetObjectName() == Symbol("title.chore");
    };
    binding.mpBindObject = [](const HandleBase&, K3OverlayObject& object) {
        if (object.mName != Symbol("recorder"))
            return;
        // A contribution of 0 leaves the object's alpha as it was; the value is there to record
        // times.
        auto value = std::make_unique<FixedValue>(Result({0.0f}, 0.0f));
        sBound = value.get();
        object.mValues[eOverlayValue_Alpha] = std::move(value);
    };
    K3OverlayInstance::SetChoreBinding(binding);

    auto* data = new K3OverlayData;
    data->mParams.mhChore.SetObject(ResourceAddress(Symbol("title.chore")), GetTypeDescription<K3OverlayData>());
    std::unique_ptr<K3OverlayInstance> instance(K3OverlayInstance::Create(Cached(data, "chored.overlay")));
    std::vector<K3OverlayDrawArgs> draws;
    auto* object = new RecordingObject(eOverlayObject_Sprite, &draws);
    // Goes in before Acquire, so that once Acquire returns the object must be acquired and hold
    // its bound value.
    instance->AppendObject(object);
    instance->Acquire();
    EXPECT_EQ(instance->GetLoopPeriod(), 2.0f);
    EXPECT_EQ(object->mAcquired, 1);
    ASSERT_NE(sBound, nullptr);
    instance->Acquire();
    EXPECT_EQ(object->mAcquired, 1) << "acquired once";
    instance->SetHold(true);
    // Five half-second steps run past the 2 s period: 2.0 wraps to 0 and 2.5 to 0.5.
    for (int32_t i = 0; i < 5; ++i)
        instance->UpdateAndDraw(nullptr, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(sBound->mTimes, (std::vector<float>{0.5f, 1.0f, 1.5f, 0.0f, 0.5f})) << "elapsed modulo the length";
    // This destroys the value sBound points at, so its times have to be read before.
    instance->Release();
    EXPECT_EQ(object->mValues[eOverlayValue_Alpha], nullptr);
    EXPECT_EQ(object->mAcquired, 0);
}

// Needs no cache, because GetCell takes the sheet directly.
TEST(K3OverlayObject_Sprite, CellsFollowSpeedAndLoop) {
    ParticleSprite* sheet = Sheet(4);
    K3OverlayObjectData_Sprite entry;
    entry.mParams.mAnimationSpeed = 2.0f;
    K3OverlayObject_Sprite sprite(entry, entry.mParams);
    sprite.mAnimationIndex = 1;  // "spin": cells 2 to 5
    // Frame = time x 2, rounded down: 0.49 s gives 0 and 1.5 s gives 3. At 2 s the product is 4,
    // past the last frame, so it holds 3 without the loop flag and wraps to 0 with it; looped, 2.5
    // s gives 5 mod 4 = 1.
    const struct {
        bool mbLoop;
        float mTime;
        int32_t mFrame;
    } cases[] = {{false, 0.0f, 0}, {false, 0.49f, 0}, {false, 1.5f, 3}, {false, 2.0f, 3}, {false, 100.0f, 3},
                 {true, 1.5f, 3},  {true, 2.0f, 0},   {true, 2.5f, 1}};
    for (const auto& c : cases) {
        sprite.mParams.mFlags = Flags(c.mbLoop ? K3OverlaySpriteParams::eOverlaySprite_AnimationLoop : 0);
        // No valid cell is -1, so an output left unwritten fails the comparison.
        int32_t cell = -1;
        ASSERT_TRUE(sprite.GetCell(*sheet, c.mTime, &cell));
        EXPECT_EQ(cell, 2 + c.mFrame) << c.mbLoop << " " << c.mTime;
    }
    // A stored start frame at the top of int32: the frames after it are no cell.
    int32_t cell = -1;
    sprite.mParams.mFlags = Flags(0);
    sheet->mAnimations[1].mStartFrame = INT32_MAX;
    ASSERT_TRUE(sprite.GetCell(*sheet, 0.0f, &cell));
    EXPECT_EQ(cell, INT32_MAX);
    // At 1 s the frame is 2, and INT32_MAX + 2 does not fit an int32, so the call must refuse
    // instead of wrapping round.
    EXPECT_FALSE(sprite.GetCell(*sheet, 1.0f, &cell));
    // Put back so that the next refusal comes from the frame count alone.
    sheet->mAnimations[1].mStartFrame = 2;
    // No frames, or no such animation: nothing to draw.
    sheet->mAnimations[1].mFrameCount = 0;
    // With no frames there is no last frame to hold and no length to loop over.
    EXPECT_FALSE(sprite.GetCell(*sheet, 1.0f, &cell));
    // The sprite's animation index stays 1 and now points past the end of the list, so GetCell has
    // to check it against the size.
    sheet->mAnimations.Truncate(0);
    EXPECT_FALSE(sprite.GetCell(*sheet, 1.0f, &cell));
    delete sheet;
}

}  // namespace overlay_instance_test

/*
 * Fixes the stored form of scenes and cameras byte by byte, along with the operations and member
 * lists of the scene types. Helpers build the expected bytes by hand, so the writer is compared
 * with an independent layout and the reader is fed data it did not produce. Damaged copies of a
 * valid image then check that reading fails with a console message and without large allocations.
 * Reading a scene has two steps, the data and then a finishing step that drops transient agents,
 * and one test runs these separately.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Camera.h"
#include "support/engine/LayoutTestSupport.h"
#include "scene/world/Scene.h"
#include "support/engine/ConsoleCapture.h"

namespace scene_layout_test {

using namespace layouttest;

namespace {

class SceneLayout : public StoredLayoutTest {
protected:

    // Appends at the tail, so the order of calls is the list order and thus the stored order. The
    // symbol is set together with the name because lookups go by symbol. The returned info belongs
    // to the scene's list.
    static Scene::AgentInfo* AddAgent(Scene& scene, const char* name) {
        auto* info = new Scene::AgentInfo();
        info->mAgentName = name;
        info->mAgentNameSymbol = Symbol(name);
        scene.mAgentList.AddTail(info);
        return info;
    }
    static std::vector<std::string> AgentNames(const Scene& scene) {
        std::vector<std::string> names;
        // Follows the links rather than the count, so that the order and the chaining of the infos
        // are checked too.
        for (Scene::AgentInfo* info = scene.mAgentList.GetFirst(); info != nullptr; info = info->mpNext)
            names.emplace_back(info->mAgentName.c_str());
        return names;
    }
};

// A block: its size first (counting itself), then `body`.
ByteWriter& Block(ByteWriter& out, const Bytes& body) {
    // The size word counts its own 4 bytes: an empty body gives 4, and a body holding just a count
    // of 0 gives 8.
    return out.I32(int32_t(body.size() + 4)).Append(body);
}

// An agent's mAgentSceneProps in the ".prop" layout, inside its member block: version 2 and
// flags 0, then in one block no parent references and the key groups; with `transient`, the
// one group bool {"Scene: Transient" = *transient}.
Bytes AgentProps(const bool* transient) {
    // Built from the inside out, because a block's size is known when its body is complete.
    // Without the key the groups take 8 bytes, their block 12, the set 20 and the member 24; with
    // it the steps are 29, 33, 41 and 45.
    ByteWriter keys;
    keys.I32(0);  // parent references
    if (transient == nullptr) {
        keys.I32(0);
    } else {
        // One group with its type's CRC, then one key in that group. The value is stored as the
        // character '1' or '0', not as a byte of 1 or 0.
        keys.I32(1).U64(Symbol("bool").GetCRC()).I32(1);
        keys.U64(Symbol(kSceneTransientKey).GetCRC()).U8(*transient ? '1' : '0');
    }
    ByteWriter set;
    set.I32(2).U32(0);
    Block(set, keys.Get());
    ByteWriter member;
    Block(member, set.Get());
    return member.Get();
}

// A hidden scene "forest" with no referenced scenes and the agents "hero" (marked not
// transient in its scene properties) and "rock" (no scene properties).
Bytes ForestMain() {
    const bool notTransient = false;
    // The agents get their own buffer since their block needs its size in front: 4 for the count,
    // 12 + 45 for "hero" and 12 + 24 for "rock" make 97 bytes, so the size word reads 101.
    ByteWriter agents;
    agents.I32(2);                                   // count
    // 12 is the size word, the string's length word and four characters, 4 + 4 + 4. "forest" below
    // gives 14 in the same way.
    agents.I32(12).Str("hero");                      // mAgentName (mpAgent is never written)
    agents.Append(AgentProps(&notTransient));        // mAgentSceneProps
    agents.I32(12).Str("rock");
    agents.Append(AgentProps(nullptr));
    ByteWriter main;
    main.U8('1');                                    // mbHidden (bool, no block)
    main.I32(14).Str("forest");                      // mName, in its block
    main.I32(8).I32(0);                              // mReferencedScenes: block, count 0
    // The agents follow the referenced scenes although the member list names mAgentList first: the
    // list type is flagged as not serialized, and its data come after the stored members.
    Block(main, agents.Get());                       // the agent list's block
    return main.Get();
}

}  // namespace

TEST_F(SceneLayout, SceneMatchesItsMemberList) {
    Scene scene;
    // The time scale and the active flag get values other than their defaults, yet must leave no
    // trace in the bytes; the read scene below shows the defaults again.
    scene.mTimeScale = 3.0f;
    scene.mbActive = true;
    scene.mbHidden = true;
    scene.mName = "forest";
    // An explicit false is stored as a key of its own, which is not the same as having no key, as
    // "rock" shows.
    AddAgent(scene, "hero")->mAgentSceneProps.SetKeyValue(Symbol(kSceneTransientKey), false);
    AddAgent(scene, "rock");
    const StreamImage image = WriteImage(scene);
    EXPECT_EQ(image.mMain, ForestMain());

    // Hand-written bytes read back: the stored members and the agents in list order; the
    // members that are not stored keep their constructed values.
    Scene read;
    // Reads the hand-built bytes, not the written ones, so a mistake made alike in writing and
    // reading would still show up.
    ASSERT_EQ(ReadBytes(read, image.With(ForestMain())), eMetaOp_Succeed);
    EXPECT_TRUE(read.mbHidden);
    EXPECT_EQ(read.mName, String("forest"));
    EXPECT_EQ(read.mTimeScale, 1.0f);
    EXPECT_FALSE(read.mbActive);
    EXPECT_EQ(AgentNames(read), (std::vector<std::string>{"hero", "rock"}));
    EXPECT_EQ(read.mAgentList.GetCount(), 2);
    ASSERT_NE(read.FindAgentInfo(Symbol("rock")), nullptr);
    // The bytes hold the agent's name but not its symbol, so reading has to rebuild the symbol,
    // and FindAgentInfo depends on it.
    EXPECT_EQ(read.FindAgentInfo(Symbol("rock"))->mAgentNameSymbol, Symbol("rock"));
    EXPECT_EQ(read.FindAgentInfo(Symbol("rock"))->mAgentSceneProps.GetKeyMapSize(), 0);
    const bool* transient =
        read.FindAgentInfo(Symbol("hero"))->mAgentSceneProps.GetKeyValue<bool>(Symbol(kSceneTransientKey), false);
    // A null pointer means the key is absent, so this is asserted before the value is looked at.
    ASSERT_NE(transient, nullptr);
    EXPECT_FALSE(*transient);

    // After the read the preload data is named after the scene.
    ASSERT_NE(read.mhPreloadData.GetHandleObjectInfo(), nullptr);
    // No such name is in the bytes: it is formed from the scene's name, "forest" plus the
    // extension.
    EXPECT_EQ(read.mhPreloadData.GetObjectName(), Symbol("forest.preloadpackagerts"));
}

TEST_F(SceneLayout, EmptyAgentListIsACountInOneBlock) {
    Scene scene;
    scene.mName = "a";
    const StreamImage image = WriteImage(scene);
    // Not hidden, 1 byte; the name block, 4 + 4 + 1 = 9; and two blocks of 8 with a count of 0
    // each: 26 bytes in all.
    EXPECT_EQ(image.mMain, ByteWriter().U8('0').I32(9).Str("a").I32(8).I32(0).I32(8).I32(0).Get());
    Scene read;
    // Present before the read, to show that a stored count of 0 does not clear the list.
    AddAgent(read, "stale");
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(AgentNames(read), (std::vector<std::string>{"stale"}));  // reading appends
}

TEST_F(SceneLayout, TransientAgentsAreDroppedAfterReading) {
    Scene scene;
    scene.mName = "forest";
    // The three names stand for the three cases: key false, key true and no key.
    for (const char* name : {"keep", "drop", "unset"})
        AddAgent(scene, name);
    const StreamImage image = WriteImage(scene);
    // The scene properties are not stored yet: mark them on the infos read, then finish again.
    Scene read;
    // The operations are run by hand on one stream instead of through ReadBytes, because the marks
    // have to be in place after the infos exist and before the finishing step looks at them.
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(image.mMain)), eMetaStream_Read, {}));
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &read, GetTypeDescription<Scene>(), nullptr, &stream),
              eMetaOp_Succeed);
    read.FindAgentInfo(Symbol("keep"))->mAgentSceneProps.SetKeyValue(Symbol(kSceneTransientKey), false);
    read.FindAgentInfo(Symbol("drop"))->mAgentSceneProps.SetKeyValue(Symbol(kSceneTransientKey), true);
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_SerializeFinish, &read, GetTypeDescription<Scene>(), nullptr, &stream),
              eMetaOp_Succeed);
    // Neither a false mark nor a missing one removes an agent, and those that stay keep their
    // order.
    EXPECT_EQ(AgentNames(read), (std::vector<std::string>{"keep", "unset"}));
    EXPECT_EQ(read.FindAgentInfo(Symbol("drop")), nullptr);
}

TEST_F(SceneLayout, BadSceneDataFailsCleanly) {
    Scene scene;
    scene.mName = "forest";
    AddAgent(scene, "hero");
    AddAgent(scene, "rock");
    // One valid image serves as the base; the cases that change bytes work on their own copies of
    // it.
    const StreamImage image = WriteImage(scene);
    { // Truncated inside the agent list.
        ConsoleCapture console;
        Scene read;
        // The cut leaves a single byte of the last word, the key group count of "rock", so the
        // failure comes deep inside the final agent.
        EXPECT_EQ(ReadBytes(read, image.Truncated(image.mMain.size() - 3)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
    { // An agent count beyond the bytes of the list's block: nothing is allocated for it.
        Bytes main = image.mMain;
        const int32_t huge = 0x7FFFFFFF;
        // Skips the hidden flag (1), the name block (14), the referenced scenes block (8) and the
        // list's size word (4) to reach the agent count at offset 27. The size word stays as it
        // was, leaving 72 bytes for the announced agents.
        std::memcpy(main.data() + 1 + 14 + 8 + 4, &huge, 4);
        ConsoleCapture console;
        Scene read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("agent infos announced"));
        EXPECT_EQ(read.mAgentList.GetCount(), 0);
    }
    { // A referenced-scene count beyond the data.
        Bytes main = image.mMain;
        const int32_t many = 1000;
        // Offset 19 is the referenced scene count, just behind that block's size word. The size
        // still says 8, so there is no byte for any of the 1000 locks.
        std::memcpy(main.data() + 1 + 14 + 4, &many, 4);
        ConsoleCapture console;
        Scene read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        // A capacity of 0 shows that the count is refused before room is made for it.
        EXPECT_EQ(read.mReferencedScenes.GetCapacity(), 0);
    }
    { // Data of another type: a camera read as a scene.
        Camera camera;
        camera.mHFOV = 1.0f;
        const StreamImage cameraImage = WriteImage(camera);
        ConsoleCapture console;
        Scene read;
        // The first byte passes as the hidden flag, and the next four are taken as the name
        // block's size. They straddle two floats of 1.0, which in little-endian order reads as
        // 0x003F8000, over four million, against the camera's 121 bytes.
        EXPECT_EQ(ReadBytes(read, cameraImage.With(cameraImage.mMain)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("runs past"));
        EXPECT_EQ(read.mAgentList.GetCount(), 0);
    }
}

TEST_F(SceneLayout, SceneOperations) {
    MetaClassDescription* type = GetTypeDescription<Scene>();
    EXPECT_STREQ(type->mpExt, "scene");
    EXPECT_EQ(MetaClassDescription::FindByExtension("scene"), type);
    Scene scene;
    scene.mName = "Lobby";
    String name;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetName, &scene, type, nullptr, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, String("Scene: Lobby"));
    float length = 0.0f;
    // The result starts at 0, so the 1 must come from the operation, even for a scene without
    // agents.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetLength, &scene, type, nullptr, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);

    // Operation 72 remembers the record for GetHandle.
    Handle<Scene> none;
    // Before a record is registered, GetHandle leaves the handle empty.
    scene.GetHandle(none);
    EXPECT_EQ(none.GetHandleObjectInfo(), nullptr);
    // The record has to exist first, because the operation receives it as its user data. It is
    // created for this very scene object, under a name that need not match mName.
    HandleBase record = HandleObjectCache::Get()->CreateDetachedHandle(Symbol("lobby.scene"), &scene, type, false);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegisterEmbedded, &scene, type, nullptr, record.GetHandleObjectInfo()),
              eMetaOp_Succeed);
    Handle<Scene> handle;
    scene.GetHandle(handle);
    EXPECT_EQ(handle.GetHandleObjectInfo(), record.GetHandleObjectInfo());

    // Copies copy the agent infos.
    AddAgent(scene, "hero");
    Scene copy(scene);
    EXPECT_EQ(AgentNames(copy), (std::vector<std::string>{"hero"}));
    // Different first infos mean that each scene has a list of its own, not a shared one.
    EXPECT_NE(copy.mAgentList.GetFirst(), scene.mAgentList.GetFirst());
    // Through the type description a copy is a default scene.
    scene.mTimeScale = 2.0f;
    alignas(Scene) unsigned char storage[sizeof(Scene)];
    // Unlike the copy constructor above, the description's copy function takes nothing from its
    // source: agents, name and time scale are those of a new scene. Code that copies scenes
    // through the description cannot count on their content.
    type->mpLifecycle->mpCopyConstruct(storage, &scene);
    Scene& described = *reinterpret_cast<Scene*>(storage);
    EXPECT_TRUE(AgentNames(described).empty());
    EXPECT_EQ(described.mTimeScale, 1.0f);
    EXPECT_TRUE(described.mName.empty());
    // The scene was built in a plain byte array, so it has to be destroyed explicitly.
    type->mpLifecycle->mpDestroy(storage);
}

TEST_F(SceneLayout, MemberListsOfTheSceneTypes) {
    // The names are compared in chain order. A listed member need not be stored: mTimeScale,
    // mbActive and mpAgent are listed here but absent from the bytes the other tests expect.
    struct Case {
        MetaClassDescription* mpType;
        std::vector<std::string> mMembers;
    };
    const Case cases[] = {
        {GetTypeDescription<Scene>(),
         {"mTimeScale", "mbActive", "mbHidden", "mName", "mAgentList", "mReferencedScenes"}},
        {GetTypeDescription<Scene::AgentInfo>(), {"mpAgent", "mAgentName", "mAgentSceneProps"}},
        {GetTypeDescription<Scene::AgentQualitySettings>(), {"mFlags"}},
        {GetTypeDescription<EnumTonemapType>(), {"mVal", "Baseclass_EnumBase"}},
        {GetTypeDescription<Camera>(),
         {"mpAgent", "mHFOV", "mHFOVScale", "mNearClip", "mFarClip", "mDOFNear", "mDOFFar", "mDOFNearRamp",
          "mDOFFarRamp", "mDOFNearMax", "mDOFFarMax", "mDOFDebug", "mDOFCoverageBoost", "mbDOFEnabled", "mUseHQDOF",
          "mFXColorActive", "mFXColor", "mFXColorOpacity", "mFXLevelsActive", "mFXLevelsBlack", "mFXLevelsWhite",
          "mFXLevelsIntensity", "mFXRadialBlurActive", "mFXRadialBlurInnerRadius", "mFXRadialBlurOuterRadius",
          "mFXRadialBlurIntensity", "mFXRadialBlurTint", "mFXRadialBlurTintIntensity", "mFXRadialBlurScale"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (MetaMemberRecord* m = c.mpType->mpFirstMember; m != nullptr; m = m->mpNextMember)
            names.emplace_back(m->mpName);
        EXPECT_EQ(names, c.mMembers) << c.mpType->mpTypeInfoName;
    }
    EXPECT_EQ(GetTypeDescription<Scene::AgentInfoList>()->GetFlags() & kMetaClass_NotSerialized,
              uint32_t(kMetaClass_NotSerialized));
    EXPECT_STREQ(GetTypeDescription<Scene::AgentInfoList>()->GetCleanTypeName().c_str(),
                 "LinkedList<Scene::AgentInfo,0>");
    // This type has a description, but no object can be made through it; callers get null.
    EXPECT_EQ(GetTypeDescription<SceneInstData>()->CreateObject(), nullptr);
    MetaMemberRecord* quality = GetTypeDescription<Scene::AgentQualitySettings>()->mpFirstMember;
    // Compares the complete flag value, not a single bit, so any further flag on this member would
    // fail the test.
    EXPECT_EQ(quality->mFlags, uint32_t(kMetaMember_FlagBitNames));
    ASSERT_NE(quality->mpFirstValueName, nullptr);
    EXPECT_STREQ(quality->mpFirstValueName->mpName, "Exclude from Low Quality Builds");
}

TEST_F(SceneLayout, CameraIsWrittenInItsMemberOrder) {
    Camera camera;
    camera.mHFOV = 1.0f;
    camera.mDOFNear = 2.0f;
    // The four channels differ from one another, so a swapped order would show in the bytes.
    camera.mFXColor = Color(0.5f, 0.25f, 0.0f, 1.0f);
    camera.mFXRadialBlurScale = 9.0f;
    const StreamImage image = WriteImage(camera);
    ByteWriter expected;
    // The fields not set above appear with their constructed values, such as the clips at -1, so
    // changing a default in Camera changes these bytes. There are no size words: floats take 4
    // bytes and flags one character, 121 bytes in total.
    expected.F32(1.0f).F32(1.0f).F32(-1.0f).F32(-1.0f);            // mHFOV, mHFOVScale, clips
    expected.F32(2.0f).F32(4.0f).F32(1.0f).F32(4.0f);              // mDOFNear, mDOFFar, ramps
    expected.F32(1.0f).F32(1.0f).F32(0.0f).F32(0.0f);              // maxima, debug, coverage boost
    expected.U8('0').U8('1').U8('0');                              // mbDOFEnabled, mUseHQDOF, mFXColorActive
    expected.F32(0.5f).F32(0.25f).F32(0.0f).F32(1.0f);             // mFXColor
    expected.F32(0.0f).U8('0').F32(0.0f).F32(0.0f).F32(0.0f);      // opacity, levels
    expected.U8('0').F32(0.0f).F32(1.0f).F32(0.0f);                // radial blur
    expected.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);              // mFXRadialBlurTint
    expected.F32(0.0f).F32(9.0f);                                  // tint intensity, scale
    EXPECT_EQ(image.mMain, expected.Get());
    Camera read;
    ASSERT_EQ(ReadBytes(read, image.With(expected.Get())), eMetaOp_Succeed);
    EXPECT_EQ(read.mFXColor, camera.mFXColor);
    EXPECT_EQ(read.mFXRadialBlurScale, 9.0f);
    EXPECT_EQ(read.mDOFNear, 2.0f);
}

TEST_F(SceneLayout, TonemapNamesAreExact) {
    MetaClassDescription* type = GetTypeDescription<EnumTonemapType>();
    // Both bits of the mask must be set; other flags are left open.
    EXPECT_EQ(type->GetFlags() & 0x8008u, 0x8008u);
    EnumTonemapType value;
    String filmic("eTonemapType_Filmic");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &value, type, nullptr, &filmic), eMetaOp_Succeed);
    EXPECT_EQ(value.mVal, 2);
    // Matching is case-sensitive and does not trim: a lower-case name and one with a trailing
    // space both fail. The value keeps the 2 from the successful conversion, so a failed one
    // writes nothing.
    for (const char* text : {"etonemaptype_filmic", "eTonemapType_Filmic "}) {
        String bad(text);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &value, type, nullptr, &bad), eMetaOp_Fail) << text;
        EXPECT_EQ(value.mVal, 2);
    }
    // mVal accepts a number that has no text form: for 3 the conversion back to text reports
    // failure.
    value.mVal = 3;
    String out;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &value, type, nullptr, &out), eMetaOp_Fail);
}

}  // namespace scene_layout_test

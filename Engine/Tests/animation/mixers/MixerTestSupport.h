#pragma once
// What the mixer tests share: vertex samples made from and read as vectors, a constant value
// that counts its evaluations, and a fixture that makes playing controllers and hands
// constants to mixers.
#include <gtest/gtest.h>

#include <vector>

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/K3VertexSampleData.h"
#include "animation/values/interface/SingleValue.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "meta/registration/MetaRegistration.h"

// A vertex sample holding `elements` in a heap block of its own.
template <class Sample>
Sample WithElements(const std::vector<Vector3>& elements) {
    Sample sample;
    auto* data = sample.MakeDataUnique();
    EXPECT_TRUE(data->Resize(static_cast<int32_t>(elements.size())));
    for (size_t i = 0; i < elements.size(); ++i) {
        float* e = data->GetElement(static_cast<int32_t>(i));
        e[0] = elements[i].x;
        e[1] = elements[i].y;
        e[2] = elements[i].z;
    }
    return sample;
}

inline Vector3 Element(const K3VertexSampleDataBase* data, int32_t index) {
    const float* e = data->GetElement(index);
    return {e[0], e[1], e[2]};
}

// A constant that counts its evaluations and can be told to report its own contribution.
template <class T>
class ProbeValue : public SingleValue<T> {
public:
    explicit ProbeValue(const T& value, int* evaluations = nullptr) : SingleValue<T>(value), mpEvaluations(evaluations) {}
    ~ProbeValue() override {
        if (mpDestroyed != nullptr)
            ++*mpDestroyed;
    }
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override {
        if (mpEvaluations != nullptr)
            ++*mpEvaluations;
        if (mbFixedContribution) {
            SingleValue<T>::ComputeValue(pOut, controller, time, &mFixedContribution);
            return;
        }
        SingleValue<T>::ComputeValue(pOut, controller, time, contribution);
    }

    int* mpEvaluations = nullptr;
    int* mpDestroyed = nullptr;
    bool mbFixedContribution = false;
    float mFixedContribution = 0.0f;
};

// Gives the test thread a scratch block for pose records.
inline void EnsureTestScratch() {
    ThreadRegistry::Initialize();
    if (!ThreadScratch::HasBlock()) {
        ASSERT_TRUE(ThreadScratch::Create(1 << 20));
    }
}

class MixerFixture : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
    void TearDown() override {
        mControllers.clear();
        PlaybackController::StopAll();
        EXPECT_EQ(PlaybackController::GetLiveCount(), 0);
    }

    // A playing, active controller of `priority` and `contribution`.
    PlaybackController* Controller(int32_t priority, float contribution = 1.0f, float additiveMix = 1.0f) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(10.0f);
        controller->SetPriority(priority);
        controller->SetContribution(contribution);
        controller->SetAdditiveMix(additiveMix);
        controller->Play();
        mControllers.push_back(controller);
        return controller.Get();
    }

    // Adds a constant of `value` under `controller` (with the contribution scale `scale`); the
    // mixer owns it.
    template <class T>
    ProbeValue<T>* Add(AnimationMixerBase& mixer, PlaybackController* controller, const T& value, int32_t flags = 0,
                       int* evaluations = nullptr, const float* scale = kFullContributionScale) {
        auto* probe = new ProbeValue<T>(value, evaluations);
        probe->mFlags = flags | eOwnedByHolder;
        Ptr<AnimationValueInterfaceBase> handed(probe);
        mixer.AddValue(controller, handed, HandleBase(), scale);
        EXPECT_EQ(handed, nullptr);
        return probe;
    }

    template <class T>
    static ComputedValue<T> Mix(AnimationMixer<T>& mixer, float weight = 1.0f) {
        ComputedValue<T> out;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        return out;
    }

    static std::vector<PlaybackController*> Order(const AnimationMixerValueList& list) {
        std::vector<PlaybackController*> order;
        for (AnimationMixerValueInfo* entry = list.mpHead; entry != nullptr; entry = entry->mpNext)
            order.push_back(entry->mpController.Get());
        return order;
    }

    std::vector<Ptr<PlaybackController>> mControllers;
};

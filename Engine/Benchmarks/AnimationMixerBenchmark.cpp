// Mixer evaluation: a float mixer with 1, 3 and 8 active entries (one layer of partial weights,
// so every entry is evaluated) and a handle mixer with 3, in nanoseconds per evaluation,
// beside a plain peer that evaluates the same values through the same virtual call and forms
// the weighted average in one loop (no priorities, layers or additive passes).
#include <benchmark/benchmark.h>

#include <vector>

#include "animation/mixers/AnimationMixer.h"
#include "animation/values/SingleValue.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"

namespace {

struct Controllers {
    std::vector<Ptr<PlaybackController>> mList;
    PlaybackController* Add(float contribution) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetContribution(contribution);
        controller->Play();
        mList.push_back(controller);
        return controller.Get();
    }
    ~Controllers() {
        mList.clear();
        PlaybackController::StopAll();
    }
};

template <class T>
void AddConstant(AnimationMixerBase& mixer, PlaybackController* controller, const T& value) {
    auto* single = new SingleValue<T>(value);
    single->mFlags = eOwnedByHolder;
    Ptr<AnimationValueInterfaceBase> handed(single);
    mixer.AddValue(controller, handed, HandleBase(), kFullContributionScale);
}

void FloatMixer(benchmark::State& state) {
    Controllers controllers;
    AnimationMixer<float> mixer;
    for (int i = 0; i < state.range(0); ++i)
        AddConstant(mixer, controllers.Add(0.5f), static_cast<float>(i));
    const float weight = 1.0f;
    for (auto _ : state) {
        ComputedValue<float> out;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        benchmark::DoNotOptimize(out.mValue);
    }
}

void FloatPeer(benchmark::State& state) {
    std::vector<SingleValue<float>> values;
    for (int i = 0; i < state.range(0); ++i)
        values.emplace_back(static_cast<float>(i));
    for (auto _ : state) {
        float total = 0.0f;
        float sum = 0.0f;
        for (SingleValue<float>& value : values) {
            const float w = 0.5f;
            ComputedValue<float> record;
            value.ComputeValue(&record, nullptr, 0.0f, &w);
            total += record.mContribution;
            sum += record.mContribution * record.mValue;
        }
        benchmark::DoNotOptimize(sum / total);
    }
}

void HandleMixer(benchmark::State& state) {
    Controllers controllers;
    AnimationMixer<Handle<PropertySet>> mixer;
    for (int i = 0; i < 3; ++i) {
        const String name = String::Format("bench%d.prop", i);
        Handle<PropertySet> handle(new HandleObjectInfo(ResourceAddress(name.c_str()), GetTypeDescription<PropertySet>(), nullptr, true));
        AddConstant(mixer, controllers.Add(0.5f), handle);
    }
    const float weight = 1.0f;
    for (auto _ : state) {
        ComputedValue<Handle<PropertySet>> out;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        benchmark::DoNotOptimize(out.mContribution);
    }
}

}  // namespace

BENCHMARK(FloatMixer)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(FloatPeer)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(HandleMixer);

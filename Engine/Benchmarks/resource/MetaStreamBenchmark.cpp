// The binary meta stream writing and reading 100,000 small described records (a DCArray of a
// struct with int32, float, Symbol and String members), beside a plain memcpy of the same
// bytes and beside the same records written and parsed as JSON with RapidJSON.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "containers/DCArray.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "StreamServices.h"

namespace bench {
// Compares ways of moving one set of records, with each benchmark drawing on the same lazily built
// source array. The engine side runs through the descriptor below, which names the members that
// serialization visits, and WriteImage supplies the write pass, the image for the read pass and
// the byte count for the plain copy. WriteJson plays the same part for the JSON pair. Engine
// set-up has to succeed before the first Symbol, String or record array is made, so each benchmark
// checks it first. Byte rates are relative to each format's own size, so items per second is the
// figure to compare across formats.
struct Record {
    int32_t mId = 0;
    float mWeight = 0.0f;
    Symbol mName;
    String mLabel;
};
}  // namespace bench

KV_META_STRUCT_NAME(bench::Record)

template <>
struct MetaTypeDescriptor<bench::Record> {
    static void Describe(MetaClassDescription* desc) {
        // Static, so the entries outlive this call. The array length has to match the number of
        // Add calls below.
        static MetaMemberRecord sMembers[4];
        desc->mpLifecycle = &MetaStandardLifecycle<bench::Record>::kTable;
        MetaMemberList members(desc);
        // Offset and type description have to name the same member, since generic code reaches the
        // field through this pair alone. A new member of Record needs its own entry here.
        members.Add(sMembers[0], "mId", offsetof(bench::Record, mId), GetTypeDescription<int>());
        members.Add(sMembers[1], "mWeight", offsetof(bench::Record, mWeight), GetTypeDescription<float>());
        members.Add(sMembers[2], "mName", offsetof(bench::Record, mName), GetTypeDescription<Symbol>());
        members.Add(sMembers[3], "mLabel", offsetof(bench::Record, mLabel), GetTypeDescription<String>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<bench::Record>(&Describe); }
};

namespace {

constexpr int kRecordCount = 100000;
using Records = DCArray<bench::Record>;

bool EnsureEngine() {
    return EnsureStreamServicesAndTypes();
}

const Records& SourceRecords() {
    // Built on the first call and shared read-only afterwards, so only that call pays for the
    // strings and symbols.
    static const Records sRecords = [] {
        Records records;
        // Resize takes a change in capacity, not a target size. On this empty array it reserves
        // all the room at once, and AddElement then raises the size.
        records.Resize(kRecordCount);
        for (int i = 0; i < kRecordCount; ++i) {
            bench::Record* record = records.AddElement();
            record->mId = i;
            // Halves up to 49999.5 are exact in a float, so the weights survive the trip through
            // double in the JSON rows.
            record->mWeight = static_cast<float>(i) * 0.5f;
            const String number(i);
            // Record 7 gets the name symbol of "record7" and the label "label 7".
            record->mName = Symbol(String("record") + number);
            record->mLabel = String("label ") + number;
        }
        return records;
    }();
    return sRecords;
}

// Each read starts from an empty array that holds no block, as a load does: a read appends and
// grows the block by the count, so an array kept with its block would grow on every pass.
void EmptyRecords(Records& records) {
    // With a capacity of 100000 this passes -100000, and with no block it passes 0. Both readers
    // call it inside the timed loop, so releasing the previous pass's records is part of their
    // time.
    records.Resize(-records.GetCapacity());
}

// The records through the engine's own DCArray operation 74: the count, then each element
// through its type's operation 74, looked up once for the array.
bool SerializeRecords(MetaStream& stream, Records& records) {
    // The same call writes or reads, depending on the mode the stream was opened in. That is why
    // the array is not const and writers pass a copy of the source.
    return Meta_RunOperation(eMetaOperation_Serialize, &records, GetTypeDescription<Records>(), nullptr, &stream) ==
           eMetaOp_Succeed;
}

// Returns null if opening or serializing fails, and then leaves pOutBytes untouched. The count
// comes from Close, once all records are in.
Ptr<DataStream> WriteImage(Records& records, uint64_t* pOutBytes) {
    Ptr<DataStream> target = DataStreamMemory::Create(ResourceAddress(Symbol("records.bench")));
    MetaStream stream;
    if (!stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams{}) || !SerializeRecords(stream, records))
        return nullptr;
    *pOutBytes = stream.Close();
    return target;
}

void BM_MetaStreamWrite(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    Records records = SourceRecords();
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Each pass builds a new memory stream, so its allocation, growth and release are timed
        // along with the serialization.
        Ptr<DataStream> image = WriteImage(records, &bytes);
        benchmark::DoNotOptimize(image.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kRecordCount);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetaStreamWrite)->Unit(benchmark::kMillisecond);

void BM_MetaStreamRead(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    Records records = SourceRecords();
    uint64_t bytes = 0;
    // Written once outside the loop; a pass then times only opening a stream on it and reading.
    Ptr<DataStream> image = WriteImage(records, &bytes);
    Records read;
    for (auto _ : state) {
        EmptyRecords(read);
        MetaStream stream;
        if (!stream.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams{}) || !SerializeRecords(stream, read))
            return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.GetData());
    }
    // Checks the result of the last pass. The size test comes first so that the index is in range,
    // and the last label, "label 99999", would not match if the reader had lost its place on the
    // way.
    if (read.GetSize() != kRecordCount || read[kRecordCount - 1].mLabel != records[kRecordCount - 1].mLabel)
        return state.SkipWithError("records differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kRecordCount);
}
BENCHMARK(BM_MetaStreamRead)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    Records records = SourceRecords();
    uint64_t bytes = 0;
    // Only the byte count is wanted; the image itself is dropped.
    WriteImage(records, &bytes);
    // Filling both buffers here touches their memory before the timing starts.
    std::vector<char> source(bytes, 'x');
    std::vector<char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kRecordCount);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

std::vector<char> WriteJson(const Records& records) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const bench::Record& record : records) {
        writer.StartObject();
        writer.Key("mId");
        writer.Int(record.mId);
        writer.Key("mWeight");
        writer.Double(record.mWeight);
        writer.Key("mName");
        // The name goes out as its 64-bit CRC, not as text, and the parser rebuilds the Symbol
        // from that number.
        writer.Uint64(record.mName.GetCRC());
        writer.Key("mLabel");
        writer.String(record.mLabel.c_str(), static_cast<rapidjson::SizeType>(record.mLabel.size()));
        writer.EndObject();
    }
    writer.EndArray();
    // Copies the text without a terminator, so size() is the exact JSON length.
    return std::vector<char>(buffer.GetString(), buffer.GetString() + buffer.GetSize());
}

void BM_RapidJsonWrite(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    const Records& records = SourceRecords();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<char> json = WriteJson(records);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kRecordCount);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    std::vector<char> json = WriteJson(SourceRecords());
    // Parse takes a null-terminated string. The extra byte is subtracted again in the byte rate
    // below.
    json.push_back('\0');
    Records read;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(json.data());
        if (document.HasParseError() || !document.IsArray())
            return state.SkipWithError("parse failed");
        EmptyRecords(read);
        // Relative to the capacity, which EmptyRecords has just brought to zero, so this reserves
        // exactly one slot per array entry.
        read.Resize(static_cast<int>(document.Size()));
        for (const rapidjson::Value& value : document.GetArray()) {
            bench::Record* record = read.AddElement();
            // RapidJSON finds a member by scanning the object's names in order, so these lookups
            // are part of the measured cost.
            record->mId = value["mId"].GetInt();
            record->mWeight = static_cast<float>(value["mWeight"].GetDouble());
            record->mName = Symbol(value["mName"].GetUint64());
            const rapidjson::Value& label = value["mLabel"];
            // Copies the characters out, because the label's text belongs to the document, which
            // is destroyed at the end of the pass.
            record->mLabel.assign(label.GetString(), label.GetStringLength());
        }
        benchmark::DoNotOptimize(read.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (json.size() - 1)));
    state.SetItemsProcessed(state.iterations() * kRecordCount);
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace

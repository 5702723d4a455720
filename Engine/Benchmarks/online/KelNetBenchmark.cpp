// Audience voting: a recorded session of 10,000 room-server lines (joins, votes, feedback,
// totals) cut at random byte positions, fed through the client's line splitter and handlers,
// beside cutting the same bytes at CR/LF with std::string_view::find and parsing each line
// with jsoncpp alone. Figures are lines per second.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "online/kelnet/KelNetCore.h"

namespace {

// Builds one session of bytes in memory, with a list of pieces that stand for single receives, and
// replays it in two benchmarks. The session is made on first use and is constant afterwards, so
// both sides see the same bytes cut at the same places. One side passes each piece to the splitter
// and each finished line to the client; the other does its own cutting and only parses. Both count
// the same number of lines per iteration.
constexpr int kKelNetBenchLines = 10000;
constexpr int kKelNetBenchClients = 200;

struct KelNetBenchSession {
    std::string mBytes;
    std::vector<std::pair<size_t, size_t>> mPieces;  // (offset, size) of each receive

    KelNetBenchSession() {
        // The seed is fixed and the standard defines this generator's output, so the cuts are the
        // same on every run.
        std::mt19937 random(7);
        // Appended piece by piece: GCC 12 misreads chained sums of strings in optimised builds.
        const auto add = [this](std::initializer_list<std::string_view> pieces) {
            for (std::string_view piece : pieces)
                mBytes.append(piece);
        };
        for (int i = 0; i < kKelNetBenchLines; ++i) {
            const std::string uuid = std::to_string(i % kKelNetBenchClients);
            const std::string number = std::to_string(i);
            const std::string choice = std::to_string(i % 4);
            if (i < kKelNetBenchClients)
                add({"{\"message_type\":\"cp_webclient_connect_room\",\"room_code\":\"R\",\"uuid\":\"u", uuid,
                     "\",\"name\":\"viewer ", number, "\"}"});
            else if (i % 3 == 0)
                add({"{\"message_type\":\"cp_webclient_vote\",\"room_code\":\"R\",\"uuid\":\"u", uuid, "\",\"id\":\"",
                     choice, "\"}"});
            else if (i % 3 == 1)
                add({"{\"message_type\":\"cp_webclient_feedback\",\"room_code\":\"R\",\"uuid\":\"u", uuid,
                     "\",\"thumbsup\":\"1\"}"});
            else
                add({"{\"message_type\":\"cp_server_vote_totals\",\"room_code\":\"R\",\"ballotid\":\"b\","
                     "\"choices\":[{\"id\":1,\"count\":", number, "}]}"});
            add({"\r\n"});
        }
        for (size_t offset = 0; offset < mBytes.size();) {
            // A piece has 1 to 4096 bytes, but no more than remain: with 100 bytes left and a draw
            // of 3000 it has 100. It is never empty, so the loop advances, and the pieces cover
            // the session without gaps. A cut may fall inside a line or between CR and LF.
            const size_t size = std::min<size_t>(1 + random() % 4096, mBytes.size() - offset);
            mPieces.emplace_back(offset, size);
            offset += size;
        }
    }
};

const KelNetBenchSession& KelNetBench() {
    static const KelNetBenchSession sSession;
    return sSession;
}

void BM_KelNetLineHandler(benchmark::State& state) {
    const KelNetBenchSession& session = KelNetBench();
    for (auto _ : state) {
        // A new client for each replay, so joins and votes of the pass before do not carry over.
        CKelNetCore client(nullptr);
        client.Initialize();
        client.Connect("unused.invalid", 1, "R");
        // The state is set directly instead of waiting for a server's answer. The ballot posted
        // next has the id "b" that the totals lines name, so it must come before the replay.
        client.ChangeState(KELNET_STATE_CONNECTED, KELNET_REASON_NONE);
        client.PostBallotJson("{\"ballotid\":\"b\",\"choices\":[{\"id\":\"1\"}],"
                              "\"message_type\":\"cp_gameclient_postchoices\",\"room_code\":\"R\"}");
        // One splitter takes all pieces of a replay, because a line can start in one piece and end
        // in a later one.
        KelNetLineSplitter splitter(CKelNetCore::kMaxLineBytes);
        std::vector<std::string> lines;
        for (const auto& [offset, size] : session.mPieces) {
            // Keeps the lines of the previous piece from being handled twice, and keeps the
            // vector's capacity.
            lines.clear();
            splitter.Feed(session.mBytes.data() + offset, size, lines);
            for (const std::string& line : lines)
                client.HandleLine(line);
        }
        benchmark::DoNotOptimize(client.GetWebClientCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKelNetBenchLines);
}
BENCHMARK(BM_KelNetLineHandler)->Unit(benchmark::kMillisecond);

void BM_StringViewSplitJsoncppParse(benchmark::State& state) {
    const KelNetBenchSession& session = KelNetBench();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        // Holds the unfinished line from one piece to the next.
        std::string pending;
        int64_t parsed = 0;
        for (const auto& [offset, size] : session.mPieces) {
            std::string_view piece(session.mBytes.data() + offset, size);
            while (!piece.empty()) {
                // For a piece {"a":1}, CR, LF, {"b" the first cut is at 7 and the line is parsed.
                // The LF then gives an empty line, which is skipped. The rest has no line end, so
                // it stays pending until a later piece completes it.
                const size_t end = piece.find_first_of("\r\n");
                pending.append(piece.substr(0, end));
                if (end == std::string_view::npos)
                    break;
                if (!pending.empty()) {
                    Json::Value value;
                    std::string errors;
                    parsed += reader->parse(pending.data(), pending.data() + pending.size(), &value, &errors);
                    pending.clear();
                }
                piece.remove_prefix(end + 1);
            }
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKelNetBenchLines);
}
BENCHMARK(BM_StringViewSplitJsoncppParse)->Unit(benchmark::kMillisecond);

}  // namespace

// playhost_loopback_services <folder>: the loopback fakes of the maker's web services as a
// program of their own, for scripts that play a game against them (scripts/demo-play.sh).
// It listens on 127.0.0.1 at a port the system picks and writes "<folder>/url" (the API base,
// "http://127.0.0.1:<port>", written whole through a rename) once it serves:
//
//     /1/bulkresource/   the bulkresource fake (uploads kept, downloads, manifests)
//     /1/auth/           the auth fake (a token document)
//     /demo/greeting     200 with a fixed text
//     /demo/uploads      200 with the names of every bulkresource upload received, one a line
//     /1/syncfs/harbour_charts.json
//                        the file-sync manifest of the files in "<folder>/syncfs/" at the time
//                        of the request (its ETag the manifest's MD5, so an unchanged one gets
//                        304), each content served under "/content/<md5>"
//     /1/cloudsync/      the cloudsync fake (Sync, Resync and Commit per location, uploads
//                        checked against the MD5 their Sync named, downloads)
//
// Beside it, an audience-voting room server on 127.0.0.1 (its port written to
// "<folder>/room_port") with three scripted web clients: they join when the game does, and when
// a ballot comes two vote for its first choice and one for its second.
//
// It serves until SIGTERM or SIGINT (at most ten minutes), then writes the names of every
// upload received to "<folder>/uploads", one a line, the status of every file-sync
// manifest request to "<folder>/syncfs-statuses", and the cloud sync's session requests in
// order with the count of uploads whose MD5 matched and of those that did not to
// "<folder>/cloudsync-log" ("Sync Commit ...", then "checked uploads N", "bad uploads N"),
// and ends with 0.
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback/LoopbackAuth.h"
#include "support/loopback/LoopbackBulkResource.h"
#include "support/loopback/LoopbackCloudSync.h"
#include "support/loopback/LoopbackHttpServer.h"
#include "support/loopback/LoopbackRoomServer.h"
#include "support/loopback/LoopbackSyncFs.h"

namespace {

constexpr const char kLoopbackGreeting[] = "Ahoy from the loopback harbour";
// Ends the fakes when nothing stops them (their script gone): longer than the longest play that
// uses them may take on a loaded machine.
constexpr time_t kLoopbackLifetimeSeconds = 1800;

std::string LoopbackJoinLines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// Writes `text` to `path` through a temporary file, so that a reader never sees a part of it.
bool LoopbackWriteWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The files of `folder` as (name, bytes) pairs, by name.
std::vector<std::pair<std::string, std::string>> LoopbackReadFiles(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The room's scripted web clients, answering the game's lines.
std::string LoopbackRoomAnswer(const std::string& line) {
    const auto has = [&line](const char* text) { return line.find(text) != std::string::npos; };
    const auto room = [&line]() {
        const std::string key = "\"room_code\":\"";
        const size_t start = line.find(key);
        if (start == std::string::npos)
            return std::string();
        const size_t end = line.find('"', start + key.size());
        return line.substr(start + key.size(), end - start - key.size());
    };
    static const char* const kViewers[][2] = {{"w1", "Ann"}, {"w2", "Bo"}, {"w3", "Cy"}};
    std::string answer;
    if (has("\"cp_gameclient_connected\"")) {
        for (const auto& viewer : kViewers)
            answer += std::string("{\"message_type\":\"cp_webclient_connect_room\",\"room_code\":\"") + room() +
                      "\",\"uuid\":\"" + viewer[0] + "\",\"name\":\"" + viewer[1] + "\"}\r\n";
    } else if (has("\"cp_gameclient_postchoices\"")) {
        const char* const votes[] = {"1", "1", "2"};
        for (int i = 0; i < 3; ++i)
            answer += std::string("{\"message_type\":\"cp_webclient_vote\",\"room_code\":\"") + room() +
                      "\",\"uuid\":\"" + kViewers[i][0] + "\",\"id\":\"" + votes[i] + "\"}\r\n";
    }
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The signals are taken by sigtimedwait below: blocked before any server thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    LoopbackHttpServer server;
    if (!server.IsRunning()) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1\n", argv[0]);
        return 1;
    }
    LoopbackBulkResource bulk(server, "/1/bulkresource/");
    LoopbackAuth auth(server, "/1/auth/");
    auth.SetToken("{\"account\":\"loopback\",\"customercohort\":\"harbour\"}");
    server.Route("/demo/greeting", [](const LoopbackRequest&) { return LoopbackReply::Text(200, kLoopbackGreeting); });
    server.Route("/demo/uploads", [&bulk](const LoopbackRequest&) {
        return LoopbackReply::Text(200, LoopbackJoinLines(bulk.GetUploadedNames()));
    });
    LoopbackSyncFs sync(server, "/1/syncfs/");
    std::mutex statusLock;
    std::vector<std::string> manifestStatuses;
    server.Route("/1/syncfs/harbour_charts.json", [&](const LoopbackRequest& request) {
        const std::string manifest = sync.ManifestOf(LoopbackReadFiles(folder + "/syncfs"));
        LoopbackReply reply = LoopbackReply::Serve(request, manifest, LoopbackSyncFs::MD5Of(manifest));
        std::lock_guard<std::mutex> guard(statusLock);
        manifestStatuses.push_back(std::to_string(reply.mStatus));
        return reply;
    });
    LoopbackCloudSync cloud(server, "/1/cloudsync/");
    // Downloadable content: the files the caller left in "<folder>/cloud_content" form the
    // location "demo_content".
    for (const auto& [name, bytes] : LoopbackReadFiles(folder + "/cloud_content"))
        cloud.PutFile("demo_content", name, bytes);
    LoopbackRoomServer room;
    room.SetResponder(&LoopbackRoomAnswer);
    if (!room.IsRunning() || !LoopbackWriteWhole(folder + "/room_port", std::to_string(room.GetPort()))) {
        std::fprintf(stderr, "%s: cannot start the voting room\n", argv[0]);
        return 1;
    }
    if (!LoopbackWriteWhole(folder + "/url", server.Url(""))) {
        std::fprintf(stderr, "%s: cannot write %s/url\n", argv[0], folder.c_str());
        return 1;
    }
    const timespec lifetime{kLoopbackLifetimeSeconds, 0};
    sigtimedwait(&signals, nullptr, &lifetime);
    if (!LoopbackWriteWhole(folder + "/uploads", LoopbackJoinLines(bulk.GetUploadedNames()))) {
        std::fprintf(stderr, "%s: cannot write %s/uploads\n", argv[0], folder.c_str());
        return 1;
    }
    std::string cloudLog;
    for (const std::string& action : cloud.GetActions())
        cloudLog += (cloudLog.empty() ? "" : " ") + action;
    cloudLog += "\nchecked uploads " + std::to_string(cloud.GetCheckedUploads()) + "\nbad uploads " +
                std::to_string(cloud.GetBadUploads()) + "\n";
    if (!LoopbackWriteWhole(folder + "/cloudsync-log", cloudLog)) {
        std::fprintf(stderr, "%s: cannot write %s/cloudsync-log\n", argv[0], folder.c_str());
        return 1;
    }
    std::lock_guard<std::mutex> guard(statusLock);
    if (!LoopbackWriteWhole(folder + "/syncfs-statuses", LoopbackJoinLines(manifestStatuses))) {
        std::fprintf(stderr, "%s: cannot write %s/syncfs-statuses\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}

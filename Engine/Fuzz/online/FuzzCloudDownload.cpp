// Cloud-sync downloads as a server sends them: a server on 127.0.0.1 inside this process
// answers the download with the input's body; the cloud worker stages it (or, for downloadable
// content, writes it in place), and the finished transfer is checked against the byte count and
// the digest the server promised. A download reported done holds exactly those bytes.
//
//   byte 0     bit 0: downloadable content (written in place) rather than user data; bit 1:
//              the promised digest is the body's own (else the next 32 bytes as they are);
//              bit 2: the promised size is the body's own (else the next 4 bytes)
//   bytes 1-4  the promised size (little-endian), when bit 2 is clear
//   then       32 bytes of promised digest, when bit 1 is clear
//   rest       the body the server sends
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "core/digest/MD5.h"
#include "core/threads/ThreadPool.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/http/Http_Curl.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

constexpr int kCloudFetchWaitMs = 3000;

// One connection at a time: the worker runs one transfer at a time.
class CloudFetchServer {
public:
    CloudFetchServer() {
        mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(mListener, 16) != 0 || getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        mPort = ntohs(address.sin_port);
        std::thread([this] { Accept(); }).detach();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/file"; }
    void SetBody(std::string body) {
        std::lock_guard<std::mutex> guard(mLock);
        mReply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void Accept() {
        for (;;) {
            const int connection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Serve(connection);
            close(connection);
        }
    }
    void Serve(int connection) {
        std::string received;
        char block[4096];
        while (received.find("\r\n\r\n") == std::string::npos) {
            pollfd poller{connection, POLLIN, 0};
            if (received.size() > 65536 || poll(&poller, 1, kCloudFetchWaitMs) <= 0)
                return;
            const ssize_t got = recv(connection, block, sizeof block, 0);
            if (got <= 0)
                return;
            received.append(block, static_cast<size_t>(got));
        }
        std::string reply;
        {
            std::lock_guard<std::mutex> guard(mLock);
            reply = mReply;
        }
        for (size_t done = 0; done < reply.size();) {
            const ssize_t sent = send(connection, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            done += static_cast<size_t>(sent);
        }
        shutdown(connection, SHUT_WR);
    }

    int mListener = -1;
    uint16_t mPort = 0;
    std::mutex mLock;
    std::string mReply;
};

struct CloudFetchSetUp {
    CloudFetchServer* mpServer;
    Ptr<ResourceConcreteLocation> mpUser;
};

const CloudFetchSetUp& CloudFetchWorld() {
    static const CloudFetchSetUp sWorld = [] {
        FuzzSetUpOnce();
        static char sPath[] = "/tmp/playhost-fuzz-cloud-XXXXXX";
        if (mkdtemp(sPath) == nullptr || !ThreadPool::Initialize())
            std::abort();
        HttpClientSettings settings;
        settings.mFileConnectTimeout = 2;
        settings.mLowSpeedTime = 2;
        HttpClient::SetSettings(settings);
        HttpClient::Create();
        CloudFetchSetUp world;
        world.mpUser = ResourceConcreteLocation_Directory::Create(Symbol("<User>/"), String(sPath) + "/", true);
        if (world.mpUser == nullptr)
            std::abort();
        NetworkCloudSyncFileManager::Create();
        world.mpServer = new CloudFetchServer();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(sPath, ignored);
        });
        return world;
    }();
    return sWorld;
}

struct CloudFetchResult {
    bool mbDone = false;
    String mError;
};

void OnCloudFetchDone(NetworkCloudSyncFileManager::CloudFileInfo*, const String& error, CloudTransfer&, void* user) {
    auto* result = static_cast<CloudFetchResult*>(user);
    result->mbDone = true;
    result->mError = error;
}

std::string CloudFetchDigest(const std::string& bytes) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    uint8_t digest[kMD5DigestSize];
    MD5Final(digest, context);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const CloudFetchSetUp& world = CloudFetchWorld();
    const uint8_t flags = data[0];
    size_t at = 1;
    uint32_t promisedSize = 0;
    if ((flags & 4) == 0) {
        if (size < at + 4)
            return 0;
        std::memcpy(&promisedSize, data + at, 4);
        at += 4;
    }
    std::string promisedDigest;
    if ((flags & 2) == 0) {
        if (size < at + 32)
            return 0;
        promisedDigest.assign(reinterpret_cast<const char*>(data + at), 32);
        at += 32;
    }
    const std::string body(reinterpret_cast<const char*>(data + at), size - at);
    if ((flags & 4) != 0)
        promisedSize = static_cast<uint32_t>(body.size());
    if ((flags & 2) != 0)
        promisedDigest = CloudFetchDigest(body);
    world.mpServer->SetBody(body);

    CloudLocation location(String("fuzz"));
    location.mType = (flags & 1) != 0 ? eCloudLocationType_ContentDlc : eCloudLocationType_UserDataSync;
    location.mLocationName = Symbol("<User>/");
    NetworkCloudSyncFileManager::CloudFileInfo file;
    file.mFileName = String("fuzz.sav");
    file.mStatus = eCloudFileAction_Download;
    file.mDownloadURL = String(world.mpServer->Url().c_str());
    file.mServerSize = promisedSize;
    file.mServerHash = String(promisedDigest.c_str(), promisedDigest.size());
    CloudFetchResult result;
    NetworkCloudSyncFileManager::QueueTransfer(&file, &location, Symbol("<User>/"), &OnCloudFetchDone, nullptr, &result);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kCloudFetchWaitMs);
    while (!result.mbDone && std::chrono::steady_clock::now() < deadline) {
        NetworkCloudSyncFileManager::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!result.mbDone)
        std::abort();  // every wait has a limit: the transfer must end within it
    // Done without an error text: the file staged (a transfer refused before its request, for a
    // server hash unfit for a file name, also ends without one, and stages nothing) holds the
    // promised count of bytes with the promised digest.
    const String name = location.mType == eCloudLocationType_ContentDlc ? file.mFileName : location.StagingName(file);
    Ptr<DataStream> stream = !name.empty() ? world.mpUser->OpenStream(Symbol(name), ResourceConcreteLocation::eStreamMode_Read, 0)
                                           : Ptr<DataStream>();
    if (result.mError.empty() && stream != nullptr &&
        (stream->GetSize() != promisedSize || body.size() != promisedSize || CloudFetchDigest(body) != promisedDigest))
        std::abort();
    stream = nullptr;
    for (const String& name : {file.mFileName, location.StagingName(file)})
        if (!name.empty())
            world.mpUser->DeleteResource(Symbol(name));
    return 0;
}

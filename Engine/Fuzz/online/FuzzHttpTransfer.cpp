// HTTP replies as a peer sends them, through the client's own transfers: a server on 127.0.0.1
// inside this process answers every request of an input with the input's reply.
//
//   byte 0   bits 0-1: the operation (0 FetchString GET, 1 FetchString POST, 2 FetchString GET
//            with the player's identification, whose redirects are followed hop by hop,
//            3 RequestFile into a folder); bit 2: the rest is the whole reply as sent, rather
//            than a body behind a 200 head made here; bit 5: the client first makes one
//            successful request
//   byte 1   the server writes the reply in pieces of this many bytes (0: in one write)
//   rest     the reply
//
// Inputs whose reply could send the client anywhere but this server (a "Location" that is not
// a path here) are skipped: a fuzzer must not make requests to outside hosts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "online/http/Http_Curl.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

constexpr int kFuzzHttpReadMs = 2000;

// One connection at a time, each closed after its reply: the client waits for each transfer,
// so a single thread serves them all.
class FuzzHttpServer {
public:
    FuzzHttpServer() {
        mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(mListener, 16) != 0 || getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        mPort = ntohs(address.sin_port);
        std::thread([this] { AcceptLoop(); }).detach();
    }

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    void SetReply(std::string reply, size_t piece) {
        std::lock_guard<std::mutex> guard(mLock);
        mReply = std::move(reply);
        mPiece = piece;
    }

private:
    void AcceptLoop() {
        for (;;) {
            int connection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            int noDelay = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            Serve(connection);
            close(connection);
        }
    }

    // The request head, and its body when it gives a length; false when it does not come.
    static bool ReadRequest(int connection, std::string& head) {
        std::string received;
        size_t end;
        while ((end = received.find("\r\n\r\n")) == std::string::npos || !HasBody(received, end)) {
            pollfd poller{connection, POLLIN, 0};
            char block[4096];
            if (received.size() > 65536 || poll(&poller, 1, kFuzzHttpReadMs) <= 0)
                return false;
            ssize_t got = recv(connection, block, sizeof block, 0);
            if (got <= 0)
                return false;
            received.append(block, static_cast<size_t>(got));
        }
        head = received.substr(0, end);
        return true;
    }
    static bool HasBody(const std::string& received, size_t headEnd) {
        std::string head = received.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t length = head.find("\r\ncontent-length:");
        if (length == std::string::npos)
            return true;
        return received.size() >= headEnd + 4 + std::strtoul(head.c_str() + length + 17, nullptr, 10);
    }

    void Serve(int connection) {
        std::string head;
        if (!ReadRequest(connection, head))
            return;
        std::string reply;
        size_t piece = 0;
        if (head.find(" /ok ") != std::string::npos)
            reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        else {
            std::lock_guard<std::mutex> guard(mLock);
            reply = mReply;
            piece = mPiece;
        }
        if (piece == 0)
            piece = reply.size();
        for (size_t done = 0; done < reply.size(); done += piece) {
            if (send(connection, reply.data() + done, std::min(piece, reply.size() - done), MSG_NOSIGNAL) < 0)
                return;
        }
        shutdown(connection, SHUT_WR);
    }

    int mListener = -1;
    uint16_t mPort = 0;
    std::mutex mLock;
    std::string mReply;
    size_t mPiece = 0;
};

// True when every "location" in the reply (any case) is followed by a value that stays here:
// a path ("/x"), or this server's own address.
bool FuzzHttpStaysHere(const std::string& reply, const std::string& origin) {
    std::string lower = reply;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t at = lower.find("location"); at != std::string::npos; at = lower.find("location", at + 1)) {
        size_t value = at + 8;
        while (value < lower.size() && (lower[value] == ' ' || lower[value] == '\t' || lower[value] == ':'))
            ++value;
        const bool path = value + 1 < lower.size() && lower[value] == '/' && lower[value + 1] != '/' &&
                          lower[value + 1] != '\\';
        if (!path && lower.compare(value, origin.size(), origin) != 0)
            return false;
    }
    return true;
}

Ptr<ResourceConcreteLocation> FuzzHttpFolder() {
    static Ptr<ResourceConcreteLocation> sFolder;
    if (!sFolder) {
        static char sPath[] = "/tmp/playhost-fuzz-http-XXXXXX";
        if (mkdtemp(sPath) == nullptr)
            std::abort();
        sFolder = new ResourceConcreteLocation_Directory(Symbol("<FuzzHttp>/"), String(sPath));
        std::atexit([] {
            sFolder = nullptr;
            std::error_code ignored;
            std::filesystem::remove_all(sPath, ignored);
        });
    }
    return sFolder;
}

FuzzHttpServer& FuzzHttpSetUp() {
    FuzzSetUpOnce();
    static FuzzHttpServer* spServer = [] {
        HttpClientSettings settings;
        settings.mMaxReplyBytes = 1u << 16;
        settings.mFileConnectTimeout = 2;
        settings.mLowSpeedTime = 2;
        HttpClient::SetSettings(settings);
        HttpClient::Create();
        return new FuzzHttpServer();
    }();
    return *spServer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    FuzzHttpServer& server = FuzzHttpSetUp();
    const uint8_t flags = data[0];
    std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);
    if (!FuzzHttpStaysHere(reply, server.Url("")))
        return 0;
    if ((flags & 0x04) == 0)
        reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" +
                reply;
    server.SetReply(std::move(reply), data[1]);

    HttpResponse response;
    Map<String, String> headers;
    if ((flags & 0x20) != 0)
        HttpFetchString(String(server.Url("/ok").c_str()), eHttpMethod_GET, String(), 2, headers, response);
    const String url(server.Url("/reply").c_str());
    switch (flags & 0x03) {
    case 0: HttpFetchString(url, eHttpMethod_GET, String(), 2, headers, response); break;
    case 1: HttpFetchString(url, eHttpMethod_POST, String("{}"), 2, headers, response); break;
    case 2:
        headers["X-KVG-token"] = "fuzz";
        HttpFetchString(url, eHttpMethod_GET, String(), 2, headers, response);
        break;
    default: {
        Ptr<ResourceConcreteLocation> folder = FuzzHttpFolder();
        HttpRequestFile(url, folder, String("reply.bin"), 0, headers, response, nullptr, nullptr);
        folder->DeleteResource(Symbol("reply.bin"));
        folder->DeleteResource(Symbol("reply.bin.part"));
        break;
    }
    }
    (void)HttpGetETag(response);
    (void)HttpFindHeader(response.mHeaders, "Content-Type");
    return 0;
}

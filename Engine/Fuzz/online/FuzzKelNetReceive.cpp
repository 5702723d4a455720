// The voting room's receive path as a room server drives it: a server on 127.0.0.1 inside this
// process accepts the client's connection, sends the input in pieces and closes; the client's
// receive thread cuts the bytes into lines and its updates handle them, until the closed
// connection ends the session (or a time limit does).
//
//   byte 0   the server writes the rest in pieces of this many bytes (0: in one write)
//   rest     what the server sends
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "online/kelnet/KelNetCore.h"

namespace {

constexpr int kKelNetRxWaitMs = 3000;

// A listening socket on an ephemeral port of 127.0.0.1, made once.
int KelNetRxListener(uint16_t* pPort) {
    static uint16_t sPort = 0;
    static const int sListener = [] {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        sPort = ntohs(address.sin_port);
        return listener;
    }();
    *pPort = sPort;
    return sListener;
}

// One connection: what the client sends is read and dropped, the input written, then closed.
void KelNetRxServe(int listener, std::string bytes, size_t piece) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, kKelNetRxWaitMs) <= 0)
        return;
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    size_t sent = 0;
    char drain[4096];
    while (sent < bytes.size()) {
        const size_t count = piece == 0 ? bytes.size() - sent : std::min(piece, bytes.size() - sent);
        const ssize_t wrote = send(connection, bytes.data() + sent, count, MSG_NOSIGNAL);
        if (wrote <= 0)
            break;
        sent += static_cast<size_t>(wrote);
        while (recv(connection, drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
    }
    shutdown(connection, SHUT_WR);
    // What the client still sends is read before the close, which would otherwise reset the
    // connection under the bytes it has not read yet; its own close ends the wait.
    for (int wait = 0; wait < 50; ++wait) {
        pollfd reading{connection, POLLIN, 0};
        if (poll(&reading, 1, 10) > 0 && recv(connection, drain, sizeof drain, 0) <= 0)
            break;
    }
    close(connection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    if (size == 0)
        return 0;
    uint16_t port = 0;
    const int listener = KelNetRxListener(&port);
    std::thread server(KelNetRxServe, listener, std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                       static_cast<size_t>(data[0]));
    {
        CKelNetCore client(nullptr);
        client.Initialize();
        if (client.Connect("127.0.0.1", port, "R")) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kKelNetRxWaitMs);
            while (std::chrono::steady_clock::now() < deadline) {
                client.Update();
                if (client.GetState() == KELNET_STATE_SERVER_DISCONNECTED)
                    break;  // the server's close ended the session
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            client.Update();
            (void)client.GetWebClientList();
            (void)client.GetWebClientVotingResults();
        }
        client.Shutdown();
    }
    server.join();
    return 0;
}

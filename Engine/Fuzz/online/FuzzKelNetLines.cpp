// Bytes from an audience-voting room server: cut into lines at the input's first byte
// positions, each line handled by a client in the room (and, after a ballot, while voting),
// then both documents written.
#include "FuzzSupport.h"
#include "online/kelnet/KelNetCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    CKelNetCore client(nullptr);
    client.Initialize();
    client.Connect("unused.invalid", 1, "R");
    client.ChangeState(KELNET_STATE_CONNECTED, KELNET_REASON_NONE);
    KelNetLineSplitter splitter(CKelNetCore::kMaxLineBytes);
    std::vector<std::string> lines;
    const size_t cut = size != 0 ? data[0] % (size + 1) : 0;
    splitter.Feed(reinterpret_cast<const char*>(data), cut, lines);
    splitter.Feed(reinterpret_cast<const char*>(data) + cut, size - cut, lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == lines.size() / 2)
            client.PostBallotJson("{\"ballotid\":\"b\",\"choices\":[{\"id\":\"1\"}],"
                                  "\"message_type\":\"cp_gameclient_postchoices\",\"room_code\":\"R\"}");
        client.HandleLine(lines[i]);
    }
    (void)client.GetWebClientList();
    (void)client.GetWebClientVotingResults();
    return 0;
}

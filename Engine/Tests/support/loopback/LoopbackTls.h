#pragma once
// TLS identities for the loopback HTTP server, made at test start: a test certificate
// authority and a server certificate it signed, written as PEM files into a folder of the
// test, so that a client can be told to trust the authority (a CA-file setting) and nothing
// else from outside the process is involved.
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

struct LoopbackTlsOptions {
    std::string mHostName = "localhost";  // the server certificate's subject and DNS name
    bool mbExpired = false;               // valid until one day ago
};

struct LoopbackTlsIdentity {
    SSL_CTX* mpServerContext = nullptr;  // serves the server certificate
    std::string mCaFile;                 // PEM of the authority that signed it

    LoopbackTlsIdentity() = default;
    ~LoopbackTlsIdentity();
    LoopbackTlsIdentity(const LoopbackTlsIdentity&) = delete;
    LoopbackTlsIdentity& operator=(const LoopbackTlsIdentity&) = delete;

    // Makes a new authority and a server certificate; the CA file goes into `folder` under
    // `name` + ".pem". False when OpenSSL refuses a step.
    bool Make(const std::string& folder, const std::string& name, const LoopbackTlsOptions& options = {});
};

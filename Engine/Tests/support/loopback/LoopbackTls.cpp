/*
 * Builds a throwaway certificate chain with OpenSSL: a self-signed authority, and a server
 * certificate signed by its key. Make generates both P-256 keys, signs the two certificates in
 * that order, writes the authority's PEM for clients to trust, and loads the server certificate
 * with its key into an SSL_CTX. Certificates and keys are held by smart pointers for the length of
 * the call, while the context and the PEM file last until the identity is destroyed.
 */
#include "support/loopback/LoopbackTls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace {

// One deleter with an overload per OpenSSL type, so both pointer aliases below can share it.
struct LoopbackTlsFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using LoopbackKey = std::unique_ptr<EVP_PKEY, LoopbackTlsFree>;
using LoopbackCertificate = std::unique_ptr<X509, LoopbackTlsFree>;

bool LoopbackAddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // Tells OpenSSL that no configuration database backs the context, so extension values must be
    // complete in themselves.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding succeeded.
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `subject` with `key`, signed by `issuerKey` (self-signed when `issuer` is null).
LoopbackCertificate LoopbackSign(const std::string& subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                                 bool authority, bool expired, long serial) {
    LoopbackCertificate certificate(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    long day = 24 * 3600;
    // Normally valid from a day ago until 30 days ahead, which tolerates small clock differences;
    // when expired, from 30 days ago until one day ago.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), expired ? -30 * day : -day);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), expired ? -day : 30 * day);
    // Points into the certificate itself, so the entry added next changes the subject directly. It
    // must be filled before it is copied as the issuer name of a self-signed certificate.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(certificate.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(certificate.get(), key);
    X509* signer = issuer != nullptr ? issuer : certificate.get();
    // The authority needs CA:TRUE and keyCertSign for clients to accept it as an issuer; the
    // server certificate instead carries the DNS name that host checks compare.
    bool extended = authority ? LoopbackAddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                                    LoopbackAddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                              : LoopbackAddExtension(certificate.get(), signer, NID_subject_alt_name,
                                                     ("DNS:" + subject).c_str());
    // Signing comes last because the signature covers every field and extension set above.
    if (!extended || X509_sign(certificate.get(), issuerKey, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

}  // namespace

LoopbackTlsIdentity::~LoopbackTlsIdentity() {
    if (mpServerContext != nullptr)
        SSL_CTX_free(mpServerContext);
    // The path is stored before the file is opened, so this also runs after a failed Make;
    // removing a file that does not exist does nothing.
    if (!mCaFile.empty())
        std::remove(mCaFile.c_str());
}

bool LoopbackTlsIdentity::Make(const std::string& folder, const std::string& name, const LoopbackTlsOptions& options) {
    LoopbackKey authorityKey(EVP_EC_gen("P-256"));
    LoopbackKey serverKey(EVP_EC_gen("P-256"));
    if (authorityKey == nullptr || serverKey == nullptr)
        return false;
    LoopbackCertificate authority =
        LoopbackSign("Playhost Test Authority " + name, authorityKey.get(), nullptr, authorityKey.get(), true, false, 1);
    if (authority == nullptr)
        return false;
    // Only the server certificate takes the expired option; the authority stays valid, so expiry
    // is the one thing wrong with the chain. Serials 1 and 2 keep the certificates of one issuer
    // distinct.
    LoopbackCertificate server = LoopbackSign(options.mHostName, serverKey.get(), authority.get(), authorityKey.get(),
                                              false, options.mbExpired, 2);
    if (server == nullptr)
        return false;
    mCaFile = folder + "/" + name + ".pem";
    FILE* file = std::fopen(mCaFile.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = PEM_write_X509(file, authority.get()) == 1;
    std::fclose(file);
    mpServerContext = SSL_CTX_new(TLS_server_method());
    // The certificate is set before the key so that OpenSSL can check that they match. The context
    // takes its own references, so the local pointers may free theirs on return.
    return written && mpServerContext != nullptr && SSL_CTX_use_certificate(mpServerContext, server.get()) == 1 &&
           SSL_CTX_use_PrivateKey(mpServerContext, serverKey.get()) == 1;
}

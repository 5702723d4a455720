#pragma once
// The peer of the file-digest benchmarks: OpenSSL's MD5 over each file in 64 KiB reads.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

// Digests every file of `paths` once; false when one cannot be opened.
inline bool EvpMd5Files64KiB(const std::vector<std::string>& paths, std::vector<unsigned char>& buffer) {
    buffer.resize(65536);
    for (const std::string& path : paths) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return false;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_md5(), nullptr);
        size_t read = 0;
        while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            EVP_DigestUpdate(context, buffer.data(), read);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        std::fclose(file);
        benchmark::DoNotOptimize(digest[0]);
    }
    return true;
}

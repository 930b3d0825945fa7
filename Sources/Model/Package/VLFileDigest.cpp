/*
 * Hashes bytes with OpenSSL's EVP interface, handed over piece by piece or read from a descriptor
 * in 64 KiB chunks. A failure in set-up or in an update sets `failed_`, which stays set, so later
 * calls do nothing and `finish` answers empty.
 */
#include "VLFileDigest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>

struct VLFileDigester::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

VLFileDigester::VLFileDigester() : context_(std::make_unique<Context>()) {
    failed_ = !context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1;
}

VLFileDigester::~VLFileDigester() = default;

bool VLFileDigester::update(const void* bytes, size_t count) {
    if (!failed_ && count > 0)
        failed_ = EVP_DigestUpdate(context_->md.get(), bytes, count) != 1;
    return !failed_;
}

std::vector<uint8_t> VLFileDigester::finish() {
    if (failed_)
        return {};
    // Room for the longest digest OpenSSL makes; the resize below cuts it to the 32 bytes of a
    // SHA-256.
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length) != 1)
        return {};
    failed_ = true; // a context is finished once
    digest.resize(length);
    return digest;
}

std::vector<uint8_t> VLDigestOfOpenFile(int fd, uint64_t* bytesRead) {
    VLFileDigester digester;
    uint64_t total = 0;
    std::array<unsigned char, 1 << 16> chunk;
    for (;;) {
        // A read may give fewer bytes than asked, so only 0 means the end.
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        if (!digester.update(chunk.data(), size_t(got)))
            return {};
        total += uint64_t(got);
    }
    // Reached only at the end of the file: a read error leaves the caller's count untouched.
    if (bytesRead)
        *bytesRead = total;
    return digester.finish();
}

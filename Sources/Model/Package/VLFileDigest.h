#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// The SHA-256 of bytes given piece by piece: what tells whether a file of a package still holds the bytes that
/// were written or read.
class VLFileDigester {
public:
    VLFileDigester();
    ~VLFileDigester();
    VLFileDigester(const VLFileDigester&) = delete;
    VLFileDigester& operator=(const VLFileDigester&) = delete;

    /// Adds the next bytes; false once the digest cannot be made (then `finish` answers empty).
    bool update(const void* bytes, size_t count);
    /// The digest of everything added; empty when it could not be made.
    std::vector<uint8_t> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
    bool failed_ = false;
};

/// The digest of what the open file `fd` holds from where it stands to its end; empty when it cannot be read
/// whole. `bytesRead`, when given, receives how many bytes that was.
std::vector<uint8_t> VLDigestOfOpenFile(int fd, uint64_t* bytesRead = nullptr);

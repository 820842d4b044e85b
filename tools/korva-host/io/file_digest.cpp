/*
 * Streams a regular file through libcrypto's SHA-256 in 64 KiB pieces and gives the sum as hex
 * text. The file is opened first, so an unreadable path is reported as such before libcrypto is
 * involved. Both the stream and the digest context are released by their destructors on each
 * throw.
 */
#include "tools/korva-host/io/file_digest.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "tools/korva-host/io/bounded_input.h"

namespace korvahost {

namespace {

// Owns the libcrypto context; copying is deleted because two owners would free it twice.
struct DigestContext {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(context); }
    DigestContext() = default;
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
};

constexpr std::size_t kShortDigits = 12;

[[noreturn]] void refused(const std::string& kind, const std::string& path)
{
    throw std::runtime_error("cannot take the SHA-256 of " + kind + " " + path +
                             ": libcrypto refused");
}

}  // namespace

std::string fileSha256(const std::string& kind, const std::string& path)
{
    const std::unique_ptr<std::istream> in = openRegularFile(kind, path);
    DigestContext digest;
    if (digest.context == nullptr ||
        EVP_DigestInit_ex(digest.context, EVP_sha256(), nullptr) != 1) {
        refused(kind, path);
    }
    char chunk[64 * 1024];
    // The last, short read fails the stream but still delivers bytes, which gcount reveals. A file
    // of 100000 bytes comes as 65536 and then 34464; an empty one skips the loop and gets the
    // digest of no bytes.
    while (in->read(chunk, sizeof chunk) || in->gcount() > 0) {
        if (EVP_DigestUpdate(digest.context, chunk, static_cast<std::size_t>(in->gcount())) != 1) {
            refused(kind, path);
        }
        if (in->eof()) break;
    }
    // A read error ends the loop as the end of the file does; without this test the digest of a
    // partly read file would be returned.
    if (in->bad()) throw std::runtime_error("cannot read " + kind + " " + path);
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.context, sum, &length) != 1) refused(kind, path);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa7 becomes "a7".
        hex += kDigits[sum[i] >> 4];
        hex += kDigits[sum[i] & 0xf];
    }
    return hex;
}

std::string shortDigest(const std::string& sha256)
{
    return sha256.substr(0, kShortDigits);
}

}  // namespace korvahost

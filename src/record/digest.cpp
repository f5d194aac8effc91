/*
 * Hashes a regular file in 64 KiB blocks through OpenSSL's EVP interface and writes the digest as
 * hexadecimal text, releasing stream and context on every return.
 */
#include "record/digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "platform/regular_file.h"

namespace {

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct FreeContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool fileSha256(const char* path, char* hex) {
    hex[0] = '\0';
    // A FIFO or a device would never end or block the record: only a regular file is read.
    const std::unique_ptr<std::FILE, CloseFile> in(platform::openRegularFile(path, "rb"));
    const std::unique_ptr<EVP_MD_CTX, FreeContext> ctx(EVP_MD_CTX_new());
    if (!in || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
    unsigned char block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), block, n) != 1) return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // fread gives 0 at the end and on an error alike, so ferror tells a cut-short read apart; 32
    // digest bytes need 32 * 2 + 1 = 65 characters.
    if (std::ferror(in.get()) || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 ||
        length * 2 + 1 != kSha256HexSize)
        return false;
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands at
    // hex[64].
    for (unsigned int i = 0; i < length; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return true;
}

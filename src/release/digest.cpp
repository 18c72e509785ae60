/*
 * Hashes data with SHA-256 through OpenSSL's digest interface and writes the result as lower-case
 * hex. sha256_chunks owns the digest context and one reusable buffer, calling the given reader
 * until it returns zero bytes and counting what it hashed. Outside Windows, sha256_file opens the
 * file read-only and feeds it through a reader over read(). sha256_hex digests a whole span in one
 * call.
 */
#include "release/digest.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "release/digest_stream.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velmora::release {
namespace {

// Lets unique_ptr free the context on every return path, the early failures included.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Two digits per byte, high nibble first: 0xAB becomes "ab".
std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// An OpenSSL failure here can only mean exhausted memory.
std::error_code no_memory() { return std::make_error_code(std::errc::not_enough_memory); }

}  // namespace

namespace detail {

Result<FileDigest, std::error_code> sha256_chunks(const ChunkReader& read) {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return fail(no_memory());
    // One buffer serves the whole stream; each reader call fills at most its size.
    std::vector<std::uint8_t> buffer(kDigestChunk);
    FileDigest digest;
    while (true) {
        std::size_t n = VELMORA_TRY(read(buffer));
        // A count of zero ends hashing, so a reader may return 0 only at the end of the data.
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1)
            return fail(no_memory());
        digest.size += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &length) != 1)
        return fail(no_memory());
    digest.sha256 = to_hex(md, length);
    return digest;
}

}  // namespace detail

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Failure gives an empty string rather than an error value.
    if (EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return to_hex(md, length);
}

#ifndef _WIN32
namespace {

// Closes the descriptor when the scope ends; copying is deleted so that it is closed only once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<FileDigest, std::error_code> sha256_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(std::error_code(errno, std::system_category()));
    return detail::sha256_chunks([&](std::span<std::uint8_t> buffer) -> Result<std::size_t, std::error_code> {
        while (true) {
            // n is 0 only at end of file; a short read returns what it got, and the next call
            // continues from there.
            ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            // An interrupted call has read nothing; it is not a read error.
            if (errno != EINTR)
                return fail(std::error_code(errno, std::system_category()));
        }
    });
}
#endif

}  // namespace velmora::release

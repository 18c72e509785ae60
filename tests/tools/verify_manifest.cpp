// Reads a published manifest and its signature the way the update client
// does (release library, publisher key of the build tree) and prints the
// fields, so the tools test can hold the publisher to the client's format.
//   verify_manifest <manifest.v1.json> <manifest.v1.json.sig> <publisher.pub.b64>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "release/datetime.h"
#include "release/publisher_key.h"
#include "release/semver.h"
#include "release/signature.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora::release;
    if (argc != 4) {
        std::fprintf(stderr, "usage: verify_manifest MANIFEST SIG PUBKEY_B64\n");
        return 2;
    }
    const std::string manifest = read_file(argv[1]);
    const std::string signature = read_file(argv[2]);
    auto key = parse_publisher_key(read_file(argv[3]));
    if (!key.has_value()) {
        std::fprintf(stderr, "publisher key: %s\n", key.error().display().c_str());
        return 1;
    }
    const std::vector<PublisherKey> keys = {key.value()};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(manifest.data());
    auto m = verify_and_parse(std::span(bytes, manifest.size()), signature, keys);
    if (!m.has_value()) {
        std::fprintf(stderr, "%s\n", m.error().display().c_str());
        return 1;
    }
    const Manifest& v = m.value();
    std::printf("%s %s %s %s %s\n", std::string(to_string(v.channel)).c_str(), to_string(v.version).c_str(),
                format_rfc3339(v.published_at).c_str(), format_rfc3339(v.expires_at).c_str(),
                to_string(v.min_supported).c_str());
    for (const Artifact& a : v.artifacts) {
        std::printf("%s %s %llu %s\n", a.platform.c_str(), a.url.c_str(), static_cast<unsigned long long>(a.size),
                    a.sha256.c_str());
    }
    return 0;
}

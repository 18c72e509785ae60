// The installation engine end to end in the build's private Wine prefix: the
// real %LOCALAPPDATA%, HKCU, Start menu and desktop, the local update server
// (scripts/with-server on the port compiled into the build), releases signed
// with the build's throwaway publisher key, and the engine running as a
// process of its own (engine_driver) started from wherever a case needs it.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/os_error.h"
#include "base/win/utf16.h"
#include "installer/download_progress.h"
#include "installer/install.h"
#include "installer/known_folders_win.h"
#include "installer/registry_win.h"
#include "installer/uninstall.h"
#include "release/base64.h"

namespace velmora::installer {
namespace {

// The text in double quotes, as Windows writes a command path.
std::string in_quotes(const std::string& text) {
    // Reserving room for two more characters fits both quotes without growing the string again.
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

namespace fs = std::filesystem;

// ---------------------------------------------------------------- helpers

std::string env(const char* name) {
    // An unset variable gives an empty string, which callers treat as not set.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Prefixes a Unix path with Z:, the drive under which Wine reaches the Unix tree, and turns its
// slashes into backslashes: /tmp/x becomes Z:\tmp\x.
fs::path unix_path(const std::string& p) { return fs::path(utf8_to_utf16("Z:" + p)).make_preferred(); }

fs::path build_dir() {
    // VELMORA_BUILD_DIR, when set, takes the place of the build directory compiled in.
    std::string dir = env("VELMORA_BUILD_DIR");
    return unix_path(dir.empty() ? std::string(VELMORA_BINARY_DIR) : dir);
}

std::string read_file(const fs::path& path) {
    // Binary mode keeps the bytes as they are; a missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    // Parent folders are created first, so callers can write into releases/ or into a folder that
    // does not exist yet.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT here returns only from this helper; the calling case goes on and fails later
    // on the missing content.
    ASSERT_TRUE(out.good()) << path;
}

// Signs the bytes with the build's private publisher key and returns the base64 signature plus a
// newline, written as the manifest's .sig file. Init gets no digest, so the key type's own signing
// scheme applies. The output buffer holds 64 bytes.
std::string sign(std::string_view bytes) {
    std::string pem = read_file(build_dir() / "testkeys" / "publisher.pem");
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::vector<std::uint8_t> sig(64);
    std::size_t len = sig.size();
    // A key that cannot be read stops the chain before any signing. The failure is reported
    // through EXPECT_TRUE, but text is still returned so the case can run on.
    bool ok = key && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    EXPECT_TRUE(ok) << "signing with the build's publisher key failed";
    return release::base64_encode(sig) + "\n";
}

// SHA-256 as lowercase hex, the form publish writes into the manifest's artefact entry.
std::string sha256_hex_of(std::string_view bytes) {
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// Opens the file with no access rights and full sharing, so even a file another handle holds can
// be queried. The file index identifies the file itself, so a different file put under the same
// name gives a different id. Returns 0 when the file cannot be opened.
std::uint64_t file_id(const fs::path& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Errors go to the error code instead of throwing, so a missing folder gives an empty set.
std::set<std::string> entries_of(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.insert(utf16_to_utf8_lossy(e.path().filename().native()));
    return names;
}

// Returns none when either the key or the value cannot be read.
std::optional<std::string> reg_string(std::string_view key_path, std::string_view name) {
    auto key = open_reg_key(HKEY_CURRENT_USER, key_path, KEY_READ);
    if (!key.has_value())
        return std::nullopt;
    auto v = query_reg_string(key.value().get(), name);
    if (!v.has_value())
        return std::nullopt;
    return v.value();
}

std::optional<DWORD> reg_dword(std::string_view key_path, std::string_view name) {
    DWORD value = 0, size = sizeof value, type = 0;
    // RRF_RT_ANY lets a value of another type be read, so the type check refuses it instead of the
    // call failing. A value larger than the four-byte buffer makes the call fail, which also gives
    // none.
    if (RegGetValueW(HKEY_CURRENT_USER, utf8_to_utf16(key_path).c_str(), utf8_to_utf16(name).c_str(),
                     RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

// The type of a value, or none when it cannot be read.
std::optional<DWORD> reg_type(std::string_view key_path, std::string_view name) {
    DWORD type = 0;
    // Null data and size ask only for the type. RRF_NOEXPAND keeps an expandable string reported
    // as REG_EXPAND_SZ instead of being expanded.
    if (RegGetValueW(HKEY_CURRENT_USER, utf8_to_utf16(key_path).c_str(), utf8_to_utf16(name).c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return type;
}

void set_reg_text(std::string_view key_path, std::string_view name, std::string_view text) {
    // Creates the key when needed, so marks can be planted in keys the engine has not made, such
    // as a subkey of the uninstall entry.
    auto key = create_reg_key(HKEY_CURRENT_USER, key_path, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(set_reg_value(key.value().get(), name, RegistryValue::from_str(text)).has_value());
}

void set_reg_u32(std::string_view key_path, std::string_view name, std::uint32_t v) {
    auto key = create_reg_key(HKEY_CURRENT_USER, key_path, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(set_reg_value(key.value().get(), name, RegistryValue::from_u32(v)).has_value());
}

bool key_exists(std::string_view key_path) {
    return open_reg_key(HKEY_CURRENT_USER, key_path, KEY_READ).has_value();
}

// Returns 0 for a missing key, so a deleted entry and an empty one count the same here.
DWORD value_count(std::string_view key_path) {
    auto key = open_reg_key(HKEY_CURRENT_USER, key_path, KEY_READ);
    if (!key.has_value())
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(key.value().get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    return values;
}

// The target of a shell link, or none when it cannot be read.
std::optional<std::wstring> link_target(const fs::path& link) {
    // Checking that the file exists first avoids starting COM for a link that is not there.
    if (!fs::exists(link))
        return std::nullopt;
    // COM is uninitialised only when this call's initialisation succeeded. A thread already in
    // another apartment mode keeps its state.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<std::wstring> target;
    IShellLinkW* shell_link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell_link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t buffer[1024] = {};
            // Load fails on a file that is not a shell link, which gives none. GetPath fills at
            // most 1024 characters.
            if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                SUCCEEDED(shell_link->GetPath(buffer, 1024, nullptr, 0)))
                target = buffer;
            file->Release();
        }
        shell_link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return target;
}

// Plants a link the engine did not make. The result is whether Save succeeded; a failed SetPath is
// not checked.
bool make_link(const fs::path& link, const fs::path& target) {
    fs::create_directories(link.parent_path());
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    IShellLinkW* shell_link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell_link)))) {
        IPersistFile* file = nullptr;
        shell_link->SetPath(target.c_str());
        if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            ok = SUCCEEDED(file->Save(link.c_str(), TRUE));
            file->Release();
        }
        shell_link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

// A handle that keeps others from deleting or replacing the file, as a
// running application's image does on Windows.
struct HeldOpen {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit HeldOpen(const fs::path& path) {
        // Shares reading only, so others may read the file but cannot write, delete or rename it.
        // A failed open leaves INVALID_HANDLE_VALUE, which the tests check.
        handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~HeldOpen() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// One parsed status line of the driver's output: milliseconds since the driver started, the
// fraction and the text.
struct StatusLine {
    double ms;
    float fraction;
    std::string text;
};

// exit_code keeps 0xFFFFFFFF when the process could not be started. ok is set by an ok line, error
// holds the text after the error tab, and raw keeps the whole output for failure messages.
struct EngineRun {
    DWORD exit_code = 0xFFFFFFFF;
    std::vector<StatusLine> statuses;
    bool ok = false;
    std::string error;
    std::string raw;
};

// Every download progress text starts with this, so status lines are split into download values
// and other steps by this prefix.
const std::string kDownloadPrefix = "Загружаем Velmora   ·   ";

// The driver's watcher sees each status up to a poll late (a "1 ms" sleep is
// far longer on a loaded machine), so a 330 ms pause may show as less; a
// missing pause shows as a few milliseconds.
constexpr double kPauseSeen = 250.0;

// ---------------------------------------------------------------- fixture

// In a fresh Wine prefix the desktop is a link to the Unix home folder, which
// every prefix on the machine shares: the suite gives this prefix a desktop of
// its own for its run, so that parallel runs elsewhere cannot touch its links.
class OwnDesktop : public ::testing::Environment {
public:
    // The Desktop value under this key decides which folder the shell uses as the desktop.
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    // Keeps the current value, if it can be read, so TearDown can put it back. Then it makes the
    // suite's own folder under the profile and stores it as REG_EXPAND_SZ, with the size in bytes
    // counting the terminating null.
    void SetUp() override {
        wchar_t buffer[1024];
        DWORD size = sizeof buffer, type = 0;
        // size is in bytes, as RegGetValueW expects, not in characters.
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"Desktop", RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &size) == 0)
            previous_ = std::wstring(buffer);
        wchar_t profile[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH);
        std::wstring own = std::wstring(profile) + L"\\Desktop (velmora engine tests)";
        CreateDirectoryW(own.c_str(), nullptr);
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop", REG_EXPAND_SZ, own.c_str(),
                                  static_cast<DWORD>((own.size() + 1) * sizeof(wchar_t))),
                  0);
    }
    // With no earlier value, the suite's value is deleted, which leaves the key as it was found.
    void TearDown() override {
        if (previous_)
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop", REG_EXPAND_SZ, previous_->c_str(),
                            static_cast<DWORD>((previous_->size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop");
    }

private:
    std::optional<std::wstring> previous_;
};

// Registered during static initialisation, so gtest runs SetUp before the first case and TearDown
// after the last; gtest owns the object.
const auto* const kOwnDesktop = ::testing::AddGlobalTestEnvironment(new OwnDesktop);

// Each case starts from a clean profile. SetUp finds the install folder, the links and the
// temporary folder, makes a scratch folder for this process, loads the demo application used as
// release content and removes any earlier installation. TearDown removes the installation again,
// together with the setup copies the case parked in the temporary folder.
class Engine : public ::testing::Test {
protected:
    // Shared by publish and run, so artefact names and output files never repeat within the
    // process.
    static inline int counter_ = 0;

    fs::path root_;        // the server's folder (/updates/)
    fs::path scratch_;     // this process's own throwaway folder
    fs::path install_;     // %LOCALAPPDATA%\Programs\Velmora
    fs::path app_, setup_;
    fs::path start_link_, desktop_link_;
    fs::path temp_;
    fs::path driver_ = unix_path(VELMORA_ENGINE_DRIVER);
    std::string demo_bytes_;
    // The names in the temporary folder at SetUp, so copies a case parks there can be told apart
    // from older files.
    std::set<std::string> temp_before_;

    void SetUp() override {
        std::string root = env("VELMORA_SERVER_ROOT_WIN");
        // Without the server's folder every case skips. TearDown checks root_ to see that SetUp
        // stopped here.
        if (root.empty())
            GTEST_SKIP() << "run through scripts/with-server --port <the build's port>";
        root_ = fs::path(utf8_to_utf16(root));
        auto dir = install_dir();
        ASSERT_TRUE(dir.has_value());
        install_ = dir.value();
        app_ = app_path_in(install_);
        setup_ = setup_path_in(install_);
        auto roaming = roaming_app_data_dir();
        auto desktop = desktop_dir();
        ASSERT_TRUE(roaming && desktop);
        start_link_ = *roaming / L"Microsoft\\Windows\\Start Menu\\Programs\\Velmora.lnk";
        desktop_link_ = *desktop / L"Velmora.lnk";
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        temp_ = temp;
        // The process id keeps parallel test processes out of each other's scratch folders.
        scratch_ = temp_ / (L"velmora-engine-test-" + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(scratch_);
        demo_bytes_ = read_file(unix_path(VELMORA_DEMO_APP));
        // The size check makes sure the demo application was found and read, not an empty or
        // missing file.
        ASSERT_GT(demo_bytes_.size(), 1000u);
        clean_profile();
        // Taken last, so every new name in the temporary folder afterwards comes from the case
        // itself.
        temp_before_ = entries_of(temp_);
    }

    void TearDown() override {
        if (root_.empty())
            return;
        clean_profile();
        // Only copies that appeared during the case are removed; older files in the temporary
        // folder stay.
        for (const std::string& name : parked_copies())
            fs::remove(temp_ / utf8_to_utf16(name));
        std::error_code ec;
        fs::remove_all(scratch_, ec);
        // Cleared so a later launch does not write into this case's marker file.
        SetEnvironmentVariableW(L"VELMORA_DEMO_MARKER", nullptr);
    }

    // Clears everything an installation can leave behind: the files (read-only attributes dropped
    // first), the Programs folder if it became empty, both links, the uninstall entry with its
    // subkeys, the autostart value, and the .server-faults.json file in the server folder.
    void clean_profile() {
        std::error_code ec;
        // Read-only files would stop remove_all and spill into the next case.
        for (fs::recursive_directory_iterator it(install_, ec), end; !ec && it != end; it.increment(ec))
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        ec.clear();
        fs::remove_all(install_, ec);
        RemoveDirectoryW(install_.parent_path().c_str());  // "Programs", when nothing else is in it
        DeleteFileW(start_link_.c_str());
        DeleteFileW(desktop_link_.c_str());
        // RegDeleteTreeW also removes subkeys, such as the Extra subkey one case plants under the
        // entry.
        RegDeleteTreeW(HKEY_CURRENT_USER, utf8_to_utf16(kUninstallKeyPath).c_str());
        HKEY run;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, utf8_to_utf16(kRunKeyPath).c_str(), 0, KEY_SET_VALUE, &run) == 0) {
            RegDeleteValueW(run, L"Velmora");
            RegCloseKey(run);
        }
        fs::remove(root_ / ".server-faults.json", ec);
    }

    // New "Velmora-….tmp" files in the temporary folder since SetUp.
    std::vector<std::string> parked_copies() {
        std::vector<std::string> out;
        for (const std::string& name : entries_of(temp_))
            if (!temp_before_.count(name) && name.rfind("Velmora-", 0) == 0)
                out.push_back(name);
        return out;
    }

    // Publishes a signed manifest offering `bytes` as the release `version`.
    // `announced` replaces the artefact's size in the manifest.
    void publish(const std::string& version, const std::string& bytes, const std::string& platform = "windows-x86_64",
                 std::optional<std::uint64_t> announced = std::nullopt) {
        // A new file name for each publication gives every manifest its own artefact.
        // FailedDownloadLeavesNoWorkFolder relies on counter_ still naming the last one written.
        std::string name = "kx-desktop-" + std::to_string(++counter_) + ".exe";
        write_file(root_ / "releases" / utf8_to_utf16(name), bytes);
        std::ostringstream m;
        // The manifest is built by hand. size is the announced value when given, otherwise the
        // real byte count, while sha256 always covers the real bytes.
        m << "{\n  \"format\": 1,\n  \"channel\": \"test\",\n  \"version\": \"" << version
          << "\",\n  \"published_at\": \"2026-01-01T00:00:00Z\",\n  \"expires_at\": \"2099-01-01T00:00:00Z\""
          << ",\n  \"min_supported\": \"0.1.0\",\n  \"notes\": \"\",\n  \"artifacts\": [\n    {\"platform\": \""
          << platform << "\", \"url\": \"releases/" << name << "\", \"size\": " << announced.value_or(bytes.size())
          << ", \"sha256\": \"" << sha256_hex_of(bytes) << "\"}\n  ]\n}\n";
        std::string manifest = m.str();
        write_file(root_ / "manifest.v1.json", manifest);
        // The signature covers the manifest bytes exactly as written to the file.
        write_file(root_ / "manifest.v1.json.sig", sign(manifest));
    }

    // A release that differs from the demo application but still runs.
    std::string release_bytes(int variant) const {
        // variant picks both the length and the fill of the appended tail: variant 2 adds 8192
        // bytes of C, so each variant gives different bytes and a different digest.
        return demo_bytes_ + std::string(4096 * variant, static_cast<char>('A' + variant));
    }

    // Starts exe with args plus --out, pointing at a fresh file in the scratch folder, waits up to
    // three minutes, then parses the output into an EngineRun.
    EngineRun run(const fs::path& exe, const std::wstring& args) {
        EngineRun result;
        fs::path out = scratch_ / (L"run-" + std::to_wstring(++counter_) + L".txt");
        // Both paths are quoted because they may contain spaces, and the program's own path comes
        // first as the command line's first word.
        std::wstring command = L"\"" + exe.native() + L"\" " + args + L" --out \"" + out.native() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command-line buffer, so the writable data of a local
        // string is passed.
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ADD_FAILURE() << "cannot start " << exe << ": " << os_error_text(static_cast<int>(GetLastError()));
            return result;
        }
        // On a timeout the case fails, but the handles are still read and closed; the exit code
        // read then is STILL_ACTIVE.
        if (WaitForSingleObject(pi.hProcess, 180'000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the engine did not finish";
        GetExitCodeProcess(pi.hProcess, &result.exit_code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        result.raw = read_file(out);
        std::istringstream in(result.raw);
        std::string line;
        while (std::getline(in, line)) {
            // substr(7) skips status and its tab. The text is the rest of the line, so a tab
            // inside it stays part of the text.
            if (line.rfind("status\t", 0) == 0) {
                std::istringstream f(line.substr(7));
                StatusLine s;
                std::string ms, fraction;
                std::getline(f, ms, '\t');
                std::getline(f, fraction, '\t');
                std::getline(f, s.text);
                s.ms = std::stod(ms);
                s.fraction = std::stof(fraction);
                result.statuses.push_back(s);
            } else if (line == "ok") {
                result.ok = true;
            } else if (line.rfind("error\t", 0) == 0) {
                // substr(6) skips error and its tab.
                result.error = line.substr(6);
            }
        }
        return result;
    }

    // Runs the driver from the build tree, outside the install folder, as a downloaded setup would
    // run.
    EngineRun install_from_build(const std::wstring& args = L"") { return run(driver_, L"install " + args); }

    // The installed setup copy as the user would start it from the list of
    // installed applications.
    EngineRun uninstall_installed() { return run(setup_, L"uninstall"); }

    // Checks the application's bytes, the entry's version, and that the folder holds exactly the
    // two files, so no work folder or backup is left.
    void expect_installed(const std::string& version, const std::string& bytes) {
        EXPECT_EQ(read_file(app_), bytes) << "kx-desktop.exe is not the release";
        EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), version);
        EXPECT_EQ(entries_of(install_), (std::set<std::string>{"VelmoraSetup.exe", "kx-desktop.exe"}));
    }

    void expect_nothing_installed() {
        EXPECT_FALSE(fs::exists(app_));
        EXPECT_FALSE(fs::exists(setup_));
        EXPECT_FALSE(key_exists(kUninstallKeyPath));
        EXPECT_FALSE(fs::exists(start_link_));
    }
};

// The statuses with the download's run of values collapsed into one entry.
std::vector<std::pair<float, std::string>> steps_of(const EngineRun& r) {
    std::vector<std::pair<float, std::string>> out;
    for (const StatusLine& s : r.statuses) {
        if (s.text.rfind(kDownloadPrefix, 0) == 0) {
            // A run of download values collapses into one entry with fraction 0, so the expected
            // list compares only the fixed steps and the place of the download.
            if (out.empty() || out.back().second != "download")
                out.emplace_back(0.0f, "download");
            continue;
        }
        out.emplace_back(s.fraction, s.text);
    }
    return out;
}

// Returns the time of the first status with this text, or -1 when it never appeared.
double ms_of(const EngineRun& r, std::string_view text) {
    for (const StatusLine& s : r.statuses)
        if (s.text == text)
            return s.ms;
    return -1;
}

// ---------------------------------------------------------------- install

TEST_F(Engine, FirstInstallationCreatesFoldersEntryAndStartMenuLink) {
    // A profile without even the Programs folder.
    ASSERT_FALSE(fs::exists(install_));
    const std::string bytes = release_bytes(1);
    publish("0.1.5", bytes);

    EngineRun r = install_from_build();
    ASSERT_TRUE(r.ok) << r.raw;
    EXPECT_EQ(r.exit_code, 0u);

    // Status values in order, each visible step held for 330 ms.
    using Step = std::pair<float, std::string>;
    EXPECT_EQ(steps_of(r), (std::vector<Step>{
                               {0.06f, "Проверяем подпись списка обновлений"},
                               {0.12f, "Подключаемся к серверу обновлений"},
                               {0.0f, "download"},
                               {0.80f, "Проверяем файлы приложения"},
                               {0.85f, "Устанавливаем Velmora в папку пользователя"},
                               {0.90f, "Добавляем Velmora в список приложений"},
                               {0.95f, "Создаём ярлыки"},
                           }))
        << r.raw;
    const char* order[] = {"Проверяем подпись списка обновлений", "Подключаемся к серверу обновлений"};
    // Each visible step must last at least kPauseSeen before the next one appears.
    EXPECT_GE(ms_of(r, order[1]) - ms_of(r, order[0]), kPauseSeen);
    EXPECT_GE(ms_of(r, "Устанавливаем Velmora в папку пользователя") - ms_of(r, "Проверяем файлы приложения"), kPauseSeen);
    EXPECT_GE(ms_of(r, "Добавляем Velmora в список приложений") - ms_of(r, "Устанавливаем Velmora в папку пользователя"), kPauseSeen);
    EXPECT_GE(ms_of(r, "Создаём ярлыки") - ms_of(r, "Добавляем Velmora в список приложений"), kPauseSeen);
    // The last step's pause is measured against the driver's end line, because no status follows
    // it. With no statuses at all the value is 0 and the check fails.
    EXPECT_GE(r.statuses.empty() ? 0 : std::stod(r.raw.substr(r.raw.find("end\t") + 4)) - ms_of(r, "Создаём ярлыки"),
              kPauseSeen);
    // The last download value is the whole release; the first comes after
    // the pause of "Подключаемся к серверу обновлений".
    const StatusLine* first_download = nullptr;
    const StatusLine* last_download = nullptr;
    for (const StatusLine& s : r.statuses)
        if (s.text.rfind(kDownloadPrefix, 0) == 0) {
            if (!first_download)
                first_download = &s;
            last_download = &s;
        }
    ASSERT_NE(last_download, nullptr);
    // The first download value may appear only after the connecting step has been shown for its
    // full pause.
    EXPECT_GE(first_download->ms - ms_of(r, order[1]), kPauseSeen);
    // 0.78 is the fraction of a finished download, as download_progress_fraction gives for done
    // equal to total.
    EXPECT_FLOAT_EQ(last_download->fraction, 0.78f);
    EXPECT_EQ(last_download->text, download_progress_text(bytes.size(), bytes.size()));

    // What the run leaves: the two files and nothing else (no work folder).
    expect_installed("0.1.5", bytes);
    EXPECT_EQ(read_file(setup_), read_file(driver_)) << "VelmoraSetup.exe is a copy of the running setup";

    // The uninstall entry: exactly the seven values, five texts and two numbers.
    EXPECT_EQ(value_count(kUninstallKeyPath), 7u);
    for (std::string_view name : {kDisplayName, kDisplayVersion, kDisplayIcon, kInstallLocation, kUninstallString})
        EXPECT_EQ(reg_type(kUninstallKeyPath, name), DWORD{REG_SZ}) << name;
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), "0.1.5");
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayName), "Velmora");
    // DisplayIcon and InstallLocation hold the paths the engine resolved; UninstallString holds
    // the quoted setup path followed by --uninstall.
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayIcon), utf16_to_utf8_lossy(app_.native()));
    EXPECT_EQ(reg_string(kUninstallKeyPath, kInstallLocation), utf16_to_utf8_lossy(install_.native()));
    EXPECT_EQ(reg_string(kUninstallKeyPath, kUninstallString),
              in_quotes(utf16_to_utf8_lossy(setup_.native())) + " --uninstall");
    EXPECT_EQ(reg_dword(kUninstallKeyPath, kNoModify), 1u);
    EXPECT_EQ(reg_dword(kUninstallKeyPath, kNoRepair), 1u);

    EXPECT_EQ(link_target(start_link_), app_.native());
    EXPECT_FALSE(fs::exists(desktop_link_)) << "no desktop link unless asked for";

    // The done screen's start button: the application starts, without arguments.
    fs::path marker = scratch_ / L"started.txt";
    // The demo application writes a line to the file this variable names when it starts; the
    // launched process inherits the variable through the driver.
    SetEnvironmentVariableW(L"VELMORA_DEMO_MARKER", marker.c_str());
    EngineRun launched = run(driver_, L"launch");
    EXPECT_TRUE(launched.ok) << launched.raw;
    // Polls up to 200 times at 50 ms, about ten seconds, because the application may write its
    // marker after launch has already returned.
    for (int i = 0; i < 200 && read_file(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The marker must match this line exactly, its CRLF ending included.
    EXPECT_TRUE(std::regex_match(read_file(marker), std::regex("started [0-9]+ 0\r\n"))) << read_file(marker);
}

TEST_F(Engine, DownloadProgressShowsTheReleaseSize) {
    // 3 MiB and a bit: several chunks, the last one partial.
    const std::string bytes = release_bytes(1) + std::string(3 * 1048576, 'x');
    publish("0.1.5", bytes);
    EngineRun r = install_from_build();
    ASSERT_TRUE(r.ok) << r.raw;
    std::vector<const StatusLine*> downloads;
    for (const StatusLine& s : r.statuses)
        if (s.text.rfind(kDownloadPrefix, 0) == 0)
            downloads.push_back(&s);
    ASSERT_FALSE(downloads.empty());
    EXPECT_FLOAT_EQ(downloads.back()->fraction, 0.78f);
    EXPECT_EQ(downloads.back()->text, download_progress_text(bytes.size(), bytes.size()));
    // More than three values shows that progress is reported during the download, not only at its
    // end.
    EXPECT_GT(downloads.size(), 3u) << "one value per chunk";
    for (const StatusLine* s : downloads) {
        // Every download value lies above the connecting step's 0.12 and no higher than 0.78, with
        // a little slack for float rounding.
        EXPECT_GT(s->fraction, 0.12f);
        EXPECT_LE(s->fraction, 0.78f + 1e-6f);
    }
}

TEST_F(Engine, UpdateOverAnInstalledCopyWithDesktopLink) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build(L"--desktop").ok);
    // Both links must point at the application after the first installation and again after the
    // update over it.
    EXPECT_EQ(link_target(start_link_), app_.native());
    EXPECT_EQ(link_target(desktop_link_), app_.native());

    const std::string newer = release_bytes(2);
    publish("0.2.0", newer);
    EngineRun r = install_from_build(L"--desktop");
    ASSERT_TRUE(r.ok) << r.raw;
    expect_installed("0.2.0", newer);
    EXPECT_EQ(value_count(kUninstallKeyPath), 7u);
    EXPECT_EQ(link_target(start_link_), app_.native());
    EXPECT_EQ(link_target(desktop_link_), app_.native());
}

TEST_F(Engine, InstallingFromTheInstalledSetupLeavesThatFileAlone) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    // file_id tells a replaced file from the same file left in place, even when both hold the same
    // bytes.
    const std::uint64_t setup_id = file_id(setup_);
    ASSERT_NE(setup_id, 0u);

    const std::string newer = release_bytes(2);
    publish("0.2.0", newer);
    // Here the engine runs from setup_, the very file it would otherwise replace with a copy of
    // itself.
    EngineRun r = run(setup_, L"install");
    ASSERT_TRUE(r.ok) << r.raw;
    expect_installed("0.2.0", newer);
    EXPECT_EQ(file_id(setup_), setup_id) << "the running setup copy was replaced";
}

TEST_F(Engine, RollbackOfAFirstInstallationStartedFromTheInstalledSetupKeepsIt) {
    // A setup copy in place but no application: a first installation.
    fs::create_directories(install_);
    // A copy of the driver becomes the installed setup file and is then run from there, with no
    // application installed yet.
    ASSERT_TRUE(CopyFileW(driver_.c_str(), setup_.c_str(), FALSE));
    const std::uint64_t setup_id = file_id(setup_);
    publish("0.1.5", release_bytes(1));

    EngineRun r = run(setup_, L"install --fail-shortcuts");
    EXPECT_FALSE(r.ok);
    // 0x80070005 is the HRESULT that the --fail-shortcuts fault returns.
    EXPECT_NE(r.error.find("(0x80070005)"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(app_));
    EXPECT_EQ(file_id(setup_), setup_id) << "the running setup copy was touched by the rollback";
    EXPECT_FALSE(key_exists(kUninstallKeyPath));
    EXPECT_EQ(entries_of(install_), (std::set<std::string>{"VelmoraSetup.exe"}));
}

// The rows show that a release below the setup's own version is refused, a pre-release of it
// included. 0.0.0 gives kNoBuildForPlatform instead, and build metadata after + does not count in
// the comparison.
TEST_F(Engine, ReleaseVersionsBelowTheSetupAreRefused) {
    struct Case {
        const char* version;
        std::optional<std::string_view> error;
    };
    const Case cases[] = {
        {"0.1.4", kServerOlderThanSetup},
        {"0.1.5-rc.1", kServerOlderThanSetup},
        {"0.0.0", kNoBuildForPlatform},
        {"0.1.5", std::nullopt},
        {"0.1.5+build.7", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each row starts from an empty profile, so rows do not see each other's installation.
        clean_profile();
        publish(c.version, release_bytes(1));
        EngineRun r = install_from_build();
        if (c.error) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, *c.error);
            // The install folder was made, and nothing else is left.
            EXPECT_TRUE(entries_of(install_).empty());
            EXPECT_FALSE(key_exists(kUninstallKeyPath));
            EXPECT_FALSE(fs::exists(start_link_));
        } else {
            ASSERT_TRUE(r.ok) << r.raw;
            expect_installed(c.version, release_bytes(1));
        }
    }
}

// The error here comes from the update client, not from the engine's own kNoBuildForPlatform text,
// and it names the platform that was not found.
TEST_F(Engine, NoArtifactForThePlatformIsTheUpdateClientsError) {
    publish("0.2.0", release_bytes(1), "linux-x86_64");
    EngineRun r = install_from_build();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error, kNoBuildForPlatform);
    EXPECT_NE(r.error.find("windows-x86_64"), std::string::npos) << r.error;
    EXPECT_TRUE(entries_of(install_).empty());
}

TEST_F(Engine, UpdateIsRefusedWhileTheApplicationIsHeldOpen) {
    const std::string old = release_bytes(1);
    publish("0.1.5", old);
    ASSERT_TRUE(install_from_build(L"--desktop").ok);
    const std::uint64_t setup_id = file_id(setup_);

    publish("0.2.0", release_bytes(2));
    {
        // Held only inside this block; leaving it closes the handle, as quitting the application
        // would.
        HeldOpen app(app_);
        ASSERT_NE(app.handle, INVALID_HANDLE_VALUE);
        EngineRun r = install_from_build(L"--desktop");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, kCloseAppToInstall);
        // Found out before any backup link is made, so the work folder goes
        // as a whole.
        EXPECT_EQ(steps_of(r).back().second, "Проверяем файлы приложения");
        // The refused update leaves exactly the two installed files, with no work folder.
        EXPECT_EQ(entries_of(install_), (std::set<std::string>{"VelmoraSetup.exe", "kx-desktop.exe"}));
    }
    EXPECT_EQ(read_file(app_), old);
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), "0.1.5");
    EXPECT_EQ(file_id(setup_), setup_id);
    EXPECT_EQ(value_count(kUninstallKeyPath), 7u);
    EXPECT_EQ(link_target(start_link_), app_.native());
    EXPECT_EQ(link_target(desktop_link_), app_.native());

    // Once the application is closed a retry installs the release.
    EngineRun retry = install_from_build(L"--desktop");
    ASSERT_TRUE(retry.ok) << retry.raw;
    EXPECT_EQ(read_file(app_), release_bytes(2));
}

// A process started from an installed file, ended when the case ends.
struct RunningProcess {
    PROCESS_INFORMATION pi{};
    // A failed start leaves pi zeroed, so running() gives false and end() does nothing.
    RunningProcess(const fs::path& exe, const std::wstring& args) {
        std::wstring command = L"\"" + exe.native() + L"\"" + (args.empty() ? L"" : L" " + args);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            pi = {};
    }
    // A zero wait returns WAIT_TIMEOUT only while the process still runs.
    bool running() const { return pi.hProcess && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    void end() {
        if (!pi.hProcess)
            return;
        // The process is terminated, then awaited up to 30 s so its handles on the installed files
        // are gone before the retry.
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 30'000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        pi = {};
    }
    ~RunningProcess() { end(); }
};

TEST_F(Engine, UpdateWhileAnInstalledProgramRunsChangesNothingAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        fs::path exe;
        std::wstring args;
    };
    const Case cases[] = {
        // The demo application shows its window and stays.
        {"the application", app_, L""},
        // The installed setup copy (here the engine driver), as an open
        // uninstall wizard.
        {"the uninstall wizard", setup_, L"wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clean_profile();
        const std::string old = release_bytes(1);
        publish("0.1.5", old);
        ASSERT_TRUE(install_from_build(L"--desktop").ok);
        const std::string old_setup = read_file(setup_);

        // Started after the installation and before the new release is published, so it holds an
        // installed file for the whole update.
        RunningProcess running(c.exe, c.args);
        ASSERT_TRUE(running.running()) << "cannot start " << c.exe;
        publish("0.2.0", release_bytes(2));
        EngineRun r = install_from_build(L"--desktop");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, kCloseAppToInstall);
        // The refused update must not have ended the running program.
        EXPECT_TRUE(running.running());
        EXPECT_EQ(read_file(app_), old);
        EXPECT_EQ(read_file(setup_), old_setup);
        EXPECT_EQ(entries_of(install_), (std::set<std::string>{"VelmoraSetup.exe", "kx-desktop.exe"}))
            << "a work folder or backup stayed";
        EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), "0.1.5");
        EXPECT_EQ(value_count(kUninstallKeyPath), 7u);
        EXPECT_EQ(link_target(desktop_link_), app_.native());

        // Closed: the retry installs the release, and uninstalling leaves no
        // install folder behind.
        running.end();
        EngineRun retry = install_from_build(L"--desktop");
        ASSERT_TRUE(retry.ok) << retry.raw;
        expect_installed("0.2.0", release_bytes(2));
        EngineRun removed = uninstall_installed();
        EXPECT_TRUE(removed.ok) << removed.raw;
        EXPECT_FALSE(fs::exists(install_));
    }
}

TEST_F(Engine, ReadOnlyInstalledFilesAreReplacedAndGetTheirAttributeBackOnRollback) {
    // The same steps run once with the application and once with the setup copy as the read-only
    // file.
    for (const fs::path* file : {&app_, &setup_}) {
        SCOPED_TRACE(file->filename().string());
        clean_profile();
        publish("0.1.5", release_bytes(1));
        ASSERT_TRUE(install_from_build().ok);
        ASSERT_TRUE(SetFileAttributesW(file->c_str(), FILE_ATTRIBUTE_READONLY));

        // The update replaces the file; the new one is writable, and no
        // backup of the old one stays.
        publish("0.2.0", release_bytes(2));
        EngineRun update = install_from_build();
        ASSERT_TRUE(update.ok) << update.raw;
        expect_installed("0.2.0", release_bytes(2));
        EXPECT_EQ(read_file(setup_), read_file(driver_));
        // The new file must not inherit the old file's read-only attribute.
        EXPECT_FALSE(GetFileAttributesW(file->c_str()) & FILE_ATTRIBUTE_READONLY);

        // A failed registration puts the old file back as it was.
        ASSERT_TRUE(SetFileAttributesW(file->c_str(), FILE_ATTRIBUTE_READONLY));
        const std::uint64_t id = file_id(*file);
        publish("0.3.0", release_bytes(3));
        // Failing at DisplayIcon makes registration fail after the files were swapped, so the
        // rollback must put the old read-only file back.
        EngineRun failed = install_from_build(L"--fail-value DisplayIcon");
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.error, os_error_text(ERROR_ACCESS_DENIED));
        // The same id proves the old file itself came back, not a copy of it.
        EXPECT_EQ(file_id(*file), id);
        EXPECT_TRUE(GetFileAttributesW(file->c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(read_file(app_), release_bytes(2));
        EXPECT_EQ(entries_of(install_), (std::set<std::string>{"VelmoraSetup.exe", "kx-desktop.exe"}));
    }
}

TEST_F(Engine, ApplicationStartedJustBeforeTheSwapStopsTheUpdateThere) {
    // Started after the check that it can be replaced: the swap itself fails,
    // and the installed file stays as it was, read-only attribute included.
    const std::string old = release_bytes(1);
    publish("0.1.5", old);
    ASSERT_TRUE(install_from_build().ok);
    ASSERT_TRUE(SetFileAttributesW(app_.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::uint64_t app_id = file_id(app_);

    publish("0.2.0", release_bytes(2));
    // The driver opens the installed application just before the swap, after the check that it can
    // be replaced, so only the swap itself can find out.
    EngineRun r = install_from_build(L"--hold-app-before-swap");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kCloseAppToInstall);
    EXPECT_EQ(steps_of(r).back().second, "Устанавливаем Velmora в папку пользователя");
    EXPECT_EQ(file_id(app_), app_id);
    EXPECT_EQ(read_file(app_), old);
    EXPECT_TRUE(GetFileAttributesW(app_.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), "0.1.5");
    // The backup link of the held file is all that may stay of the work folder.
    for (const std::string& name : entries_of(install_)) {
        // Names starting with .tmp are work folders. Any that stayed may hold only the backup of
        // the held file.
        if (name.rfind(".tmp", 0) == 0)
            EXPECT_EQ(entries_of(install_ / utf8_to_utf16(name)), (std::set<std::string>{"previous.exe"}));
    }
}

TEST_F(Engine, RegistrationFailingAtAValueWriteDuringAnUpdateRestoresTheFiles) {
    const std::string old = release_bytes(1);
    publish("0.1.5", old);
    ASSERT_TRUE(install_from_build().ok);
    const std::uint64_t app_id = file_id(app_);
    const std::uint64_t setup_id = file_id(setup_);
    // Marks that show which values the failed registration rewrote.
    set_reg_text(kUninstallKeyPath, kDisplayName, "stale");
    set_reg_u32(kUninstallKeyPath, kNoRepair, 0);

    publish("0.2.0", release_bytes(2));
    EngineRun r = install_from_build(L"--fail-value DisplayIcon");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, os_error_text(ERROR_ACCESS_DENIED));
    // The error text carries the system error number in this form.
    EXPECT_NE(r.error.find(" (os error 5)"), std::string::npos);

    EXPECT_EQ(file_id(app_), app_id) << "previous kx-desktop.exe not restored";
    EXPECT_EQ(read_file(app_), old);
    EXPECT_EQ(file_id(setup_), setup_id) << "previous VelmoraSetup.exe not restored";
    EXPECT_EQ(entries_of(install_), (std::set<std::string>{"VelmoraSetup.exe", "kx-desktop.exe"}));
    // Written before the failing value: new content; after it: untouched.
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayName), "Velmora");
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), "0.2.0");
    EXPECT_EQ(reg_dword(kUninstallKeyPath, kNoRepair), 0u);
    EXPECT_EQ(link_target(start_link_), app_.native());
}

TEST_F(Engine, RegistrationFailingDuringAnUpdateWithoutASetupCopyDeletesTheNewCopy) {
    const std::string old = release_bytes(1);
    publish("0.1.5", old);
    ASSERT_TRUE(install_from_build().ok);
    // Only the setup copy is deleted, so the update finds no earlier copy to keep as a backup.
    ASSERT_TRUE(DeleteFileW(setup_.c_str()));  // the application stays installed
    const std::uint64_t app_id = file_id(app_);

    publish("0.2.0", release_bytes(2));
    EngineRun r = install_from_build(L"--fail-shortcuts");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("(0x80070005)"), std::string::npos) << r.error;
    EXPECT_EQ(file_id(app_), app_id);
    EXPECT_EQ(read_file(app_), old);
    // With no earlier setup copy to restore, the rollback deletes the new one, leaving only the
    // application.
    EXPECT_EQ(entries_of(install_), (std::set<std::string>{"kx-desktop.exe"}));
    // An update's rollback leaves the entry as far as registration got.
    EXPECT_EQ(reg_string(kUninstallKeyPath, kDisplayVersion), "0.2.0");
}

TEST_F(Engine, AReadOnlySetupFileStillLeavesAnUpdatableCopy) {
    // A setup file copied from read-only media keeps its read-only attribute;
    // the installed copy must not, or no later run could replace it.
    fs::path read_only = scratch_ / L"media" / L"VelmoraSetup.exe";
    fs::create_directories(read_only.parent_path());
    ASSERT_TRUE(CopyFileW(driver_.c_str(), read_only.c_str(), FALSE));
    ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    publish("0.1.5", release_bytes(1));
    EngineRun first = run(read_only, L"install");
    // The attribute is dropped again at once, so the scratch folder can be deleted later.
    SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(first.ok) << first.raw;
    expect_installed("0.1.5", release_bytes(1));

    publish("0.2.0", release_bytes(2));
    EngineRun update = install_from_build();
    ASSERT_TRUE(update.ok) << update.raw;
    expect_installed("0.2.0", release_bytes(2));
    EXPECT_EQ(read_file(setup_), read_file(driver_));
}

TEST_F(Engine, AnArtifactAboveThe300MiBLimitIsRefusedBeforeItsDownload) {
    // One byte above 300 MiB (300 × 1048576 = 314572800) is announced while the real file is
    // small, so only the manifest's size can trigger the refusal.
    publish("0.2.0", release_bytes(1), "windows-x86_64", 314572801);
    EngineRun r = install_from_build();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "артефакт: 314572801 байт больше предела 314572800");
    // No step after the signature check appears, so the size limit is checked before the download
    // starts.
    EXPECT_EQ(steps_of(r).back().second, "Проверяем подпись списка обновлений");
    EXPECT_TRUE(entries_of(install_).empty());
}

TEST_F(Engine, RegistrationFailingAtShortcutCreationDuringAFirstInstallationRemovesEverything) {
    // A desktop link of the application from elsewhere: with no desktop link
    // asked for, the rollback must not look at the desktop.
    ASSERT_TRUE(make_link(desktop_link_, app_));
    publish("0.1.5", release_bytes(1));

    EngineRun r = install_from_build(L"--fail-shortcuts");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("(0x80070005)"), std::string::npos) << r.error;
    EXPECT_EQ(steps_of(r).back().second, "Создаём ярлыки");
    expect_nothing_installed();
    EXPECT_TRUE(fs::exists(install_)) << "the install folder stays";
    EXPECT_TRUE(entries_of(install_).empty());
    // The planted desktop link must survive with its target unchanged.
    EXPECT_EQ(link_target(desktop_link_), app_.native());
}

TEST_F(Engine, RegistrationFailingDuringAFirstInstallationRemovesTheLinksItMade) {
    // The uninstall entry is written, then its last value fails.
    publish("0.1.5", release_bytes(1));
    // With NoRepair failing, the links and the earlier values already exist, and the rollback of a
    // first installation must remove them all, the desktop link included.
    EngineRun r = install_from_build(L"--desktop --fail-value NoRepair");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, os_error_text(ERROR_ACCESS_DENIED));
    expect_nothing_installed();
    EXPECT_FALSE(fs::exists(desktop_link_));
}

TEST_F(Engine, RollbackThatCannotDeleteTheNewApplicationReportsThatAndStops) {
    publish("0.1.5", release_bytes(1));
    // --hold-app opens the new application at the failing shortcut step, so the rollback's delete
    // meets a sharing violation and stops there.
    EngineRun r = install_from_build(L"--fail-shortcuts --hold-app");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, os_error_text(ERROR_SHARING_VIOLATION));
    // The rollback ended there: the application, the setup copy put in place
    // and the entry stay.
    EXPECT_TRUE(fs::exists(app_));
    EXPECT_TRUE(fs::exists(setup_));
    EXPECT_TRUE(key_exists(kUninstallKeyPath));
}

TEST_F(Engine, ALeftoverWorkFolderStaysUntouched) {
    // A work-folder name the run did not make; the engine must neither use it nor remove it.
    fs::create_directories(install_ / L".tmpAbC123");
    write_file(install_ / L".tmpAbC123" / L"seen.json", "{}");
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    EXPECT_EQ(entries_of(install_), (std::set<std::string>{".tmpAbC123", "VelmoraSetup.exe", "kx-desktop.exe"}));
    EXPECT_EQ(read_file(install_ / L".tmpAbC123" / L"seen.json"), "{}");
}

TEST_F(Engine, FailedDownloadLeavesNoWorkFolder) {
    publish("0.1.5", release_bytes(1));
    // A digest that does not match what the server sends.
    write_file(root_ / "releases" / ("kx-desktop-" + std::to_string(counter_) + ".exe"), release_bytes(3).substr(0, release_bytes(1).size()));
    EngineRun r = install_from_build();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(entries_of(install_).empty()) << "work folder or partial download left behind";
    EXPECT_FALSE(key_exists(kUninstallKeyPath));
}

// ---------------------------------------------------------------- uninstall

TEST_F(Engine, UninstallLeavesOnlyTheParkedSetupCopy) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build(L"--desktop").ok);
    const std::string setup_bytes = read_file(setup_);

    EngineRun r = uninstall_installed();
    ASSERT_TRUE(r.ok) << r.raw;
    using Step = std::pair<float, std::string>;
    // Uninstallation shows three fixed steps, each held for the pause before the next.
    EXPECT_EQ(steps_of(r), (std::vector<Step>{{0.30f, "Удаляем файлы приложения"},
                                              {0.60f, "Убираем ярлыки и автозапуск"},
                                              {0.90f, "Обновляем список приложений"}}));
    EXPECT_GE(ms_of(r, "Убираем ярлыки и автозапуск") - ms_of(r, "Удаляем файлы приложения"), kPauseSeen);
    EXPECT_GE(ms_of(r, "Обновляем список приложений") - ms_of(r, "Убираем ярлыки и автозапуск"), kPauseSeen);

    // The install folder is removed once it is empty.
    EXPECT_FALSE(fs::exists(install_)) << "the empty install folder stays";
    EXPECT_FALSE(key_exists(kUninstallKeyPath));
    EXPECT_FALSE(fs::exists(start_link_));
    EXPECT_FALSE(fs::exists(desktop_link_));
    // At most one parked copy may remain: a file in the temporary folder named as a version 4 UUID
    // and holding the installed setup's bytes.
    std::vector<std::string> parked = parked_copies();
    ASSERT_LE(parked.size(), 1u);
    for (const std::string& name : parked) {
        EXPECT_TRUE(std::regex_match(
            name, std::regex("Velmora-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.tmp")))
            << name;
        EXPECT_EQ(read_file(temp_ / utf8_to_utf16(name)), setup_bytes);
    }
}

// 200 draws must each match the version 4 layout, with 4 as the version digit and 8, 9, a or b as
// the variant, and all must differ.
TEST(ParkingName, IsARandomVersion4UuidInLowerCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto uuid = random_uuid_v4();
        ASSERT_TRUE(uuid.has_value());
        EXPECT_TRUE(std::regex_match(uuid.value(),
                                     std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << uuid.value();
        seen.insert(uuid.value());
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(Engine, UninstallThatCannotDeleteTheEntryMovesTheSetupBack) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build(L"--desktop").ok);
    const std::uint64_t setup_id = file_id(setup_);
    // The system refuses to delete a key that has subkeys.
    set_reg_text(std::string(kUninstallKeyPath) + "\\Extra", "x", "y");

    EngineRun r = uninstall_installed();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(" (os error "), std::string::npos) << r.error;
    // The same id shows that the setup file was moved back, not copied.
    EXPECT_EQ(file_id(setup_), setup_id) << "the setup copy is not back in the install folder";
    EXPECT_EQ(reg_string(kUninstallKeyPath, kInstallLocation), utf16_to_utf8_lossy(install_.native()));
    EXPECT_FALSE(fs::exists(app_));
    EXPECT_FALSE(fs::exists(start_link_));
    EXPECT_FALSE(fs::exists(desktop_link_));
    EXPECT_TRUE(parked_copies().empty());
    // The planted subkey is removed here; clean_profile would also drop it with the whole tree.
    RegDeleteKeyW(HKEY_CURRENT_USER, utf8_to_utf16(std::string(kUninstallKeyPath) + "\\Extra").c_str());
}

TEST_F(Engine, UninstallStopsAtADamagedStartMenuLink) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    // Content that is not a shell link makes removing the links fail with an HRESULT, which the
    // message shows as (0x…).
    write_file(start_link_, "not a shell link");
    // An autostart value that the uninstall would delete, so the test can see that nothing after
    // the links ran.
    set_reg_text(kRunKeyPath, kAutostartValueName, in_quotes(utf16_to_utf8_lossy(app_.native())));

    EngineRun r = uninstall_installed();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("(0x"), std::string::npos) << r.error;
    EXPECT_EQ(steps_of(r).back().second, "Убираем ярлыки и автозапуск");
    // The application is gone; everything after the links is as it was.
    EXPECT_FALSE(fs::exists(app_));
    EXPECT_TRUE(fs::exists(setup_));
    EXPECT_TRUE(key_exists(kUninstallKeyPath));
    EXPECT_TRUE(reg_string(kRunKeyPath, kAutostartValueName).has_value());
}

TEST_F(Engine, UninstallWithTheTemporaryFolderOnAnotherVolumeStopsAtTheMove) {
    // /dev/shm is a file system of its own, so a plain rename into it fails.
    fs::path other_volume = unix_path("/dev/shm/velmora-engine-" + std::to_string(GetCurrentProcessId()));
    std::error_code ec;
    fs::create_directories(other_volume, ec);
    if (ec)
        GTEST_SKIP() << "no second file system at /dev/shm";
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build(L"--desktop").ok);
    set_reg_text(kRunKeyPath, kAutostartValueName, in_quotes(utf16_to_utf8_lossy(app_.native())));

    // The temporary folder follows TMP and TEMP, which point at the other volume only for the
    // uninstall and are restored right after.
    SetEnvironmentVariableW(L"TMP", other_volume.c_str());
    SetEnvironmentVariableW(L"TEMP", other_volume.c_str());
    EngineRun r = uninstall_installed();
    SetEnvironmentVariableW(L"TMP", temp_.c_str());
    SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    fs::remove_all(other_volume, ec);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, os_error_text(ERROR_NOT_SAME_DEVICE));
    EXPECT_FALSE(fs::exists(app_));
    EXPECT_TRUE(fs::exists(setup_));
    EXPECT_TRUE(key_exists(kUninstallKeyPath));
    EXPECT_FALSE(fs::exists(start_link_));
    EXPECT_FALSE(fs::exists(desktop_link_));
    // Links and autostart were removed before the move failed; the application is gone, and the
    // entry and the setup copy stay.
    EXPECT_EQ(reg_string(kRunKeyPath, kAutostartValueName), std::nullopt);
}

TEST_F(Engine, UninstallKeepsAnInstallFolderThatHoldsMore) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    write_file(install_ / L"settings.json", "{}");
    EngineRun r = uninstall_installed();
    ASSERT_TRUE(r.ok) << r.raw;
    // Only the extra file stays, so the uninstall removed its own files and kept the folder only
    // because it was not empty.
    EXPECT_EQ(entries_of(install_), (std::set<std::string>{"settings.json"}));
    EXPECT_FALSE(key_exists(kUninstallKeyPath));
}

TEST_F(Engine, UninstallFromACopyOutsideTheInstallFolderIsRefused) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    // The driver in the build tree is not the installed setup, so the uninstall is refused before
    // any status is shown.
    EngineRun r = run(driver_, L"uninstall");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRunUninstallFromSettings);
    EXPECT_TRUE(r.statuses.empty());
    expect_installed("0.1.5", release_bytes(1));
    EXPECT_TRUE(fs::exists(start_link_));
}

TEST_F(Engine, UninstallWithoutAnEntryGivesTheSystemError) {
    // A setup copy with no uninstall entry: reading the entry fails with the system's
    // file-not-found error.
    fs::create_directories(install_);
    ASSERT_TRUE(CopyFileW(driver_.c_str(), setup_.c_str(), FALSE));
    EngineRun r = uninstall_installed();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, os_error_text(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(fs::exists(setup_));
}

// The install path is stored as InstallLocation in several forms. Forward slashes, a trailing or
// doubled separator and a lower-case drive letter count as the same path; a change of case in the
// folder's last letter does not.
TEST_F(Engine, InstallLocationIsComparedAsAPath) {
    const std::wstring dir = install_.native();
    std::wstring slashes = dir;
    for (wchar_t& c : slashes)
        if (c == L'\\')
            c = L'/';
    std::wstring other_drive_case = dir;
    other_drive_case[0] = static_cast<wchar_t>(towlower(other_drive_case[0]));
    std::wstring other_letter_case = dir;
    other_letter_case.back() = static_cast<wchar_t>(towupper(other_letter_case.back()));  // "VelmorA"
    std::wstring doubled = dir;
    // A second backslash goes before the last one, so C:\a\b becomes C:\a\\b.
    doubled.insert(dir.rfind(L'\\'), L"\\");

    struct Case {
        std::wstring location;
        bool accepted;
    };
    const Case cases[] = {
        {slashes, true}, {dir + L"\\", true}, {doubled, true}, {other_drive_case, true}, {other_letter_case, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16_to_utf8_lossy(c.location));
        clean_profile();
        publish("0.1.5", release_bytes(1));
        ASSERT_TRUE(install_from_build().ok);
        set_reg_text(kUninstallKeyPath, kInstallLocation, utf16_to_utf8_lossy(c.location));
        EngineRun r = uninstall_installed();
        if (c.accepted) {
            EXPECT_TRUE(r.ok) << r.raw;
            EXPECT_FALSE(key_exists(kUninstallKeyPath));
        } else {
            EXPECT_EQ(r.error, kRunUninstallFromSettings);
            EXPECT_TRUE(fs::exists(app_));
        }
    }
}

TEST_F(Engine, AutostartValueIsDeletedOnlyWhenItIsTheQuotedApplicationPath) {
    std::string app = utf16_to_utf8_lossy(app_.native());
    std::string upper = app;
    // Only ASCII letters are upper-cased; other bytes stay as they are.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    struct Case {
        std::string value;
        bool deleted;
    };
    // Only the whole value as the quoted application path is deleted, with case ignored; a bare
    // path, or extra arguments after the quotes, keep the value.
    const Case cases[] = {
        {in_quotes(app), true},
        {in_quotes(upper), true},
        {app, false},
        {in_quotes(app) + " --minimized", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        clean_profile();
        publish("0.1.5", release_bytes(1));
        ASSERT_TRUE(install_from_build().ok);
        set_reg_text(kRunKeyPath, kAutostartValueName, c.value);
        EngineRun r = uninstall_installed();
        ASSERT_TRUE(r.ok) << r.raw;
        if (c.deleted) {
            EXPECT_EQ(reg_string(kRunKeyPath, kAutostartValueName), std::nullopt);
        } else {
            EXPECT_EQ(reg_string(kRunKeyPath, kAutostartValueName), c.value);
        }
    }

    // A value that is not text stays, and so does the uninstallation's success.
    clean_profile();
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    // A DWORD under the autostart name is not a string, so it is left alone and the uninstall
    // still succeeds.
    set_reg_u32(kRunKeyPath, kAutostartValueName, 1);
    EngineRun r = uninstall_installed();
    ASSERT_TRUE(r.ok) << r.raw;
    EXPECT_EQ(reg_dword(kRunKeyPath, kAutostartValueName), 1u);
}

TEST_F(Engine, UninstallWhileTheApplicationIsHeldOpenChangesNothing) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build(L"--desktop").ok);
    {
        HeldOpen app(app_);
        EngineRun r = uninstall_installed();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, kCloseAppToUninstall);
    }
    expect_installed("0.1.5", release_bytes(1));
    EXPECT_TRUE(fs::exists(start_link_));
    // A refused uninstall must also leave both links in place.
    EXPECT_TRUE(fs::exists(desktop_link_));
}

TEST_F(Engine, UninstallAfterTheApplicationWasDeletedByHand) {
    publish("0.1.5", release_bytes(1));
    ASSERT_TRUE(install_from_build().ok);
    ASSERT_TRUE(DeleteFileW(app_.c_str()));
    EngineRun r = uninstall_installed();
    EXPECT_TRUE(r.ok) << r.raw;
    EXPECT_FALSE(key_exists(kUninstallKeyPath));
    // A missing application does not stop the uninstall; the entry and the install folder still
    // go.
    EXPECT_FALSE(fs::exists(install_));
}

TEST_F(Engine, LaunchWithoutTheApplicationIsASystemError) {
    // In a clean profile there is no application to start, so launch reports a system error.
    EngineRun r = run(driver_, L"launch");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(" (os error "), std::string::npos) << r.error;
}

}  // namespace
}  // namespace velmora::installer

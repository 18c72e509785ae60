#include "installer/install.h"

#include <windows.h>
#include <ntsecapi.h>  // RtlGenRandom

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/win/utf16.h"
#include "installer/build_config.h"
#include "installer/download_progress.h"
#include "installer/files_win.h"
#include "installer/known_folders_win.h"
#include "installer/paths.h"
#include "installer/registry_win.h"
#include "installer/shortcuts.h"
#include "installer/text.h"
#include "release/digest.h"
#include "release/semver.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/transport.h"

namespace velmora::installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkDownload = "download";
constexpr std::string_view kWorkCopy = "VelmoraSetup.exe";
constexpr std::string_view kPreviousSetup = "previous-setup.exe";
constexpr std::string_view kPreviousApp = "previous.exe";

constexpr std::chrono::seconds kDownloadDeadline{1800};
constexpr std::chrono::seconds kRetryBackoff{2};
constexpr std::uint64_t kMaxArtifactSize = 314'572'800;  // 300 MiB

fs::path utf8_path(std::string_view text) { return fs::path(utf8_to_utf16(text)); }

InstallError last_os_error() { return InstallError::os(static_cast<int>(GetLastError())); }

Result<void, InstallError> fill_random(void* buffer, ULONG size) {
    // The system's cryptographic generator (the one behind rand_s).
    if (!RtlGenRandom(buffer, size))
        return fail(last_os_error());
    return {};
}

// ".tmp" and six characters from A-Z, a-z, 0-9.
Result<std::string, InstallError> random_work_name() {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".tmp";
    while (name.size() < 10) {
        std::array<std::uint8_t, 16> bytes{};
        VELMORA_TRY(fill_random(bytes.data(), static_cast<ULONG>(bytes.size())));
        for (std::uint8_t b : bytes) {
            // 248 = 4 × 62: dropping the rest keeps every character equally likely.
            if (b < 248 && name.size() < 10)
                name += kAlphabet[b % 62];
        }
    }
    return name;
}

// A new folder directly inside the install folder; a name that exists is
// never reused.
Result<fs::path, InstallError> create_work_dir(const fs::path& install_dir) {
    constexpr int kAttempts = 64;
    DWORD error = ERROR_ALREADY_EXISTS;
    fs::path dir;
    for (int i = 0; i < kAttempts; ++i) {
        auto name = random_work_name();
        if (!name.has_value())
            return fail(std::move(name).error());
        dir = install_dir / utf8_path(name.value());
        if (CreateDirectoryW(dir.c_str(), nullptr))
            return dir;
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            break;
    }
    return fail(InstallError::os_at(static_cast<int>(error), dir));
}

// Deletes the work folder when the run ends, whatever the outcome.
struct WorkDirGuard {
    fs::path dir;
    ~WorkDirGuard() { remove_tree_best_effort(dir); }
};

Result<void, InstallError> rename_replace(const fs::path& from, const fs::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail(last_os_error());
    return {};
}

Result<void, InstallError> delete_file(const fs::path& path) {
    if (!DeleteFileW(path.c_str()))
        return fail(last_os_error());
    return {};
}

Result<release::FileDigest, InstallError> digest(const fs::path& path) {
    auto d = release::sha256_file(path);
    if (!d.has_value())
        return fail(InstallError::os(d.error().value()));
    return std::move(d).value();
}

struct Paths {
    fs::path install_dir;
    fs::path app;
    fs::path setup;
    fs::path running;
    fs::path work_dir;
    fs::path work_copy;
    fs::path previous_app;
    fs::path previous_setup;
};

// The attributes of installed files whose read-only attribute the run took
// away to replace them, for giving them back when the old file stays.
struct ClearedAttributes {
    std::optional<std::uint32_t> app;
    std::optional<std::uint32_t> setup;
};

// Gives the old file at `file` back the attributes the run took away. Its
// backup link goes first: with the read-only attribute back, the work
// folder's clean-up could not delete a link that still shares the file.
void give_back_attributes(const fs::path& file, const fs::path& backup, const std::optional<std::uint32_t>& attributes) {
    if (!attributes)
        return;
    DeleteFileW(backup.c_str());  // normally gone already, renamed back or never made
    restore_attributes(file, *attributes);
}

Result<void, InstallError> write_uninstall_entry(const Paths& p, const release::Version& version,
                                                 const InstallFaults& faults) {
    auto key = create_reg_key(HKEY_CURRENT_USER, kUninstallKeyPath, kUninstallKeyCreateRights);
    if (!key.has_value())
        return fail(std::move(key).error());
    HKEY k = key.value().get();

    auto inject = [&](std::string_view name) -> Result<void, InstallError> {
        if (faults.value_write) {
            if (auto e = faults.value_write(name))
                return fail(std::move(*e));
        }
        return {};
    };
    auto text = [&](std::string_view name, std::string value) -> Result<void, InstallError> {
        VELMORA_TRY(inject(name));
        return set_reg_value(k, name, RegistryValue::from_string(std::move(value)));
    };

    VELMORA_TRY(text(kDisplayName, "Velmora"));
    VELMORA_TRY(text(kDisplayVersion, release::to_string(version)));
    VELMORA_TRY(text(kDisplayIcon, path_display_text(p.app)));
    VELMORA_TRY(text(kInstallLocation, path_display_text(p.install_dir)));
    VELMORA_TRY(inject(kUninstallString));
    std::string uninstall_string = "\"";
    uninstall_string += path_display_text(p.setup);
    uninstall_string += "\" --uninstall";
    VELMORA_TRY(set_uninstall_string(k, uninstall_string));
    VELMORA_TRY(inject(kNoModify));
    VELMORA_TRY(set_reg_dword(k, kNoModify));
    VELMORA_TRY(inject(kNoRepair));
    VELMORA_TRY(set_reg_dword(k, kNoRepair));
    return {};
}

Result<void, InstallError> register_app(const Paths& p, ClearedAttributes& cleared, SharedSetupStatus& status,
                                        const release::Version& version, bool desktop_shortcut,
                                        const InstallFaults& faults) {
    if (!same_path(p.running, p.setup)) {
        // Windows refuses to replace a read-only file.
        cleared.setup = clear_read_only(p.setup);
        VELMORA_TRY(rename_replace(p.work_copy, p.setup));
    }

    SetupStatus::step(status, 0.90f, "Добавляем Velmora в список приложений");
    VELMORA_TRY(write_uninstall_entry(p, version, faults));

    SetupStatus::step(status, 0.95f, "Создаём ярлыки");
    if (faults.shortcut_create) {
        if (auto e = faults.shortcut_create())
            return fail(std::move(*e));
    }
    return update_shortcuts(p.app, desktop_shortcut, ShortcutMode::Create);
}

// Undoes a failed registration as far as it can; the result is the error to
// report: the registration's own, or the rollback's where that failed.
InstallError roll_back(const Paths& p, const ClearedAttributes& cleared, bool desktop_shortcut, InstallError error) {
    if (!file_info_readable(p.previous_app)) {
        // First installation: take away what this run put there.
        if (auto r = delete_file(p.app); !r.has_value())
            return std::move(r).error();
        (void)delete_uninstall_key(HKEY_CURRENT_USER);
        (void)update_shortcuts(p.app, desktop_shortcut, ShortcutMode::Remove);
    } else {
        // An update: the entry and the links stay as far as registration got.
        if (auto r = rename_replace(p.previous_app, p.app); !r.has_value())
            return std::move(r).error();
        give_back_attributes(p.app, p.previous_app, cleared.app);
    }
    if (file_info_readable(p.previous_setup)) {
        if (auto r = rename_replace(p.previous_setup, p.setup); !r.has_value())
            return std::move(r).error();
        give_back_attributes(p.setup, p.previous_setup, cleared.setup);
    } else if (!same_path(p.running, p.setup)) {
        DeleteFileW(p.setup.c_str());  // finds nothing, or the copy register_app put there
    }
    return error;
}

Result<void, InstallError> run_in_work_dir(Paths& p, bool desktop_shortcut, SharedSetupStatus& status,
                                           const SetupStatusRef& status_ref, const InstallFaults& faults) {
    SetupStatus::step(status, 0.06f, "Проверяем подпись списка обновлений");

    auto built = build_config();
    if (!built.has_value())
        return fail(InstallError::message(std::move(built).error()));
    if (!built.value().has_value())
        return fail(InstallError::message(std::string(kNoUpdateAddress)));
    BuildConfig config = std::move(*built.value());

    updater::Agent agent = updater::build_agent(std::move(config.server_spki_sha256));
    updater::Fetcher fetcher = agent.fetcher();

    updater::UpdaterConfig uc;
    uc.update_url = std::move(config.update_url);
    uc.platform = std::string(kPlatform);
    uc.publisher_keys = std::move(config.publisher_keys);
    uc.target_path = p.work_dir / utf8_path(kAppFileName);
    uc.state_dir = p.work_dir / utf8_path(kWorkDownload);
    uc.download_deadline = kDownloadDeadline;
    uc.retry_backoff = kRetryBackoff;
    uc.current_version = release::Version{};  // 0.0.0: every release counts as newer
    uc.max_artifact_size = kMaxArtifactSize;
    uc.channel = config.channel;

    auto checked = updater::check_for_update(uc, fetcher);
    if (!checked.has_value())
        return fail(InstallError(std::move(checked).error()));
    if (!checked.value().has_value())
        return fail(InstallError::message(std::string(kNoBuildForPlatform)));
    const updater::UpdateCandidate& candidate = *checked.value();

    auto floor = release::parse_version(kSetupVersion);
    if (!floor.has_value() || candidate.manifest.version < floor.value())
        return fail(InstallError::message(std::string(kServerOlderThanSetup)));

    SetupStatus::step(status, 0.12f, "Подключаемся к серверу обновлений");

    auto staged = updater::download_and_stage(uc, fetcher, candidate, download_progress_fn(status_ref));
    if (!staged.has_value())
        return fail(InstallError(std::move(staged).error()));

    SetupStatus::step(status, 0.80f, "Проверяем файлы приложения");

    auto running = running_executable();
    if (!running.has_value())
        return fail(std::move(running).error());
    p.running = std::move(running).value();

    // What the swap and the setup copy will replace must be replaceable now,
    // before anything is linked or copied: a backup link of a file that a
    // running program maps, or that another program holds open, could not be
    // deleted with the work folder, and the old file would stay for good.
    if (!replaceable_now(p.app) || (!same_path(p.setup, p.running) && !replaceable_now(p.setup)))
        return fail(InstallError::message(std::string(kCloseAppToInstall)));

    if (!CopyFileW(p.running.c_str(), p.work_copy.c_str(), TRUE))
        return fail(last_os_error());
    // The copy takes the source's attributes. A read-only copy, once in place,
    // could not be replaced by a later run, nor its backup link deleted.
    const DWORD attributes = GetFileAttributesW(p.work_copy.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fail(last_os_error());
    if ((attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(p.work_copy.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return fail(last_os_error());
    auto running_digest = digest(p.running);
    if (!running_digest.has_value())
        return fail(std::move(running_digest).error());
    auto copy_digest = digest(p.work_copy);
    if (!copy_digest.has_value())
        return fail(std::move(copy_digest).error());
    if (running_digest.value().size != copy_digest.value().size ||
        running_digest.value().sha256 != copy_digest.value().sha256)
        return fail(InstallError::message(std::string(kSelfCopyMismatch)));

    // Backups as hard links: no data copied, nothing in the install folder
    // changed yet.
    if (file_info_readable(p.setup) && !same_path(p.setup, p.running)) {
        if (!CreateHardLinkW(p.previous_setup.c_str(), p.setup.c_str(), nullptr))
            return fail(last_os_error());
    }
    if (file_info_readable(p.app)) {
        if (!CreateHardLinkW(p.previous_app.c_str(), p.app.c_str(), nullptr))
            return fail(last_os_error());
    }

    SetupStatus::step(status, 0.85f, "Устанавливаем Velmora в папку пользователя");

    // Windows refuses to replace a read-only file.
    ClearedAttributes cleared;
    cleared.app = clear_read_only(p.app);
    if (faults.before_swap)
        faults.before_swap();
    // The installed application, if any, is still in place when this fails:
    // the application was started since the check above.
    if (!rename_replace(staged.value().path, p.app).has_value()) {
        give_back_attributes(p.app, p.previous_app, cleared.app);
        return fail(InstallError::message(std::string(kCloseAppToInstall)));
    }

    auto registered = register_app(p, cleared, status, staged.value().version, desktop_shortcut, faults);
    if (!registered.has_value())
        return fail(roll_back(p, cleared, desktop_shortcut, std::move(registered).error()));
    return {};
}

}  // namespace

Result<fs::path, InstallError> install_dir() {
    auto local = local_app_data_dir();
    if (!local)
        return fail(InstallError::message(std::string(kNoLocalAppData)));
    return *local / L"Programs" / L"Velmora";
}

fs::path app_path_in(const fs::path& dir) { return dir / utf8_path(kAppFileName); }
fs::path setup_path_in(const fs::path& dir) { return dir / utf8_path(kSetupFileName); }

Result<fs::path, InstallError> running_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return fail(last_os_error());
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(std::move(buffer));
        }
        if (buffer.size() >= 32768 * 2)
            return fail(InstallError::os(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
}

Result<std::string, InstallError> random_uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    VELMORA_TRY(fill_random(b.data(), static_cast<ULONG>(b.size())));
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0F];
    }
    return out;
}

Result<void, InstallError> install(bool desktop_shortcut, SetupStatusRef status) {
    return install(desktop_shortcut, std::move(status), InstallFaults{});
}

Result<void, InstallError> install(bool desktop_shortcut, SetupStatusRef status, const InstallFaults& faults) {
    Paths p;
    auto dir = install_dir();
    if (!dir.has_value())
        return fail(std::move(dir).error());
    p.install_dir = std::move(dir).value();
    VELMORA_TRY(create_dir_all(p.install_dir));

    auto work = create_work_dir(p.install_dir);
    if (!work.has_value())
        return fail(std::move(work).error());
    WorkDirGuard guard{work.value()};
    p.work_dir = std::move(work).value();

    p.app = app_path_in(p.install_dir);
    p.setup = setup_path_in(p.install_dir);
    p.work_copy = p.work_dir / utf8_path(kWorkCopy);
    p.previous_app = p.work_dir / utf8_path(kPreviousApp);
    p.previous_setup = p.work_dir / utf8_path(kPreviousSetup);

    return run_in_work_dir(p, desktop_shortcut, *status, status, faults);
}

}  // namespace velmora::installer

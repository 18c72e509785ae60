#include "installer/shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <oaidl.h>
#include <oleauto.h>

#include "base/win/unique_handle.h"
#include "installer/com_error_win.h"
#include "installer/known_folders_win.h"

namespace velmora::installer {
namespace {

namespace fs = std::filesystem;

struct LinkContents {
    std::wstring target;
    std::wstring working_directory;
};

// Reads a link back through the shell, on a thread of its own so that the
// test thread's COM state stays untouched.
std::optional<LinkContents> read_link(const fs::path& link_path) {
    std::optional<LinkContents> contents;
    std::thread([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            return;
        {
            ComPtr<IShellLinkW> link;
            ComPtr<IPersistFile> file;
            if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           link.put_void())) &&
                SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())) &&
                SUCCEEDED(file->Load(link_path.c_str(), STGM_READ))) {
                wchar_t target[1024] = {};
                wchar_t dir[1024] = {};
                if (SUCCEEDED(link->GetPath(target, 1024, nullptr, 0)) &&
                    SUCCEEDED(link->GetWorkingDirectory(dir, 1024)))
                    contents = LinkContents{target, dir};
            }
        }
        CoUninitialize();
    }).join();
    return contents;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Each case works in a throwaway folder named for the process, removed
// before and after it.
class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-installer-tests-" + std::to_string(GetCurrentProcessId()));
        std::error_code ec;
        fs::remove_all(root_, ec);
        fs::create_directories(root_);
        app_ = root_ / "Programs" / "Velmora" / "kx-desktop.exe";
        other_ = root_ / "Other" / "other.exe";
        write_file(app_, "MZ");
        write_file(other_, "MZ");
        start_menu_ = root_ / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs";
        desktop_ = root_ / "Desktop";
        fs::create_directories(desktop_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path root_, app_, other_, start_menu_, desktop_;
};

TEST_F(ShortcutsTest, CreateWritesStartMenuThenDesktopLinks) {
    ASSERT_FALSE(fs::exists(start_menu_));  // made with its missing parents
    auto result = update_shortcuts_in({start_menu_, desktop_}, app_, ShortcutMode::Create);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    for (const fs::path& folder : {start_menu_, desktop_}) {
        auto link = read_link(folder / "Velmora.lnk");
        ASSERT_TRUE(link.has_value()) << folder.string();
        EXPECT_EQ(link->target, app_.wstring());
        EXPECT_EQ(link->working_directory, app_.parent_path().wstring());
    }
}

TEST_F(ShortcutsTest, CreateKeepsAnExistingLink) {
    ASSERT_TRUE(update_shortcuts_in({start_menu_}, other_, ShortcutMode::Create).has_value());
    const std::string before = file_bytes(start_menu_ / "Velmora.lnk");
    auto result = update_shortcuts_in({start_menu_, desktop_}, app_, ShortcutMode::Create);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(file_bytes(start_menu_ / "Velmora.lnk"), before);
    EXPECT_EQ(read_link(start_menu_ / "Velmora.lnk")->target, other_.wstring());
    EXPECT_EQ(read_link(desktop_ / "Velmora.lnk")->target, app_.wstring());
    // Even a file that is no link at all is left alone.
    write_file(desktop_ / "Velmora.lnk", "not a link");
    EXPECT_TRUE(update_shortcuts_in({desktop_}, app_, ShortcutMode::Create).has_value());
    EXPECT_EQ(file_bytes(desktop_ / "Velmora.lnk"), "not a link");
}

TEST_F(ShortcutsTest, RemoveDeletesOnlyLinksToTheExecutable) {
    ASSERT_TRUE(update_shortcuts_in({start_menu_}, app_, ShortcutMode::Create).has_value());
    ASSERT_TRUE(update_shortcuts_in({desktop_}, other_, ShortcutMode::Create).has_value());
    auto result = update_shortcuts_in({start_menu_, desktop_}, app_, ShortcutMode::Remove);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_FALSE(fs::exists(start_menu_ / "Velmora.lnk"));
    EXPECT_TRUE(fs::exists(desktop_ / "Velmora.lnk"));  // belongs to another program
    // Neither link there any more: nothing to do, no error.
    fs::remove(desktop_ / "Velmora.lnk");
    EXPECT_TRUE(update_shortcuts_in({start_menu_, desktop_, root_ / "missing"}, app_, ShortcutMode::Remove)
                    .has_value());
}

TEST_F(ShortcutsTest, RemoveFoldsAsciiCase) {
    ASSERT_TRUE(update_shortcuts_in({start_menu_}, app_, ShortcutMode::Create).has_value());
    std::wstring upper = app_.wstring();
    for (wchar_t& c : upper)
        c = (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c;
    ASSERT_TRUE(update_shortcuts_in({start_menu_}, fs::path(upper), ShortcutMode::Remove).has_value());
    EXPECT_FALSE(fs::exists(start_menu_ / "Velmora.lnk"));
}

// A link to a path with a non-ASCII letter stays when the executable's path
// has that letter in the other case, and goes when it is the same path.
void expect_non_ascii_case_kept(const fs::path& folder, const fs::path& linked, const fs::path& other_case) {
    ASSERT_TRUE(update_shortcuts_in({folder}, linked, ShortcutMode::Create).has_value());
    auto link = read_link(folder / "Velmora.lnk");
    ASSERT_TRUE(link.has_value());
    if (link->target != linked.wstring()) {
        // Wine keeps a link's path in the ANSI code page, so letters outside
        // it come back as '?'; Windows keeps the UTF-16 path.
        GTEST_SKIP() << "the shell does not keep this path in its links";
    }
    ASSERT_TRUE(update_shortcuts_in({folder}, other_case, ShortcutMode::Remove).has_value());
    EXPECT_TRUE(fs::exists(folder / "Velmora.lnk"));
    ASSERT_TRUE(update_shortcuts_in({folder}, linked, ShortcutMode::Remove).has_value());
    EXPECT_FALSE(fs::exists(folder / "Velmora.lnk"));
}

TEST_F(ShortcutsTest, RemoveKeepsLinkWhenLatinLetterDiffersInCase) {
    const fs::path linked = root_ / fs::path(u8"Äpp") / "kx-desktop.exe";
    write_file(linked, "MZ");
    expect_non_ascii_case_kept(desktop_, linked, root_ / fs::path(u8"äpp") / "kx-desktop.exe");
}

TEST_F(ShortcutsTest, RemoveKeepsLinkWhenCyrillicLetterDiffersInCase) {
    const fs::path linked = root_ / fs::path(u8"Программы") / "kx-desktop.exe";
    write_file(linked, "MZ");
    expect_non_ascii_case_kept(desktop_, linked, root_ / fs::path(u8"программы") / "kx-desktop.exe");
}

TEST_F(ShortcutsTest, DamagedLinkStopsRemoval) {
    write_file(start_menu_ / "Velmora.lnk", std::string(300, '\x7f'));
    ASSERT_TRUE(update_shortcuts_in({desktop_}, app_, ShortcutMode::Create).has_value());
    auto result = update_shortcuts_in({start_menu_, desktop_}, app_, ShortcutMode::Remove);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), InstallErrorKind::Com);
    EXPECT_TRUE(std::regex_match(result.error().display(), std::regex("(.+ \\()?0x[0-9A-F]{8}\\)?")))
        << result.error().display();
    EXPECT_TRUE(fs::exists(start_menu_ / "Velmora.lnk"));
    EXPECT_TRUE(fs::exists(desktop_ / "Velmora.lnk"));  // not looked at
}

TEST_F(ShortcutsTest, FolderThatCannotBeMadeIsAnOsError) {
    write_file(root_ / "file", "x");
    auto result = update_shortcuts_in({root_ / "file" / "Programs", desktop_}, app_, ShortcutMode::Create);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), InstallErrorKind::Os);
    EXPECT_TRUE(result.error().display().ends_with(")")) << result.error().display();
    EXPECT_FALSE(fs::exists(desktop_ / "Velmora.lnk"));  // the folders after it are not handled
}

// COM already initialised on the calling thread, for the multithreaded
// apartment (CoInitializeEx answers RPC_E_CHANGED_MODE) or for a
// single-threaded one (S_FALSE): the call works with it and leaves the
// thread's own initialisation in place.
TEST_F(ShortcutsTest, WorksWithComAlreadyInitialised) {
    for (DWORD model : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
        HRESULT init = E_FAIL, after = E_FAIL;
        Result<void, InstallError> created, removed;
        std::thread([&] {
            init = CoInitializeEx(nullptr, model);
            created = update_shortcuts_in({start_menu_}, app_, ShortcutMode::Create);
            removed = update_shortcuts_in({start_menu_}, app_, ShortcutMode::Remove);
            // S_FALSE: COM is still initialised as the thread had it.
            after = CoInitializeEx(nullptr, model);
            if (SUCCEEDED(after))
                CoUninitialize();
            if (SUCCEEDED(init))
                CoUninitialize();
        }).join();
        ASSERT_EQ(init, S_OK) << model;
        ASSERT_TRUE(created.has_value()) << created.error().display();
        ASSERT_TRUE(removed.has_value()) << removed.error().display();
        EXPECT_EQ(after, S_FALSE) << model;
        EXPECT_FALSE(fs::exists(start_menu_ / "Velmora.lnk"));
    }
}

// Without COM on the thread the call initialises it and undoes that at the end.
TEST_F(ShortcutsTest, LeavesNoComBehind) {
    HRESULT after = E_FAIL;
    std::thread([&] {
        ASSERT_TRUE(update_shortcuts_in({start_menu_}, app_, ShortcutMode::Create).has_value());
        ASSERT_TRUE(update_shortcuts_in({start_menu_}, app_, ShortcutMode::Remove).has_value());
        after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // would be RPC_E_CHANGED_MODE
        if (SUCCEEDED(after))
            CoUninitialize();
    }).join();
    EXPECT_EQ(after, S_OK);
    EXPECT_FALSE(fs::exists(start_menu_ / "Velmora.lnk"));
}

// The whole call with the real known folders of the (private) profile.
TEST_F(ShortcutsTest, UsesTheUsersStartMenuAndDesktop) {
    auto roaming = roaming_app_data_dir();
    auto desktop = desktop_dir();
    ASSERT_TRUE(roaming && desktop);
    const fs::path start_link = *roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Velmora.lnk";
    const fs::path desktop_link = *desktop / "Velmora.lnk";
    std::error_code ec;
    fs::remove(start_link, ec);
    fs::remove(desktop_link, ec);

    auto created = update_shortcuts(app_, false, ShortcutMode::Create);
    ASSERT_TRUE(created.has_value()) << created.error().display();
    EXPECT_EQ(read_link(start_link)->target, app_.wstring());
    EXPECT_FALSE(fs::exists(desktop_link));  // not asked for

    ASSERT_TRUE(update_shortcuts(app_, true, ShortcutMode::Create).has_value());
    EXPECT_EQ(read_link(desktop_link)->target, app_.wstring());

    ASSERT_TRUE(update_shortcuts(app_, true, ShortcutMode::Remove).has_value());
    EXPECT_FALSE(fs::exists(start_link));
    EXPECT_FALSE(fs::exists(desktop_link));
}

TEST(ComError, TextNamesTheCode) {
    InstallError known = com_error(E_ACCESSDENIED);
    EXPECT_EQ(known.kind(), InstallErrorKind::Com);
    EXPECT_TRUE(std::regex_match(known.display(), std::regex(".*[^ ] \\(0x80070005\\)"))) << known.display();
    // A code the system has no text for shows alone.
    EXPECT_EQ(com_error(static_cast<HRESULT>(0xA0B1C2D3)).display(), "0xA0B1C2D3");
}

// The description a failing COM object left on the thread comes first, and
// is taken off the thread.
TEST(ComError, PrefersTheErrorInfoOfTheCall) {
    std::thread([] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        {
            ComPtr<ICreateErrorInfo> create;
            ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
            wchar_t description[] = L"Ярлык не записан \r\n";
            create->SetDescription(description);
            ComPtr<IErrorInfo> info;
            ASSERT_EQ(create.query(info), S_OK);
            ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
        }
        EXPECT_EQ(com_error(E_FAIL).display(), "Ярлык не записан (0x80004005)");
        // Taken: the next failure without error information uses the system's text.
        EXPECT_EQ(com_error(static_cast<HRESULT>(0xA0B1C2D3)).display(), "0xA0B1C2D3");
        CoUninitialize();
    }).join();
}

}  // namespace
}  // namespace velmora::installer

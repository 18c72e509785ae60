// Display texts, debug forms and sources of UpdateError and NetError.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "base/os_error.h"
#include "updater/errors.h"

namespace velmora::updater {
namespace {

// A parse failure records a non-fatal failure naming the text and returns a default Version, so
// the table below can still be built.
release::Version version(const char* text) {
    auto v = release::parse_version(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.has_value() ? v.value() : release::Version{};
}

TEST(UpdateErrorText, EveryVariantShowsItsFixedText) {
    using U = UpdateError;
    struct Case {
        UpdateError error;
        const char* display;
        const char* debug;
    };
    // Each case fixes both the user-facing text and the debug form. Net wraps the NetError's debug
    // form in "Net(…)", and both sides show the version with its pre-release and build suffixes in
    // full.
    const std::vector<Case> cases = {
        {NetError(NetError::NotHttps{"http://example.com/x"}), "разрешён только https: http://example.com/x",
         "Net(NotHttps(\"http://example.com/x\"))"},
        // Net shows the NetError's text with nothing added.
        {NetError(NetError::Status{404}), "сервер ответил 404", "Net(Status(404))"},
        {NetError(NetError::Transport{"Couldn't connect to server"}), "сеть: Couldn't connect to server",
         "Net(Transport(\"Couldn't connect to server\"))"},
        {release::ReleaseError::unknown_format(2),
         "манифест отклонён: неизвестный формат манифеста 2 (поддерживается 1)", "Manifest(UnknownFormat(2))"},
        {U::WrongChannel{release::Channel::Test, release::Channel::Stable},
         "манифест для канала test, а клиент на канале stable", "WrongChannel { got: Test, want: Stable }"},
        {U::NotNewer{version("1.2.0"), version("1.10.0")},
         "версия 1.2.0 не новее текущей 1.10.0 — откат версии отклонён",
         "NotNewer { offered: 1.2.0, current: 1.10.0 }"},
        {U::NotNewer{version("2.0.0-rc.1+build.5"), version("2.0.0")},
         "версия 2.0.0-rc.1+build.5 не новее текущей 2.0.0 — откат версии отклонён",
         "NotNewer { offered: 2.0.0-rc.1+build.5, current: 2.0.0 }"},
        {U::PreviouslyFailed{version("3.1.4")},
         "сборка 3.1.4 дважды не запустилась на этой машине и неделю не ставится", "PreviouslyFailed(3.1.4)"},
        {U::Replay{"версия 2.0.0"}, "манифест старше уже виденного (версия 2.0.0) — повтор старого манифеста отклонён",
         "Replay(\"версия 2.0.0\")"},
        {U::Expired{"2026-01-01T00:00:00Z"}, "срок действия манифеста истёк 2026-01-01T00:00:00Z",
         "Expired(\"2026-01-01T00:00:00Z\")"},
        {U::TimedOut{900}, "загрузка не уложилась в 900 с", "TimedOut(900)"},
        {U::Busy{}, "обновление уже применяет другой процесс", "Busy"},
        {U::NoArtifact{"windows-x86_64"}, "в манифесте нет артефакта для платформы windows-x86_64",
         "NoArtifact(\"windows-x86_64\")"},
        {U::TooLarge{"манифест", 65537, 65536}, "манифест: 65537 байт больше предела 65536",
         "TooLarge { what: \"манифест\", size: 65537, max: 65536 }"},
        {U::TooLarge{"артефакт", 18446744073709551615u, 2147483648u},
         "артефакт: 18446744073709551615 байт больше предела 2147483648",
         "TooLarge { what: \"артефакт\", size: 18446744073709551615, max: 2147483648 }"},
        {U::SizeMismatch{1000000, 999999}, "размер артефакта не совпал с манифестом: ждали 1000000, получили 999999",
         "SizeMismatch { expected: 1000000, got: 999999 }"},
        {U::HashMismatch{}, "SHA-256 артефакта не совпал с манифестом", "HashMismatch"},
        {U::Interrupted{4}, "загрузка не завершилась за 4 запросов", "Interrupted(4)"},
        {U::RolledBack{"код выхода 3"}, "новая версия не запустилась (код выхода 3); возвращена прежняя",
         "RolledBack(\"код выхода 3\")"},
        {U::Io{"Permission denied (os error 13)"}, "файлы: Permission denied (os error 13)",
         "Io(\"Permission denied (os error 13)\")"},
    };
    // Both texts are compared for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(UpdateErrorText, NetErrorShowsItsOwnTexts) {
    // Even an empty URL keeps the prefix and separator.
    EXPECT_EQ(NetError(NetError::NotHttps{""}).display(), "разрешён только https: ");
    EXPECT_EQ(NetError(NetError::Status{302}).display(), "сервер ответил 302");
    EXPECT_EQ(NetError(NetError::Transport{"SSL: public key does not match pinned public key"}).display(),
              "сеть: SSL: public key does not match pinned public key");
    EXPECT_EQ(NetError(NetError::Status{500}).debug(), "Status(500)");
}

TEST(UpdateErrorSource, OnlyManifestExposesItsReleaseError) {
    // A ReleaseError converts implicitly to the Manifest variant of UpdateError.
    const UpdateError manifest = release::ReleaseError::parse("missing field `notes` at line 1 column 2");
    ASSERT_NE(manifest.source(), nullptr);
    // The comparison is with a freshly built ReleaseError, so source must compare equal by value.
    EXPECT_EQ(*manifest.source(), release::ReleaseError::parse("missing field `notes` at line 1 column 2"));
    EXPECT_EQ(manifest.display(), "манифест отклонён: манифест не разбирается: missing field `notes` at line 1 column 2");

    const std::vector<UpdateError> others = {
        NetError(NetError::Status{404}), UpdateError::Io{"x"}, UpdateError::HashMismatch{}, UpdateError::Busy{},
        UpdateError::TooLarge{"подпись", 1025, 1024},
    };
    // Every variant listed here is a non-Manifest one, and each must report no source.
    for (const auto& e : others) EXPECT_EQ(e.source(), nullptr) << e.debug();
}

TEST(UpdateErrorFromIo, ShowsTheSystemMessageAndCode) {
#ifdef _WIN32
    // The Windows code is 5 and the POSIX code is EACCES. The expected text is built from
    // os_error_message, so it does not depend on the system's wording or language.
    const int code = 5;  // ERROR_ACCESS_DENIED
#else
    const int code = EACCES;
#endif
    const std::error_code ec(code, std::system_category());
    const UpdateError e = UpdateError::from_io(ec);
    ASSERT_EQ(e.kind(), UpdateError::Kind::Io);
    const std::string want = "файлы: " + os_error_message(code) + " (os error " + std::to_string(code) + ")";
    EXPECT_EQ(e.display(), want);
    // This guards against both sides being equal only because the message came back empty.
    EXPECT_FALSE(os_error_message(code).empty());

    // The filesystem_error overload must give the same text as its code alone, so its operation
    // name and path never appear.
    const std::filesystem::filesystem_error fe("remove", std::filesystem::path("x"), ec);
    EXPECT_EQ(UpdateError::from_io(fe).display(), want);
}

TEST(UpdateErrorKind, FollowsTheOrderOfTheVariants) {
    // Kind numbering follows the order in which the variants are declared.
    EXPECT_EQ(UpdateError(UpdateError::Io{"x"}).kind(), UpdateError::Kind::Io);
    EXPECT_EQ(UpdateError(NetError(NetError::Status{1})).kind(), UpdateError::Kind::Net);
    // Pinning TooLarge to 10 and Transport to 2 makes any reordering of the variants fail here.
    EXPECT_EQ(static_cast<int>(UpdateError(UpdateError::TooLarge{}).kind()), 10);
    EXPECT_EQ(static_cast<int>(NetError(NetError::Transport{}).kind()), 2);
}

}  // namespace
}  // namespace velmora::updater

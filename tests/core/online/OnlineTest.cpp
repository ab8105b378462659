/*
 * Tests the network helpers against a local TestHttpServer and a SilentServer that never answers.
 * They cover form encoding with urlEncoded, UrlReachable and the scheme that requestAddress adds,
 * and downloadWhole with its size and stall limits, progress callback and cancel flag. They also
 * cover the SpeedWatch low-speed rule, how nameFromOutside cleans names, and the order in which
 * the server address and search id are taken from the environment, config.ini and built-in values.
 */
#include "HttpDownload.h"
#include "OutsideNames.h"
#include "ServerAddress.h"
#include "TempProgramFolder.h"
#include "TestHttpServer.h"
#include "UrlEncoding.h"
#include "UrlReachable.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(UrlEncodingTest, BytesAreKeptPlussedOrEscaped) {
    // Unreserved bytes pass through, a space becomes '+', and every other byte of the UTF-8 form
    // becomes upper-case %XX. For example '/' gives %2F, '~' gives %7E, and one CJK letter gives
    // three escapes.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("a b"), "a+b"},
        {QStringLiteral("吉"), "%E5%90%89"},
        {QStringLiteral("AZaz09*@._-$!'()"), "AZaz09*@._-$!'()"},
        {QStringLiteral("a&b=c/d?%~"), "a%26b%3Dc%2Fd%3F%25%7E"},
        {QStringLiteral("吉他 谱"), "%E5%90%89%E4%BB%96+%E8%B0%B1"},
        {QString(), ""},
    };
    for (const auto &[text, encoded] : cases)
        EXPECT_EQ(urlEncoded(text), encoded) << text.toStdString();
}

TEST(UrlReachableTest, AnswersTrueForExactly200And302) {
    TestHttpServer server;
    const QString root = QString::fromStdString(server.address());
    // Only the / and /found answers count as reachable, matching statuses 200 and 302 by the
    // test's name; /moved and /missing do not.
    const std::pair<QString, bool> cases[] = {
        {root + QStringLiteral("/"), true},
        {root + QStringLiteral("/found"), true},
        {root + QStringLiteral("/moved"), false},
        {root + QStringLiteral("/missing"), false},
        // Without a scheme the address is asked for over http.
        {QStringLiteral("127.0.0.1:%1/").arg(server.port()), true},
    };
    for (const auto &[url, reachable] : cases)
        EXPECT_EQ(UrlReachable(url), reachable) << url.toStdString();
}

TEST(UrlReachableTest, FailuresAndStallsAnswerFalse) {
    TestHttpServer server;
    TransferLimits shortStall;
    // A one-second stall limit keeps the /slow and silent cases short.
    shortStall.stall = std::chrono::seconds(1);
    EXPECT_FALSE(
        UrlReachable(QString::fromStdString(server.address()) + QStringLiteral("/slow"), shortStall));
    // Nothing listens there; an address that is not one.
    EXPECT_FALSE(UrlReachable(QStringLiteral("http://127.0.0.1:1/")));
    // An address with an unclosed IPv6 bracket cannot be parsed and must give false instead of an
    // error.
    EXPECT_FALSE(UrlReachable(QStringLiteral("http://[::1")));
    const SilentServer silent;
    EXPECT_FALSE(UrlReachable(QString::fromStdString(silent.address()), shortStall));
}

TEST(UrlReachableTest, AddressesGetASchemeOnlyWhenTheyHaveNone) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("example.org/x"), QStringLiteral("http://example.org/x")},
        {QStringLiteral("HTTP://example.org"), QStringLiteral("HTTP://example.org")},
        {QStringLiteral("http://example.org"), QStringLiteral("http://example.org")},
        {QStringLiteral("https://example.org"), QStringLiteral("https://example.org")},
    };
    for (const auto &[given, requested] : cases)
        EXPECT_EQ(requestAddress(given), requested) << given.toStdString();
}

TEST(HttpDownloadTest, AWholeBodyComesWithItsProgress) {
    TestHttpServer server;
    qint64 expected = 0, lastReceived = 0;
    // The largest total seen is kept, so the check holds even if some calls report a smaller total
    // than the final 5 MiB.
    const DownloadResult result =
        downloadWhole(QString::fromStdString(server.address()) + QStringLiteral("/score.jpg"),
                      [&](qint64 total, qint64 received) {
                          expected = std::max(expected, total);
                          lastReceived = received;
                      });
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // knownBytes gives the same content every time, so the body is compared byte for byte with 5
    // MiB of it.
    EXPECT_EQ(result.body, QByteArray::fromStdString(TestHttpServer::knownBytes(5 * 1024 * 1024)));
    EXPECT_EQ(expected, 5 * 1024 * 1024) << "the progress never saw the expected count";
    EXPECT_EQ(lastReceived, 5 * 1024 * 1024);
}

TEST(HttpDownloadTest, RefusalsAndFailuresBringNoBody) {
    TestHttpServer server;
    const QString root = QString::fromStdString(server.address());
    TransferLimits shortStall;
    shortStall.stall = std::chrono::seconds(1);
    const SilentServer neverAnswers;
    // The flag is already set, so this download must stop without a body.
    std::atomic<bool> cancelled{true};
    const struct {
        const char *name;
        DownloadResult result;
        const char *errorHas;
    } cases[] = {
        {"larger than the limit", downloadWhole(root + QStringLiteral("/huge")), "64 MB"},
        {"missing", downloadWhole(root + QStringLiteral("/missing")), "404"},
        {"redirected", downloadWhole(root + QStringLiteral("/found")), "302"},
        {"stalled", downloadWhole(root + QStringLiteral("/slow"), {}, nullptr, shortStall), ""},
        {"cancelled", downloadWhole(root + QStringLiteral("/score.jpg"), {}, &cancelled), ""},
        {"nobody there", downloadWhole(QStringLiteral("http://127.0.0.1:1/x")), ""},
        {"dropped part-way", downloadWhole(root + QStringLiteral("/dropped")), ""},
        {"never answered",
         downloadWhole(QString::fromStdString(neverAnswers.address()), {}, nullptr, shortStall), ""},
    };
    // All the downloads run while the array is built. Every failure must give ok false, an empty
    // body and a non-empty error, and the first three must name the limit or the status in the
    // error.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.result.ok);
        EXPECT_TRUE(c.result.body.isEmpty());
        EXPECT_FALSE(c.result.error.isEmpty());
        EXPECT_TRUE(c.result.error.contains(QLatin1String(c.errorHas))) << c.result.error.toStdString();
    }
}

TEST(HttpDownloadTest, TheLowSpeedLimitLooksAtTheLastWholeWindow) {
    using namespace std::chrono_literals;
    // Samples sit at fixed offsets from a default time point, so no real time passes.
    const SpeedWatch::Clock::time_point start{};
    // Bytes received at moments after the start; the last says whether the limit ends it.
    const struct {
        const char *what;
        std::vector<std::pair<std::chrono::milliseconds, qint64>> samples;
        bool tooSlow;
    } cases[] = {
        {"slow, but not yet a whole window", {{0ms, 0}, {10s, 5}, {29s, 10}}, false},
        {"slow for a whole window", {{0ms, 0}, {10s, 5}, {20s, 8}, {30s, 10}}, true},
        {"fast enough over the window", {{0ms, 0}, {30s, 31 * 1024}}, false},
        {"fast, then dripping", {{0ms, 0}, {5s, 90'000}, {20s, 90'010}, {40s, 90'020}}, true},
        {"dripping, then fast", {{0ms, 0}, {29s, 10}, {35s, 40'000}}, false},
        {"stalled from the start", {{0ms, 0}, {31s, 0}}, true},
    };
    // The minimum is 1024 and the window 30 s. At 29 s there is no whole window yet, so no
    // verdict. At 40 s only the 20 bytes after the burst (90,000 to 90,020) fall in the last
    // window, so the early burst no longer helps. At 35 s the jump to 40,000 lifts the window
    // above the minimum.
    for (const auto &c : cases) {
        SpeedWatch watch(1024, 30s);
        bool ended = false;
        for (const auto &[after, received] : c.samples)
            ended = watch.tooSlow(start + after, received);
        EXPECT_EQ(ended, c.tooSlow) << c.what;
    }
    // Without a minimum nothing is too slow.
    SpeedWatch unlimited(0, 1s);
    // The first call sets the starting point; ten windows later with no bytes, a zero minimum
    // still ends nothing.
    unlimited.tooSlow(start, 0);
    EXPECT_FALSE(unlimited.tooSlow(start + 10s, 0));
}

// A server dripping a byte every 50 ms (Content-Length 100,000): ended by the low-speed limit over a
// short window, or by the cancel flag set from another thread once the first bytes have come.
TEST(HttpDownloadTest, ADripIsEndedByTheLowSpeedLimitOrACancel) {
    TestHttpServer server;
    const QString drip = QString::fromStdString(server.address()) + QStringLiteral("/drip");
    TransferLimits shortWindow;
    shortWindow.speedWindow = std::chrono::milliseconds(800);
    // The drip is announced as 100,000 bytes, so it would take far too long; the 800 ms window
    // lets the speed limit end it within the test.
    const DownloadResult slow = downloadWhole(drip, {}, nullptr, shortWindow);
    EXPECT_FALSE(slow.ok);
    EXPECT_TRUE(slow.tooSlow) << slow.error.toStdString();
    EXPECT_FALSE(slow.cancelled);
    EXPECT_TRUE(slow.body.isEmpty());

    std::atomic<bool> cancel{false};
    std::atomic<qint64> seen{0};
    // This thread waits for the progress callback to report three bytes, then sets the flag, so
    // the cancel lands in the middle of a transfer.
    std::thread user([&] {
        while (seen < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    const DownloadResult stopped = downloadWhole(
        drip, [&](qint64, qint64 received) { seen = received; }, &cancel);
    user.join();
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.cancelled) << stopped.error.toStdString();
    EXPECT_FALSE(stopped.tooSlow);
    // Fewer bytes were seen than the drip announces, so the download stopped before the drip was
    // finished.
    EXPECT_LT(seen, qint64(TestHttpServer::dripAnnounced));
}

TEST(OutsideNamesTest, NamesEndAtANulAndLoseControlCharacters) {
    // Everything after a NUL is dropped, so a path tacked on behind it is lost. C0 and C1
    // controls, DEL, the right-to-left override and the line and paragraph separators are removed,
    // while ordinary punctuation and non-ASCII letters stay. Only the ESC of a colour sequence
    // goes, so '[31m' remains.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("/../x"), QStringLiteral("nul")},
        {QString(QChar(0)) + QStringLiteral("hidden"), QString()},
        {QStringLiteral("a\tb\nc\r\x1b[31md\x7f"), QStringLiteral("abc[31md")},
        {QStringLiteral("晴天") + QChar(0x202E) + QStringLiteral("gpj.exe"), QStringLiteral("晴天gpj.exe")},
        {QStringLiteral("晴天 (live) - 周杰伦"), QStringLiteral("晴天 (live) - 周杰伦")},
        {QStringLiteral("\u0085next\u2028line\u2029"), QStringLiteral("nextline")},
    };
    for (const auto &[given, stored] : cases)
        EXPECT_EQ(nameFromOutside(given), stored) << given.toStdString();
}

TEST(ServerAddressTest, TheEnvironmentThenTheConfigurationThenTheMakersAddress) {
    TempProgramFolder folder(false);
    // Unset first, so a value from the test run's environment cannot change the built-in
    // expectation.
    qunsetenv("TABVORA_SERVER");
    EXPECT_EQ(serverAddress(), QString::fromLatin1(makerServerAddress));
    EXPECT_TRUE(webSearchId().isEmpty());
    // The configured url loses its trailing slash, and search_id comes back still percent-encoded.
    folder.writeFile(QStringLiteral("config.ini"),
                     "[server]\r\nurl=http://127.0.0.1:8000/\r\nsearch_id=123%3Aabc\r\n");
    EXPECT_EQ(serverAddress(), QStringLiteral("http://127.0.0.1:8000"));
    EXPECT_EQ(webSearchId(), QStringLiteral("123%3Aabc"));
    // The environment variable wins over config.ini. It is removed again at the end, so later
    // tests see no override.
    qputenv("TABVORA_SERVER", "http://scores.local:9000");
    EXPECT_EQ(serverAddress(), QStringLiteral("http://scores.local:9000"));
    qunsetenv("TABVORA_SERVER");
}

TEST(ServerAddressTest, DownloadAddressesAreEncodedOnce) {
    // The trailing slash of the server address is dropped before /gtso/ is added.
    qputenv("TABVORA_SERVER", "http://127.0.0.1:8000/");
    // Only what needs it is encoded: a space becomes %20 and non-ASCII letters become their UTF-8
    // escapes, while an existing %20 stays as it is instead of becoming %2520.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("2009/song.jpg"), QStringLiteral("http://127.0.0.1:8000/gtso/2009/song.jpg")},
        {QStringLiteral("a b/晴天.gif"),
         QStringLiteral("http://127.0.0.1:8000/gtso/a%20b/%E6%99%B4%E5%A4%A9.gif")},
        {QStringLiteral("x%20y.rar"), QStringLiteral("http://127.0.0.1:8000/gtso/x%20y.rar")},
    };
    for (const auto &[stored, requested] : cases)
        EXPECT_EQ(scoreDownloadAddress(stored), requested) << stored.toStdString();
    qunsetenv("TABVORA_SERVER");
}

} // namespace

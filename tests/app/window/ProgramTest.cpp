// The kodeon executable as a user starts it, on the test run's Xvfb.

#include "WindowTestSupport.h"
#include "tests/support/ScratchDirectory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

using test::waitUntil;

// The program copied into a fresh directory, so that its configuration file lands there.
class Program {
public:
    explicit Program(const test::ScratchDirectory& dir) : path(QString::fromStdString(dir.file("kodeon"))) {
        std::filesystem::copy_file(KODEON_EXECUTABLE, path.toStdString());
        process.setProgram(path);
        process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
    void start(const QStringList& args) {
        process.setArguments(args);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }
    // Everything written on standard error so far.
    QString log() {
        errors += QString::fromUtf8(process.readAllStandardError());
        return errors;
    }
    bool waitForLog(const QRegularExpression& pattern) {
        return waitUntil([&] { return pattern.match(log()).hasMatch(); }, std::chrono::seconds(30));
    }

    QString path;
    QProcess process;
    QString errors;
};

QString run(const QStringList& args, int& exitCode) {
    QProcess p;
    p.start(QStringLiteral(KODEON_EXECUTABLE), args);
    p.waitForFinished(10000);
    exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST(ProgramTest, AnswersHelpVersionAndBadArgumentsWithoutADisplay) {
    int code = -1;
    EXPECT_EQ(run({QStringLiteral("--version")}, code), QStringLiteral("kodeon " KODEON_VERSION "\n"));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run({QStringLiteral("--help")}, code).contains(QStringLiteral("--source PIPELINE")));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run({QStringLiteral("--frobnicate")}, code).contains(QStringLiteral("unknown option")));
    EXPECT_EQ(code, 2);
}

TEST(ProgramTest, StartsWithoutCameraOrSettingsAndASecondInstanceGetsItsOwnWindowAndPort) {
    test::ScratchDirectory dir;
    const QRegularExpression startPage(
        QStringLiteral("navigation: http://127\\.0\\.0\\.1:(\\d+)/app/weben/"));
    Program first(dir);
    first.start({QStringLiteral("--log-navigation"), QStringLiteral("--camera=7")});
    ASSERT_TRUE(first.waitForLog(startPage)) << first.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !test::topLevelWindowsOf(first.process.processId()).empty(); }));

    // The first start writes the built-in defaults, exactly five keys.
    const QString config = QString::fromStdString(dir.file("KodeonConfig.ini"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(config); }));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    for (const char* line : {"InputMode=MODE_INPUT_KEYPRESS", "DataMode=CONF_DATAMODE_DEF",
                             "ReceiveMode=CONF_RECEIVEMODE_TOP", "ScanSpeep=30", "scanDelayAfterSuccess=0"}) {
        EXPECT_TRUE(content.contains(QString::fromLatin1(line))) << line;
    }
    EXPECT_EQ(content.count(u'='), 5) << content.toStdString();

    // A text sent to the window titled "Kodeon" opens in it: its bytes go to the lookup page.
    QProcess send;
    send.start(QStringLiteral(KODEON_SEND), {QStringLiteral("Kodeon"), QStringLiteral("AB c")});
    ASSERT_TRUE(send.waitForFinished(10000));
    EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    EXPECT_TRUE(first.waitForLog(QRegularExpression(QStringLiteral(
        "navigation: "
        "http://127\\.0\\.0\\.1:\\d+/zt300/qrRouterAction\\.do\\?lan=en&ver=P131E&input=AB%20c\n"))))
        << first.log().toStdString();

    test::ScratchDirectory dir2;
    Program second(dir2);
    second.start({QStringLiteral("--log-navigation")});
    ASSERT_TRUE(second.waitForLog(startPage)) << second.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !test::topLevelWindowsOf(second.process.processId()).empty(); }));
    EXPECT_NE(startPage.match(first.log()).captured(1), startPage.match(second.log()).captured(1));

    // Every window of the program is titled exactly "Kodeon"; no message box came up for the camera.
    for (const unsigned long window : test::topLevelWindowsOf(first.process.processId())) {
        const QString title = test::windowTextProperty(window, "_NET_WM_NAME");
        EXPECT_TRUE(title.isEmpty() || title == QStringLiteral("Kodeon")) << title.toStdString();
    }
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(ProgramTest, OpensTheLookupPageOfATextScannedFromItsSource) {
    test::ScratchDirectory dir;
    const std::string frames = test::writeSymbolFrames(dir, {"KODEON PROCESS 127.0.0.1"});
    Program program(dir);
    program.start({QStringLiteral("--log-navigation"), QStringLiteral("--source"),
                   QString::fromStdString(test::symbolFramesSource(frames, 1))});
    EXPECT_TRUE(program.waitForLog(QRegularExpression(QStringLiteral(
        "loaded after \\d+ ms: http://127\\.0\\.0\\.1:\\d+/zt300/qrRouterAction\\.do\\?lan=en&ver=P131E&"
        "input=KODEON%20PROCESS%20127\\.0\\.0\\.1\n"))))
        << program.log().toStdString();
}

} // namespace
} // namespace kodeon

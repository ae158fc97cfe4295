// The kodeon executable as a user starts it, on the test run's Xvfb.

#include "WindowTestSupport.h"
#include "tests/platform/x11/PrivateXServer.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SymbolRenderer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>
#include <cstring>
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
        process.setProcessEnvironment(environment);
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

    // Ends and waits: true when the program ended by itself (not by a signal) with `code`.
    bool endsWith(int code) {
        const bool finished = process.waitForFinished(60000);
        log();
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
    }

    QString path;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString errors;
};

// The lines of standard error after the line `marker`, each ended by a line feed.
std::string linesAfter(const QString& log, const QString& marker) {
    const qsizetype at = log.indexOf(marker + u'\n');
    return at < 0 ? "(no line " + marker.toStdString() + ")" : log.mid(at + marker.size() + 1).toStdString();
}

const QRegularExpression
    kStartPageLoaded(QStringLiteral("loaded after \\d+ ms: http://127\\.0\\.0\\.1:\\d+/app/weben/\n"));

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

// Without an X display the program says what is missing in one line and ends with status 1.
TEST(ProgramTest, WithoutADisplayEndsWithStatusOneAndOneLineNamingWhatIsMissing) {
    std::string gone;
    {
        test::PrivateXServer server; // its number is free again once it has ended
        ASSERT_FALSE(server.display().empty());
        gone = server.display();
    }
    struct Case {
        const char* name;
        std::string display; // empty: DISPLAY unset
        QString line;
    };
    const Case cases[] = {
        {"unset", "", QStringLiteral("kodeon: no X display: DISPLAY is not set")},
        {"no server", gone,
         QStringLiteral("kodeon: cannot open the X display ") + QString::fromStdString(gone)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory dir;
        Program program(dir);
        program.environment.remove(QStringLiteral("DISPLAY"));
        if (!c.display.empty()) {
            program.environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(c.display));
        }
        program.start({});
        EXPECT_TRUE(program.endsWith(1)) << program.process.exitCode();
        EXPECT_EQ(program.log(), c.line + u'\n');
    }
}

// The X server goes away while a frame is inside the frame callback (the program's test mode holds one
// there until the process begins to end): the frame is finished before the statics it reads are gone, the
// video sink's broken connection ends nothing on its own, and the program ends with status 1 and the one
// line that says why.
TEST(ProgramTest, EndsWithStatusOneAndOneLineWhenItsDisplayGoesAwayWithAFrameInHand) {
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().empty());
    const QString display = QString::fromStdString(server.display());
    test::ScratchDirectory dir;
    Program program(dir);
    program.environment.insert(QStringLiteral("DISPLAY"), display);
    program.environment.insert(QStringLiteral("KODEON_TEST_HOLD_FRAME"), QStringLiteral("1"));
    program.start({QStringLiteral("--source"), QStringLiteral("videotestsrc is-live=true")});
    ASSERT_TRUE(program.waitForLog(QRegularExpression(QStringLiteral("^kodeon: holding a frame\n"),
                                                      QRegularExpression::MultilineOption)))
        << program.log().toStdString();
    server.stop();
    EXPECT_TRUE(program.endsWith(1)) << program.process.exitStatus() << " " << program.process.exitCode();
    EXPECT_EQ(linesAfter(program.log(), QStringLiteral("kodeon: holding a frame")),
              "kodeon: lost the connection to the X display " + display.toStdString() + "\n");
}

// SIGTERM (and SIGINT, SIGHUP) ends the program as closing its window does, while frames flow: status 0
// and nothing said.
TEST(ProgramTest, EndsCleanlyWithStatusZeroOnATerminationSignal) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        test::ScratchDirectory dir;
        Program program(dir);
        program.start({QStringLiteral("--log-navigation"), QStringLiteral("--source"),
                       QStringLiteral("videotestsrc is-live=true")});
        ASSERT_TRUE(program.waitForLog(kStartPageLoaded)) << program.log().toStdString();
        ASSERT_EQ(kill(static_cast<pid_t>(program.process.processId()), number), 0);
        EXPECT_TRUE(program.endsWith(0)) << program.process.exitStatus() << " " << program.process.exitCode();
        EXPECT_EQ(linesAfter(program.log(), kStartPageLoaded.match(program.log()).captured(0).chopped(1)),
                  "");
    }
}

// The browser engine's own messages (its start-up report, the console message of every error page) stay
// off standard error unless --verbose asks for them.
TEST(ProgramTest, KeepsTheBrowserEnginesMessagesOffUnlessVerbose) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        test::ScratchDirectory dir;
        Program program(dir);
        QStringList args{QStringLiteral("--log-navigation"), QStringLiteral("--camera=7")};
        if (verbose) {
            args << QStringLiteral("--verbose");
        }
        program.start(args);
        ASSERT_TRUE(program.waitForLog(kStartPageLoaded)) << program.log().toStdString();
        // An address nothing answers on: the pane shows its error page.
        QProcess send;
        send.start(QStringLiteral(KODEON_SEND),
                   {QStringLiteral("Kodeon"), QStringLiteral("http://127.0.0.1:9/")});
        ASSERT_TRUE(send.waitForFinished(10000));
        ASSERT_TRUE(program.waitForLog(QRegularExpression(QStringLiteral("loaded \\(failed\\) after \\d+ ms: "
                                                                         "http://127\\.0\\.0\\.1:9/\n"))))
            << program.log().toStdString();
        if (verbose) {
            EXPECT_TRUE(program.waitForLog(
                QRegularExpression(QStringLiteral("^js: "), QRegularExpression::MultilineOption)))
                << program.log().toStdString();
            EXPECT_TRUE(program.log().contains(QStringLiteral("qt.webenginecontext")))
                << program.log().toStdString();
        } else {
            const QString log = program.log();
            EXPECT_FALSE(log.contains(QStringLiteral("js: "))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("qt.webenginecontext"))) << log.toStdString();
        }
    }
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

// CameraSize asks the source for 1280 x 720 (here pictures of 2560 x 1440 scaled to what is asked for, 640 x
// 480 unless asked otherwise): a far code that the 640 x 480 frame cannot read is read at the camera's own
// resolution and opened as any other.
TEST(ProgramTest, ReadsAFarCodeAtTheCameraSizeOfItsSettings) {
    test::ScratchDirectory dir;
    const auto symbol = test::encodeSymbol("KODEON FAR 1280", 2, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    QImage image(2560, 1440, QImage::Format_Grayscale8);
    image.fill(235);
    for (int my = 0; my < symbol->width; ++my) {
        for (int mx = 0; mx < symbol->width; ++mx) {
            for (int p = 0; symbol->isDark(mx, my) && p < 36; ++p) {
                image.setPixel(1800 + (mx + 4) * 6 + p % 6, 840 + (my + 4) * 6 + p / 6, qRgb(25, 25, 25));
            }
        }
    }
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("far-00.png"))));
    test::ScratchDirectory::write(dir.file("KodeonConfig.ini"), "[KodeonConfig.ini]\nCameraSize=1280x720\n");
    Program program(dir);
    program.start({QStringLiteral("--log-navigation"), QStringLiteral("--source"),
                   QString::fromStdString(test::symbolFramesSource(dir.file("far-%02d.png"), 1) +
                                          " ! videoscale ! video/x-raw,width=640,height=480;"
                                          "video/x-raw,width=1280,height=720")});
    EXPECT_TRUE(program.waitForLog(QRegularExpression(QStringLiteral(
        "loaded after \\d+ ms: http://127\\.0\\.0\\.1:\\d+/zt300/qrRouterAction\\.do\\?lan=en&ver=P131E&"
        "input=KODEON%20FAR%201280\n"))))
        << program.log().toStdString();
}

} // namespace
} // namespace kodeon

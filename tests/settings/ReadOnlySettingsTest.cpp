#include "settings/ReadOnlySettings.h"

#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

using test::ScratchDirectory;

TEST(ReadOnlySettings, AcceptsOnlyAHostAndPortForTheService) {
    struct Case {
        std::string value;
        bool accepted;
    };
    const Case cases[] = {
        {"lookup.example", true},
        {"lookup.example:8080", true},
        {"127.0.0.1:65535", true},
        {"[::1]:8080", true},
        {"[fe80::1]", true},
        {"", false},
        {"lookup.example:0", false},
        {"lookup.example:65536", false},
        {"lookup.example:", false},
        {"lookup.example/evil?x=", false}, // would change the path of every address built on it
        {"user@lookup.example", false},
        {"lookup.example#", false},
        {"look up.example", false},
        {"http://lookup.example", false},
        {".example", false},
        {"a..example", false},
        {"[::1", false},
        {"[::1]x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadOnlySettings::isHostAndPort(c.value), c.accepted) << c.value;
    }
}

TEST(ReadOnlySettings, AcceptsOnlyAbsoluteWebAddressesForTheProductSite) {
    struct Case {
        std::string value;
        bool accepted;
    };
    const Case cases[] = {
        {"https://kodeon.example/", true},
        {"HTTP://kodeon.example:8080/a?b=c#d", true},
        {"http://127.0.0.1:1234", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"kodeon.example", false},
        {"https://kodeon.example/a b", false},
        {"https://kodeon.example/\"x", true}, // a quote is no danger: the address is one argument
        {"https://trusted.example@evil.example/", false},
        {"https://kodeon.example/\x01", false},
        {"https://kodeon.example\\@evil.example/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadOnlySettings::isAbsoluteWebUrl(c.value), c.accepted) << c.value;
    }
}

TEST(ReadOnlySettings, ReadsLongValuesAndIsNeverWritten) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    const std::string site = "https://kodeon.example/" + std::string(200, 'p'); // past ScanSettings' 49
    ScratchDirectory::write(path, "[KodeonConfig.ini]\nScanSpeep=5\nWebServiceHost=lookup.example:8080\n"
                                  "ProductSiteAddress=" +
                                      site + "\n");
    ReadOnlySettings settings;
    settings.load(path);
    EXPECT_EQ(settings.webServiceHost(), "lookup.example:8080");
    EXPECT_EQ(settings.productSiteAddress(), site);

    // Saving the other settings keeps both lines as the user wrote them.
    ScanSettings scan(scratch.directory());
    scan.loadSettings();
    scan.saveSettings();
    ReadOnlySettings again;
    again.load(path);
    EXPECT_EQ(again.webServiceHost(), "lookup.example:8080");
    EXPECT_EQ(again.productSiteAddress(), site);

    // Values of the wrong form, a missing file and a value that fills the buffer (it may be cut) count as
    // unset.
    ScratchDirectory::write(
        path, "[KodeonConfig.ini]\nWebServiceHost=evil.example/x?\nProductSiteAddress=file:///x\n");
    settings.load(path);
    EXPECT_EQ(settings.webServiceHost(), "");
    EXPECT_EQ(settings.productSiteAddress(), "");
    settings.load(scratch.file("missing.ini"));
    EXPECT_EQ(settings.webServiceHost(), "");
    const std::string tooLong =
        "https://kodeon.example/" + std::string(ReadOnlySettings::kLongValueBuffer, 'p') + " x";
    ScratchDirectory::write(path, "[KodeonConfig.ini]\nProductSiteAddress=" + tooLong + "\n");
    settings.load(path);
    EXPECT_EQ(settings.productSiteAddress(), "");
}

TEST(ReadOnlySettings, FirstStartWritesNeitherKey) {
    ScratchDirectory scratch;
    ScanSettings scan(scratch.directory());
    scan.loadSettings();
    const std::string file = ScratchDirectory::read(scan.configFilePath());
    EXPECT_EQ(file.find("WebServiceHost"), std::string::npos);
    EXPECT_EQ(file.find("ProductSiteAddress"), std::string::npos);
    EXPECT_EQ(file.find("SecondChance"), std::string::npos);
    EXPECT_EQ(file.find("RepeatInView"), std::string::npos);
    EXPECT_EQ(file.find("CopyToClipboard"), std::string::npos);
    EXPECT_EQ(file.find("CameraSize"), std::string::npos);
}

// The second chance: on without the key, off only for the off words; saving keeps the user's line.
TEST(ReadOnlySettings, SecondChanceIsOnUnlessTurnedOff) {
    for (const char* off : {"off", "OFF", " no ", "false", "0", "\tOff"}) {
        EXPECT_FALSE(ReadOnlySettings::isOnValue(off)) << off;
    }
    for (const char* on : {"", "on", "1", "yes", "true", "offline", "-1", "0ff"}) {
        EXPECT_TRUE(ReadOnlySettings::isOnValue(on)) << on;
    }
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    ReadOnlySettings settings;
    settings.load(path); // no file
    EXPECT_TRUE(settings.secondChance());
    ScratchDirectory::write(path, "[KodeonConfig.ini]\nScanSpeep=5\nSecondChance = Off\n");
    settings.load(path);
    EXPECT_FALSE(settings.secondChance());
    ScanSettings scan(scratch.directory());
    scan.loadSettings();
    scan.saveSettings();
    settings.load(path);
    EXPECT_FALSE(settings.secondChance());
    settings.load("");
    EXPECT_TRUE(settings.secondChance());
}

// The switches that only the on words turn on (unlike the second chance, where any word but the off words
// means on): off without the key and for any other word; saving keeps the user's line.
TEST(ReadOnlySettings, OnWordSwitchesAreOffUnlessTurnedOn) {
    for (const char* on : {"on", "ON", " yes ", "True", "1", "\tOn", "\tTrue"}) {
        EXPECT_TRUE(ReadOnlySettings::isOnWord(on)) << on;
    }
    for (const char* off : {"", "off", "0", "no", "onn", "online", "2", "11", "enabled", "y", "true!"}) {
        EXPECT_FALSE(ReadOnlySettings::isOnWord(off)) << off;
    }
    struct Switch {
        const char* key;
        bool (ReadOnlySettings::*value)() const;
    };
    for (const Switch& s : {Switch{"RepeatInView", &ReadOnlySettings::repeatInView},
                            Switch{"CopyToClipboard", &ReadOnlySettings::copyToClipboard}}) {
        SCOPED_TRACE(s.key);
        ScratchDirectory scratch;
        const std::string path = scratch.file("KodeonConfig.ini");
        ReadOnlySettings settings;
        settings.load(path); // no file
        EXPECT_FALSE((settings.*s.value)());
        ScratchDirectory::write(path, std::string("[KodeonConfig.ini]\n") + s.key + " = enabled\n");
        settings.load(path);
        EXPECT_FALSE((settings.*s.value)());
        ScratchDirectory::write(path, std::string("[KodeonConfig.ini]\nScanSpeep=5\n") + s.key + " = Yes\n");
        settings.load(path);
        EXPECT_TRUE((settings.*s.value)());
        ScanSettings scan(scratch.directory());
        scan.loadSettings();
        scan.saveSettings();
        EXPECT_NE(ScratchDirectory::read(path).find(s.key), std::string::npos);
        settings.load(path);
        EXPECT_TRUE((settings.*s.value)());
        settings.load("");
        EXPECT_FALSE((settings.*s.value)());
    }
}

// The camera's size: the four values in any case with blanks around them; anything else, and no key, leave
// it unset (the camera is asked for 640 x 480); saving keeps the user's line.
TEST(ReadOnlySettings, CameraSizeTakesItsFourValuesOnly) {
    struct Case {
        const char* value;
        std::optional<CameraSize> size;
    };
    const Case cases[] = {
        {"640x480", CameraSize::of(640, 480)},
        {"1280x720", CameraSize::of(1280, 720)},
        {" 1920X1080\t", CameraSize::of(1920, 1080)},
        {"max", CameraSize::max()},
        {"MAX", CameraSize::max()},
        {"", std::nullopt},
        {"1280 x 720", std::nullopt},
        {"1280x720p", std::nullopt},
        {"1024x768", std::nullopt}, // only the sizes the key names
        {"0x0", std::nullopt},
        {"maximum", std::nullopt},
        {"-1", std::nullopt},
    };
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    ReadOnlySettings settings;
    settings.load(path); // no file
    EXPECT_EQ(settings.cameraSize(), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CameraSize::parse(c.value), c.size);
        ScratchDirectory::write(path,
                                std::string("[KodeonConfig.ini]\nScanSpeep=5\nCameraSize=") + c.value + "\n");
        settings.load(path);
        EXPECT_EQ(settings.cameraSize(), c.size);
    }
    ScratchDirectory::write(path, "[KodeonConfig.ini]\nCameraSize=1280x720\n");
    ScanSettings scan(scratch.directory());
    scan.loadSettings();
    scan.saveSettings();
    settings.load(path);
    EXPECT_EQ(settings.cameraSize(), CameraSize::of(1280, 720));
    EXPECT_EQ(CameraSize::max().text(), "max");
    EXPECT_EQ(CameraSize::of(1920, 1080).text(), "1920x1080");
}

} // namespace
} // namespace kodeon

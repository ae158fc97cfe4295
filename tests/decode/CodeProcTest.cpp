/*
 * Checks what the decoder does before any decoding starts: which matrix shapes and symbology
 * numbers it turns down, and that turning one down leaves the caller's status alone. The status
 * object is shared by pointer between caller and decoder, so its own rules for setting, cutting
 * and resetting an error are tested here too.
 */
#include "decode/CodeProc.h"

#include "tests/support/DecodeFixtures.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

// Matrices the decoder refuses: null text, length 0, the status as it was.
TEST(CodeProc, RefusedMatrices) {
    auto symbol = test::encodeSymbol("12345", 1, 'M', test::Mode::Numeric);
    ASSERT_TRUE(symbol);
    struct Case {
        const char* name;
        int type;
        int width;
        int height;
    };
    // 17 and 57 lie one step of four outside the accepted range, and 22 lies between two steps. In
    // the last two cases 21 and 25 are each accepted widths, so only the unequal sides can cause
    // the refusal.
    const Case cases[] = {
        {"symbology 0", 0, 21, 21},     {"width 17", 1, 17, 17}, {"width 57", 1, 57, 57},
        {"width 13", 1, 13, 13},        {"width 22", 1, 22, 22}, {"taller than wide", 1, 21, 25},
        {"wider than tall", 1, 25, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto matrix = test::makeLightMatrix(c.width, c.height);
        // A real symbol here leaves the type as the only reason to refuse.
        if (c.width == 21 && c.height == 21) {
            matrix = test::makeMatrix(*symbol);
        }
        matrix->setType(c.type);
        DecodeStatus status;
        // An error set beforehand shows whether a refusal writes to or resets the status.
        status.setError(5, "untouched");
        CodeProc proc(&status, matrix.get());
        const DecodedText text = proc.produceData();
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.reportedLength(), 0);
        EXPECT_EQ(status.getCode(), 5);
        EXPECT_STREQ(status.getText(), "untouched");
    }
}

TEST(CodeProc, AcceptedWidths) {
    for (int width = 0; width < 70; ++width) {
        // Accepts 21, 25, 29 and so on up to 53.
        const bool accepted = width >= 21 && width <= 53 && (width - 21) % 4 == 0;
        EXPECT_EQ(CodeProc::isAcceptedWidth(width), accepted) << width;
    }
}

TEST(DecodeStatus, ResetAndErrors) {
    DecodeStatus status;
    EXPECT_FALSE(status.isError());
    EXPECT_STREQ(status.getText(), " ");
    status.setError(-34, "Exception in ReedSolomon::decodeData 0010");
    EXPECT_TRUE(status.isError());
    EXPECT_EQ(status.getCode(), -34);
    EXPECT_STREQ(status.getText(), "Exception in ReedSolomon::decodeData 0010");
    const std::string longText(300, 'x');
    status.setError(-34, longText.c_str());
    EXPECT_EQ(std::strlen(status.getText()), static_cast<std::size_t>(DecodeStatus::kTextSize - 1));
    status.reset();
    EXPECT_FALSE(status.isError());
    EXPECT_STREQ(status.getText(), " ");
}

} // namespace
} // namespace kodeon

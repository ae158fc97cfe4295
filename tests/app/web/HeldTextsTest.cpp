#include "app/web/HeldTexts.h"

#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kodeon {
namespace {

// Every byte value, NULs among them, and more than a copy-data message carries.
std::string allBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    }
    return bytes;
}

TEST(HeldTexts, GivesEachTextANameNobodyCanGuessAndTheBytesBackExactly) {
    HeldTexts held;
    const std::string text = allBytes(70000);
    const std::string name = held.hold(text);
    ASSERT_EQ(name.size(), HeldTexts::kNameLength);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    EXPECT_EQ(held.find(name), text);

    // Names of different texts differ, and a name is not found by anything close to it.
    std::set<std::string> names = {name};
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(names.insert(held.hold("text " + std::to_string(i))).second);
    }
    std::string near = name;
    near.back() = near.back() == '0' ? '1' : '0';
    for (const std::string& guess : {near, name.substr(1), name + "0", std::string(), name.substr(0, 16),
                                     std::string(HeldTexts::kNameLength, '0')}) {
        EXPECT_FALSE(held.find(guess)) << guess;
    }
    std::string upper = name;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper != name) {
        EXPECT_FALSE(held.find(upper)) << upper;
    }
}

TEST(HeldTexts, KeepsTheNewestTextsAndOnePlaceForATextHeldAgain) {
    HeldTexts held;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < HeldTexts::kCapacity; ++i) {
        names.push_back(held.hold("text " + std::to_string(i)));
    }
    // The oldest held again keeps its name and becomes the newest: one more text drops the second.
    EXPECT_EQ(held.hold("text 0"), names[0]);
    const std::string extra = held.hold("one more");
    EXPECT_EQ(held.find(names[0]), "text 0");
    EXPECT_FALSE(held.find(names[1]));
    EXPECT_EQ(held.find(names[2]), "text 2");
    EXPECT_EQ(held.find(extra), "one more");
}

TEST(HeldTexts, RefusesATextLongerThanItHolds) {
    HeldTexts held;
    EXPECT_EQ(held.hold(std::string(HeldTexts::kMaxTextLength + 1, 'x')), "");
    EXPECT_EQ(held.hold(std::string(HeldTexts::kMaxTextLength, 'x')).size(), HeldTexts::kNameLength);
}

} // namespace
} // namespace kodeon

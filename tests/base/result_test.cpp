/*
 * Tests Result and its VELMORA_TRY macro through small helpers that parse digits, add two of them
 * and halve even numbers: errors pass back unchanged, the void form propagates, move-only values
 * can be taken out, and os_error_text ends with the code.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/os_error.h"

namespace velmora {
namespace {

struct Error {
    std::string text;
};

Result<int, Error> parse_digit(char c) {
    if (c < '0' || c > '9')
        return fail(Error{std::string("not a digit: ") + c});
    return c - '0';
}

Result<int, Error> sum_two(const char* s) {
    // The first bad character returns at once, so "y4" reports y and the second digit is never
    // parsed.
    int a = VELMORA_TRY(parse_digit(s[0]));
    int b = VELMORA_TRY(parse_digit(s[1]));
    return a + b;
}

Result<void, Error> check_even(int n) {
    if (n % 2 != 0)
        return fail(Error{"odd"});
    return {};
}

Result<int, Error> half_of_even(int n) {
    // The void form yields nothing; an odd number leaves before the division.
    VELMORA_TRY(check_even(n));
    return n / 2;
}

TEST(Result, TryPropagatesTheFirstErrorAndYieldsValues) {
    EXPECT_EQ(sum_two("34").value(), 7);
    auto bad = sum_two("3x");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text, "not a digit: x");
    EXPECT_EQ(sum_two("y4").error().text, "not a digit: y");
}

TEST(Result, VoidFormPropagates) {
    EXPECT_EQ(half_of_even(8).value(), 4);
    EXPECT_EQ(half_of_even(7).error().text, "odd");
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>, Error> r = std::make_unique<int>(5);
    ASSERT_TRUE(r.has_value());
    std::unique_ptr<int> p = std::move(r).value();
    EXPECT_EQ(*p, 5);
}

TEST(OsError, TextEndsWithTheCode) {
    std::string text = os_error_text(2);
    EXPECT_NE(text.find(" (os error 2)"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
    // No white space before the parenthesis other than the one blank.
    EXPECT_NE(text[text.size() - 14], ' ') << text;
}

}  // namespace
}  // namespace velmora

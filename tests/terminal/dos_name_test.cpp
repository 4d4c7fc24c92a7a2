// The solver's name as a DOS name: the exact entry first, else the one entry equal to it
// ignoring ASCII case, else none.
#include "console/posix/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vsf {
namespace {

TEST(DosName, TheExactEntryFirstElseTheOneInAnotherCase) {
    struct Case {
        std::vector<std::string> entries;
        std::string found;  // empty: none
    };
    const Case cases[] = {
        {{".", "..", "WALKTHRU.COM"}, "WALKTHRU.COM"},
        {{"walkthru.com"}, "walkthru.com"},
        {{"README", "WalkThru.Com", "vsf"}, "WalkThru.Com"},
        // The exact name wins over any number in other cases, wherever it stands.
        {{"walkthru.com", "Walkthru.com", "WALKTHRU.COM"}, "WALKTHRU.COM"},
        // Two in other cases and no exact one: which was meant cannot be told.
        {{"walkthru.com", "WALKTHRU.com"}, ""},
        // Only ASCII letters fold, and the whole name must match.
        {{"WALKTHRU.COM.bak", "WALKTHRU.CO", "xWALKTHRU.COM",
          "walkthru\xc2\xb7"
          "com"},
         ""},
        {{"WALKTHRU-COM", "WALKTHRU.COM\xe2\x80\x8b"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        DosNameMatch match("WALKTHRU.COM");
        std::string seen;
        for (const std::string& e : c.entries) {
            match.see(e);
            seen += e + " ";
        }
        EXPECT_EQ(std::string(match.found()), c.found) << seen;
    }
}

TEST(DosName, CaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(equal_ignoring_ascii_case("aZ.9_", "Az.9_"));
    EXPECT_FALSE(equal_ignoring_ascii_case("@", "`"));  // 0x40 and 0x60: not letters
    EXPECT_FALSE(equal_ignoring_ascii_case("[", "{"));
    EXPECT_FALSE(equal_ignoring_ascii_case("\xc3\xa9", "\xc3\x89"));  // é and É
    EXPECT_FALSE(equal_ignoring_ascii_case("a", "aa"));
}

}  // namespace
}  // namespace vsf

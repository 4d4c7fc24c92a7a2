// The docs tool: the tour picks the screens that the golden files hold, the SVG keeps the cell
// grid and its colour runs, and the recording keeps the virtual clock's times.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen_text.h"
#include "tools/screenshots/render.h"
#include "tools/screenshots/tour.h"

namespace vsf {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const docs::Recording& tour() {
    static const docs::Recording recording = [] {
        docs::Recording r;
        std::string error;
        EXPECT_TRUE(docs::record_tour(r, error)) << error;
        return r;
    }();
    return recording;
}

TEST(Tour, EndsWithTheSignOffAndPicksTheScreensOfTheGoldens) {
    const docs::Recording& rec = tour();
    EXPECT_EQ(rec.exit_code, 1);
    ASSERT_EQ(rec.key_ms.size(), docs::tour_steps().size());
    std::vector<docs::Shot> shots;
    std::string error;
    ASSERT_TRUE(docs::pick_shots(rec, shots, error)) << error;
    const std::pair<const char*, const char*> expected[] = {
        {"intro", "intro_card"},
        {"main", "main_menu"},
        {"about", "about_menu"},
        {"release-info", "release_info_prompt"},
        {"credits-motto", "credits_motto"},
        {"credits-members", "credits_member_2_hold"},
        {"credits-headquarters", "credits_headquarters"},
        {"sign-off", "sign_off"},
    };
    ASSERT_EQ(shots.size(), std::size(expected));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(std::string(shots[i].name), expected[i].first);
        const std::string diff =
            test::compare_with_golden(std::string(expected[i].second) + ".txt", shots[i].screen);
        EXPECT_TRUE(diff.empty()) << shots[i].name << " is not " << expected[i].second << ": "
                                  << diff;
    }
}

TEST(Tour, KeysWaitForThePresenterSoNoneIsSwallowedByTheCredits) {
    const docs::Recording& rec = tour();
    ASSERT_EQ(rec.ready_ms.size(), rec.key_ms.size());
    // The main menu is ready when the intro's 2400 ms are over.
    EXPECT_EQ(rec.ready_ms[0], 2400u);
    for (std::size_t i = 0; i < rec.key_ms.size(); ++i) {
        EXPECT_EQ(rec.key_ms[i], rec.ready_ms[i] + docs::tour_steps()[i].hold_ms) << "step " << i;
        if (i > 0) {
            EXPECT_GE(rec.ready_ms[i], rec.key_ms[i - 1]) << "step " << i;
        }
    }
    // The credits run to the headquarters card: over 70 s pass before the about menu is back.
    EXPECT_GT(rec.ready_ms[5] - rec.key_ms[4], 70000u);
}

TEST(Tour, TwoRecordingsAreByteIdentical) {
    docs::Recording again;
    std::string error;
    ASSERT_TRUE(docs::record_tour(again, error)) << error;
    EXPECT_EQ(docs::asciicast(again.frames, "t"), docs::asciicast(tour().frames, "t"));
}

Screen blank_screen() {
    Screen s;
    for (ScreenRow& row : s) row.fill(Cell{' ', 0x07});
    return s;
}

TEST(Svg, OneRectPerBackgroundRunAndOneTextPerForegroundRun) {
    Screen s = blank_screen();
    ScreenRow& row = s[0];
    for (int c = 0; c < 80; ++c) row[c] = Cell{' ', static_cast<uint8_t>(c < 10 ? 0x1E : 0x4E)};
    // Yellow "A<&", a blank, "B": one run with the blank inside; then a light red "C".
    row[1].glyph = 'A';
    row[2].glyph = '<';
    row[3].glyph = '&';
    row[5].glyph = 'B';
    row[7] = Cell{'C', 0x1C};
    // A green full block on red paints the cell green; a white left half block adds a rect.
    row[19] = Cell{219, 0x42};
    row[29] = Cell{221, 0x4F};
    // A glyph in its background's colour shows nothing.
    row[40] = Cell{'X', 0x44};
    const std::string svg = docs::screen_svg(s, "a <test>");

    EXPECT_EQ(
        svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\"", 0), 0u);
    EXPECT_NE(svg.find("<title>a &lt;test&gt;</title>"), std::string::npos);
    // Row 1: blue 1-10, red 11-19, green 20, red 21-80, and the half block; rows 2-25 one each.
    EXPECT_EQ(count(svg, "<rect "), 5u + 24u);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"100\" height=\"20\" fill=\"#0000AA\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"100\" y=\"0\" width=\"90\" height=\"20\" fill=\"#AA0000\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"190\" y=\"0\" width=\"10\" height=\"20\" fill=\"#00AA00\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"290\" y=\"0\" width=\"5\" height=\"20\" fill=\"#FFFFFF\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"480\" width=\"800\" height=\"20\" fill=\"#000000\"/>"),
              std::string::npos);
    EXPECT_EQ(count(svg, "<text "), 2u);
    EXPECT_NE(
        svg.find("<text x=\"10\" y=\"15\" textLength=\"50\" lengthAdjust=\"spacingAndGlyphs\" "
                 "fill=\"#FFFF55\">A&lt;&amp; B</text>"),
        std::string::npos);
    EXPECT_NE(svg.find("fill=\"#FF5555\">C</text>"), std::string::npos);
    EXPECT_EQ(svg.find('X'), std::string::npos);
}

TEST(Svg, GlyphsAreTheirCodePage437Characters) {
    Screen s = blank_screen();
    s[2][0] = Cell{254, 0x0A};
    s[2][1] = Cell{16, 0x0A};
    s[2][2] = Cell{24, 0x0A};
    const std::string svg = docs::screen_svg(s, "");
    EXPECT_NE(svg.find("fill=\"#55FF55\">\u25A0\u25BA\u2191</text>"), std::string::npos);
}

TEST(Svg, BoxLinesAreStrokesThatJoinAcrossCells) {
    Screen s = blank_screen();
    // Row 1: a white corner and three lines, a dark grey corner; row 2: a white bar.
    const uint8_t top[] = {218, 196, 196, 196};
    for (int c = 0; c < 4; ++c) s[0][c] = Cell{top[c], 0x0F};
    s[0][4] = Cell{191, 0x08};
    s[1][0] = Cell{179, 0x0F};
    const std::string svg = docs::screen_svg(s, "");
    EXPECT_EQ(count(svg, "<text "), 0u);
    // One stroke from the middle of column 1 to the end of column 4, one for the grey corner.
    EXPECT_NE(svg.find("<rect x=\"4\" y=\"9\" width=\"36\" height=\"2\" fill=\"#FFFFFF\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"40\" y=\"9\" width=\"6\" height=\"2\" fill=\"#555555\"/>"),
              std::string::npos);
    // The corners' strokes go down from the middle, the bar's through the whole cell.
    EXPECT_NE(svg.find("<rect x=\"4\" y=\"9\" width=\"2\" height=\"11\" fill=\"#FFFFFF\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"44\" y=\"9\" width=\"2\" height=\"11\" fill=\"#555555\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"4\" y=\"20\" width=\"2\" height=\"20\" fill=\"#FFFFFF\"/>"),
              std::string::npos);
}

TEST(Json, EscapesWhatJsonForbids) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"\x1b[2J", "\"\\u001b[2J\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\r\n\t", "\"\\r\\n\\t\""},
        {std::string("\0\x7f", 2), "\"\\u0000\\u007f\""},
        {"\u2588", "\"\u2588\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(docs::json_string(in), out);
}

TEST(Cast, OneEventPerInstantAtTheVirtualTimes) {
    std::vector<headless::Frame> frames(4);
    for (auto& f : frames) f.state.screen = blank_screen();
    frames[0].at_ms = 0;
    frames[1].at_ms = 0;
    frames[1].state.screen[0][0] = Cell{'Q', 0x0E};
    frames[2].at_ms = 1500;  // unchanged: nothing to send
    frames[2].state.screen = frames[1].state.screen;
    frames[3].at_ms = 62345;
    frames[3].state.screen = frames[1].state.screen;
    frames[3].state.screen[11][30] = Cell{'Z', 0x0F};
    for (auto& f : frames) f.state.cursor = Cursor{80, 25};

    const std::vector<std::string> lines = lines_of(docs::asciicast(frames, "demo"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"demo\", \"env\": "
              "{\"TERM\": \"xterm-256color\"}}");
    EXPECT_EQ(lines[1].rfind("[0.000, \"o\", \"", 0), 0u);
    EXPECT_NE(lines[1].find('Q'), std::string::npos);
    EXPECT_EQ(lines[2].rfind("[62.345, \"o\", \"", 0), 0u);
    EXPECT_NE(lines[2].find('Z'), std::string::npos);
    EXPECT_EQ(lines[2].find('Q'), std::string::npos) << "only what changed is sent";
    // Row 12, column 31, by an absolute cursor move.
    EXPECT_NE(lines[2].find("\\u001b[12;31H"), std::string::npos);
}

}  // namespace
}  // namespace vsf

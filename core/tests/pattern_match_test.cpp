#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>

#include "errors.h"
#include "hosts_constants.h"
#include "pattern_match.h"

namespace torvane {
namespace {

struct PatternCase {
    std::u16string text;
    bool matches;
};

std::string Printable(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text.substr(0, 40)) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return text.size() > 40 ? out + "...(" + std::to_string(text.size()) + " chars)" : out;
}

void PrintTo(const PatternCase& c, std::ostream* out) {
    *out << '"' << Printable(c.text) << (c.matches ? "\" matches" : "\" does not match");
}

class DomainPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DomainPatternTest, ReadsTheDomainPatternAsEcmaScriptDoes) {
    const auto& [text, matches] = GetParam();
    EXPECT_EQ(TestPattern(DomainPattern, text), matches) << Printable(text);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, DomainPatternTest,
    ::testing::Values(
        PatternCase{u"abc.test", true}, PatternCase{u"a.b.test", true},
        PatternCase{u"ab.ab.test", true}, PatternCase{u"abc.test/path", true},
        PatternCase{u"abc.test:8080", true}, PatternCase{u"abc.te1", true},
        PatternCase{u"abc.de_f.test", true}, PatternCase{u"abc.de-.test", true},
        PatternCase{u"abc.de.t", true}, PatternCase{u"1.2.3.4.test", true},
        PatternCase{u"a..b.test", true}, PatternCase{u"abc.te#x", true},
        PatternCase{u"ABC.TEST", true}, PatternCase{u"AbC.TeSt", true},
        PatternCase{u"abc.te~", true},
        // Refused.
        PatternCase{u"", false}, PatternCase{u"ab.test", false}, PatternCase{u"abc.test!", false},
        PatternCase{u"abc.test ", false}, PatternCase{u" abc.test", false},
        PatternCase{u"abc.te\"", false}, PatternCase{u"a_b.test", false},
        PatternCase{u"abc-.test", false}, PatternCase{u"-abc.test", false},
        PatternCase{u"abc.t", false}, PatternCase{u"abc..test", false},
        PatternCase{u"abc.t1est", false}, PatternCase{u"12.34.56.78", false},
        PatternCase{u"localhost", false}, PatternCase{u"x", false},
        // Line ends: "$" holds only at the very end, so a final newline is refused.
        PatternCase{u"abc.test\n", false}, PatternCase{u"abc.test\r\n", false},
        PatternCase{u"abc.test\r", false}, PatternCase{u"abc.test\u2028", false},
        PatternCase{u"abc.test\nabc.test", false}, PatternCase{u"\nabc.test", false},
        PatternCase{std::u16string(u"abc.test\0x", 10), false},
        PatternCase{std::u16string(u"ab\0.test", 8), false},
        // Only ASCII letters count, and only ASCII letters fold.
        PatternCase{u"abc.te\u017F", false},  // LATIN SMALL LETTER LONG S folds to S in Unicode
        PatternCase{u"abc.\u212Aa", false},   // KELVIN SIGN folds to k in Unicode
        PatternCase{u"ab\u00E9.test", false}, PatternCase{u"abc.t\u00E9st", false},
        PatternCase{u"\u4F8B\u5B50.test", false}, PatternCase{u"abc.test\u00A0", false},
        PatternCase{u"abc.te\uFF41", false},  // fullwidth a after the two letters
        PatternCase{u"\uFF11\uFF12\uFF13.test", false},
        PatternCase{u"abc.te\xD800", false}));  // unpaired surrogate in the tail

class AddressPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(AddressPatternTest, ReadsTheAddressPatternAsEcmaScriptDoes) {
    const auto& [text, matches] = GetParam();
    EXPECT_EQ(TestPattern(AddressPattern, text), matches) << Printable(text);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressPatternTest,
    ::testing::Values(PatternCase{u"127.0.0.1", true}, PatternCase{u"0.0.0.0", true},
                      PatternCase{u"255.255.255.255", true}, PatternCase{u"001.2.3.4", true},
                      PatternCase{u"000.000.000.000", true}, PatternCase{u"199.249.250.99", true},
                      PatternCase{u"10.20.30.40", true},
                      // Refused.
                      PatternCase{u"", false}, PatternCase{u"01.2.3.4", false},
                      PatternCase{u"00.0.0.0", false}, PatternCase{u"256.1.1.1", false},
                      PatternCase{u"1.2.3.260", false}, PatternCase{u"1.2.3", false},
                      PatternCase{u"1.2.3.4.5", false}, PatternCase{u"1.2.3.4 ", false},
                      PatternCase{u" 1.2.3.4", false}, PatternCase{u"1.2.3.4\n", false},
                      PatternCase{u"1.2.3.4\r\n", false}, PatternCase{u"1.2.3.4\u2028", false},
                      PatternCase{std::u16string(u"1.2.3.4\0", 8), false},
                      PatternCase{u"1.2.3.a", false}, PatternCase{u"1..2.3", false},
                      PatternCase{u"1.2.3.\uFF14", false},    // fullwidth digit four
                      PatternCase{u"1.2.3.\u0664", false},    // Arabic-Indic digit four
                      PatternCase{u"1.2.3.\u00B2", false}));  // superscript two

TEST(TestPatternTest, FoldsAsciiCaseOnly) {
    EXPECT_TRUE(TestPattern(u"^abc$", u"ABC"));
    EXPECT_TRUE(TestPattern(u"^[A-C]+$", u"abc"));
    EXPECT_FALSE(TestPattern(u"^s$", u"\u017F"));
    EXPECT_FALSE(TestPattern(u"^k$", u"\u212A"));
    EXPECT_FALSE(TestPattern(u"^\u00E9$", u"\u00C9"));
}

TEST(TestPatternTest, ReadsOctalEscapesInAClassAsCharacterCodes) {
    EXPECT_TRUE(TestPattern(u"^[\\43-\\176]+$", u"#~AZaz09"));
    EXPECT_FALSE(TestPattern(u"^[\\43-\\176]$", u"\""));    // 0x22, just below
    EXPECT_FALSE(TestPattern(u"^[\\43-\\176]$", u"\x7F"));  // just above
}

TEST(TestPatternTest, FindsAMatchAnywhereWhenNotAnchored) {
    EXPECT_TRUE(TestPattern(u"b", u"abc"));
    EXPECT_FALSE(TestPattern(u"d", u"abc"));
}

TEST(TestPatternTest, HandlesBackReferencesThroughTheBacktrackingMatcher) {
    EXPECT_TRUE(TestPattern(u"^(a+)b\\1$", u"aabaa"));
    EXPECT_FALSE(TestPattern(u"^(a+)b\\1$", u"aaba"));
}

TEST(TestPatternTest, PatternThatDoesNotCompileIsAnError) {
    EXPECT_THROW(TestPattern(u"^(abc$", u"abc"), PatternError);
    EXPECT_THROW(TestPattern(u"[z-a]", u"abc"), PatternError);
}

TEST(TestPatternTest, BacktrackingGiveUpIsAnErrorNeverNoMatch) {
    // Catastrophic backtracking with a back-reference forces the backtracking matcher.
    const std::u16string text = std::u16string(40, u'a') + u"!";
    try {
        const bool matched = TestPattern(u"^(a|a)*(a|a)*(a|a)*\\1$", text);
        EXPECT_FALSE(matched);  // only a definite answer may come back
    } catch (const PatternError& e) {
        EXPECT_FALSE(e.Message().empty());
    }
}

// A short text on which backtracking would take exponential time still gets its exact answer,
// from the matcher whose work grows with the text alone.
TEST(TestPatternTest, AnswersExactlyWhereBacktrackingWouldExplode) {
    const std::u16string as(30, u'a');
    EXPECT_FALSE(TestPattern(u"^(a+)+b$", as));
    EXPECT_FALSE(TestPattern(u"^(a+)+b$", as + u"c"));
    EXPECT_TRUE(TestPattern(u"^(a+)+b$", as + u"b"));
}

// Inputs of a million characters get an exact answer; the benchmarks show it is fast.
TEST(TestPatternTest, AnswersExactlyOnMillionCharacterInputs) {
    const std::size_t n = 1'000'000;
    const std::u16string half(n / 2, u'a');
    EXPECT_FALSE(TestPattern(DomainPattern, half + u"." + half + u"!"));
    EXPECT_TRUE(TestPattern(DomainPattern, half + u".ab" + half));

    std::u16string dotted;
    while (dotted.size() < n) {
        dotted += u"a.";
    }
    EXPECT_FALSE(TestPattern(DomainPattern, dotted + u"!"));
    EXPECT_TRUE(TestPattern(DomainPattern, u"abc.te" + std::u16string(n, u'#')));
    EXPECT_FALSE(TestPattern(DomainPattern, u"abc.te" + std::u16string(n, u'#') + u"\n"));
    EXPECT_FALSE(TestPattern(AddressPattern, std::u16string(n, u'1')));
    EXPECT_FALSE(TestPattern(AddressPattern, u"1.2.3.4" + std::u16string(n, u'4')));
}

// Random texts near the add's two patterns: a name part, a dot, letters and a tail, or four
// numbers with dots, each changed here and there by a piece that matters to the patterns.
class NearPatternTexts {
  public:
    std::u16string Next() {
        std::u16string text;
        const std::size_t kind = Pick(3);
        if (kind == 0) {
            for (std::size_t n = 1 + Pick(30); n > 0; --n) {
                text += NameParts[Pick(std::size(NameParts))];
            }
            text += u'.';
            for (std::size_t n = Pick(4); n > 0; --n) {
                text += NameParts[Pick(3)];  // letters
            }
            for (std::size_t n = Pick(20); n > 0; --n) {
                text += Pieces[Pick(std::size(Pieces))];
            }
        } else if (kind == 1) {
            for (std::size_t n = 0; n < 4; ++n) {
                text += n > 0 ? u"." : u"";
                text += Numbers[Pick(std::size(Numbers))];
            }
        } else {
            for (std::size_t n = 1 + Pick(40); n > 0; --n) {
                text += Pieces[Pick(std::size(Pieces))];
            }
        }
        if (Pick(3) == 0 && !text.empty()) {
            text.replace(Pick(text.size()), 1, Pieces[Pick(std::size(Pieces))]);
        }
        return text;
    }

  private:
    static constexpr std::u16string_view NameParts[] = {u"a", u"Zq", u"bc", u"0", u"9", u"-", u"."};
    static constexpr std::u16string_view Pieces[] = {
        u"a", u"Z",  u"0",    u"9",      u"-",      u".",      u".",  u"_", u"#",  u"~",  u"!",
        u" ", u"\"", u"\x7F", u"\u00E9", u"\uFF41", u"\u212A", u"ab", u"1", u"25", u"\n", u"/x"};
    static constexpr std::u16string_view Numbers[] = {
        u"0",   u"1",   u"9",   u"10",  u"99",  u"01",  u"00", u"001",
        u"199", u"200", u"249", u"250", u"255", u"256", u"2",  u"25"};

    std::size_t Pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

    std::mt19937 random_{20261223};
};

// The add's two patterns are read without the engine (fixed_patterns.h); on texts near them,
// of every length around the blocks that they are read in, they answer as the engine does on
// the same pattern, which a group around it hides from that path.
TEST(TestPatternTest, TheAddsPatternsAnswerAsTheEngineDoes) {
    NearPatternTexts texts;
    int matched[2] = {0, 0};
    for (int i = 0; i < 100'000; ++i) {
        const std::u16string text = texts.Next();
        int which = 0;
        for (const std::u16string_view pattern : {DomainPattern, AddressPattern}) {
            const bool expected = TestPattern(u"(?:" + std::u16string(pattern) + u")", text);
            matched[which++] += expected ? 1 : 0;
            ASSERT_EQ(TestPattern(pattern, text), expected) << Printable(text);
        }
    }
    EXPECT_GT(matched[0], 1000);  // the texts reach both answers for both patterns
    EXPECT_GT(matched[1], 1000);
}

}  // namespace
}  // namespace torvane

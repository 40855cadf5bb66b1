/*
 * Runs argument lists through JoinCommandLine::Parse and compares what it made of them: the
 * outcome, then the script, flags and values of a run, or the text of an error. Each case parses
 * into a fresh object, and the getters are asked only after Parse has returned. Error texts are
 * rebuilt from the text GetJoinText gives for GetError and the two error arguments, so a changed
 * wording fails here as well. Besides the large table, one test pins which places in argv count as
 * files, and another passes its own option table to try abbreviations that fit several options.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/kerfjoin/JoinCommandLine.h"
#include "app/kerfjoin/JoinReport.h"

namespace {

// The outcome decides which fields count. A kRun row must set script, flags, output and pieces to
// real texts, "" for nothing given, because flags, output and pieces are compared with
// std::string, which must not be given a null pointer. A kWrong row needs only error, and help and
// version rows need none of them.
struct CommandLineRow {
    const char* what;
    std::vector<const char*> arguments;  // after the command's name
    JoinCommandLine::Outcome outcome;
    // For kRun: the script, "c" and "f" for --check and --force given, the
    // output, and the piece folders joined by "|".
    const char* script;
    // The letters stand in the order the test appends them, c before f, not in the order typed:
    // -fc is expected as "cf". A flag given twice still shows once.
    const char* flags;
    const char* output;
    const char* pieces;
    // For kWrong: the error line.
    const char* error;
};

const JoinCommandLine::Outcome kRun = JoinCommandLine::kRun;
const JoinCommandLine::Outcome kWrong = JoinCommandLine::kWrong;
const JoinCommandLine::Outcome kHelp = JoinCommandLine::kShowHelp;
const JoinCommandLine::Outcome kVersion = JoinCommandLine::kShowVersion;

// clang-format off
const CommandLineRow kRows[] = {
    {"the script alone", {"s.bat"}, kRun, "s.bat", "", "", "", ""},
    {"long flags", {"--check", "--force", "s.bat"}, kRun, "s.bat", "cf", "", "", ""},
    {"short flags", {"-c", "-f", "s.bat"}, kRun, "s.bat", "cf", "", "", ""},
    {"bundled flags", {"-fc", "s.bat"}, kRun, "s.bat", "cf", "", "", ""},
    {"options after the script", {"s.bat", "-f"}, kRun, "s.bat", "f", "", "", ""},
    {"a flag twice", {"-f", "--force", "s.bat"}, kRun, "s.bat", "f", "", "", ""},
    {"-o and its value apart", {"-o", "out", "s.bat"}, kRun, "s.bat", "", "out", "", ""},
    {"-o's value attached", {"-oout", "s.bat"}, kRun, "s.bat", "", "out", "", ""},
    {"a value after bundled flags", {"-fo", "out", "s.bat"}, kRun, "s.bat", "f", "out", "", ""},
    {"a value attached to a bundle", {"-foout", "s.bat"}, kRun, "s.bat", "f", "out", "", ""},
    {"--output=", {"--output=out", "s.bat"}, kRun, "s.bat", "", "out", "", ""},
    {"--output and its value apart", {"--output", "out", "s.bat"}, kRun, "s.bat", "", "out", "", ""},
    {"a value may start with a dash", {"-o", "-x", "s.bat"}, kRun, "s.bat", "", "-x", "", ""},
    {"a value may hold =", {"--output=a=b", "s.bat"}, kRun, "s.bat", "", "a=b", "", ""},
    {"the standard output", {"-o", "-", "s.bat"}, kRun, "s.bat", "", "-", "", ""},
    {"folders in order", {"-p", "e:", "--pieces=f:", "s.bat", "--pieces", "g:"}, kRun, "s.bat", "", "", "e:|f:|g:", ""},
    {"abbreviations", {"--fo", "--out=o", "--pie", "p", "s.bat"}, kRun, "s.bat", "f", "o", "p", ""},
    {"an abbreviated flag", {"--ch", "s.bat"}, kRun, "s.bat", "c", "", "", ""},
    {"-- ends the options", {"-f", "--", "-c.bat"}, kRun, "-c.bat", "f", "", "", ""},
    {"a lone dash is a script", {"-"}, kRun, "-", "", "", "", ""},

    {"--help", {"--help"}, kHelp, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-h in a bundle", {"-ch"}, kHelp, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"/?", {"/?"}, kHelp, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"help beats two scripts", {"a.bat", "b.bat", "-h"}, kHelp, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"help beats a pair that excludes", {"-c", "-o", "x", "--he"}, kHelp, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"--version", {"--vers", "s.bat"}, kVersion, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"/? after -- is a script", {"--", "/?"}, kRun, "/?", "", "", "", ""},

    {"an unknown long option", {"--quick", "--help"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: unknown option --quick\n"},
    {"an unknown option with a value", {"--quick=3", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: unknown option --quick\n"},
    {"an unknown letter in a bundle", {"-cx", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: unknown option -x\n"},
    {"a prefix of no option", {"--checks", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: unknown option --checks\n"},
    {"-o last", {"s.bat", "-o"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: -o needs PATH\n"},
    {"--output= empty", {"--output=", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: --output needs PATH\n"},
    {"--pieces last", {"s.bat", "--pie"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: --pieces needs DIR\n"},
    {"a flag given a value", {"--check=yes", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: --check takes no value\n"},
    {"-o twice", {"-o", "a", "--output=b", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: --output can be given once only\n"},
    {"--check with -o", {"-c", "-o", "a", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: -c cannot go with -o\n"},
    {"-o with --check", {"--output=a", "s.bat", "--check"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: --output cannot go with --check\n"},
    {"two scripts", {"a.bat", "b.bat", "--check"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: one script only, not also b.bat\n"},
    {"no script", {"-f"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: no script given\n"},
    {"a value is no script", {"-o", "s.bat"}, kWrong, nullptr, nullptr, nullptr, nullptr, "kerfjoin: no script given\n"},
};
// clang-format on

std::string Joined(const JoinCommandLine& line, JoinOption option) {
    // The separator goes before each value but the first, so e:, f: and g: become "e:|f:|g:" and
    // an option without values gives an empty text.
    std::string text;
    for (int k = 0; k < line.GetValueCount(option); ++k) {
        if (k > 0) text += "|";
        text += line.GetValue(option, k);
    }
    return text;
}

TEST(JoinCommandLine, Rows) {
    for (const CommandLineRow& row : kRows) {
        SCOPED_TRACE(row.what);
        // Parse takes char** as main has it, hence the casts. The pointers lead to string
        // literals, so nothing may write through them.
        std::vector<char*> argv{const_cast<char*>("kerfjoin")};
        // No null pointer is added after the last argument, unlike in main's argv, so the count
        // alone marks the end. It matters for rows such as "-o last", where the option looks for a
        // value that is not there.
        for (const char* argument : row.arguments) argv.push_back(const_cast<char*>(argument));
        JoinCommandLine line;
        const JoinCommandLine::Outcome outcome =
            line.Parse(static_cast<int>(argv.size()), argv.data());
        // A wrong outcome ends the whole test here, since the checks below choose their fields by
        // it and could otherwise read null ones.
        ASSERT_EQ(row.outcome, outcome);
        if (outcome == kWrong) {
            char error[200];
            // Both arguments are passed whatever the text uses, as printf ignores surplus ones:
            // "-c cannot go with -o" takes two, "no script given" takes none. A text too long for
            // the buffer would be cut and fail the comparison.
            snprintf(error, sizeof error, GetJoinText(line.GetError()), line.GetErrorArgument(0),
                     line.GetErrorArgument(1));
            EXPECT_STREQ(row.error, error);
        }
        // Help and version rows stop here because their remaining fields are null.
        if (outcome != kRun) continue;
        EXPECT_STREQ(row.script, line.GetScript());
        std::string flags;
        if (line.IsGiven(kOptionCheck)) flags += "c";
        if (line.IsGiven(kOptionForce)) flags += "f";
        EXPECT_EQ(row.flags, flags);
        EXPECT_EQ(row.output, Joined(line, kOptionOutput));
        EXPECT_EQ(row.pieces, Joined(line, kOptionPieces));
    }
}

// The arguments that name files are the script and the values of -o and -p,
// by their place in argv, attached values too.
TEST(JoinCommandLine, FileArguments) {
    const char* arguments[] = {"kerfjoin", "-c", "-p", "e:", "s.bat", "-pf:", "--force"};
    JoinCommandLine line;
    // The 7 is the number of entries in arguments and must change with them.
    ASSERT_EQ(kRun, line.Parse(7, const_cast<char**>(arguments)));
    ASSERT_EQ(3, line.GetFileArgumentCount());
    // The script comes first although e: stands before it in argv; the folders follow in the order
    // given. For -pf: the place is that of the whole argument, 5.
    EXPECT_EQ(4, line.GetFileArgument(0));
    EXPECT_EQ(3, line.GetFileArgument(1));
    EXPECT_EQ(5, line.GetFileArgument(2));
}

}  // namespace

namespace {

// A table where two long options share a prefix, as the next options will:
// a prefix of several is ambiguous and names them, a longer one names one,
// and a whole name wins over being the prefix of another ("--pie" is "pie",
// not "pieces").
TEST(JoinCommandLine, AmbiguousAbbreviations) {
    // The option ids only tell the rows apart here and don't match the names: --protect is asked
    // for as kOptionOutput and --pie as kOptionCheck. The row order matters too, since the
    // ambiguity error lists the names in it. A null value name makes a flag, so in "--pie s.bat"
    // the second argument is the script.
    const JoinCommandLine::OptionRow rows[] = {
        {kOptionPieces, 'p', "pieces", "DIR", JoinCommandLine::kRepeatable, 0},
        {kOptionOutput, '\0', "protect", "K", 0, 0},
        {kOptionCheck, '\0', "pie", nullptr, 0, 0},
    };
    const struct {
        std::vector<const char*> arguments;
        const char* error;  // null: read
        // Looked at only when error is null; the ambiguous lines fill it with kOptionPieces merely
        // to complete the row.
        JoinOption given;
    } kLines[] = {
        {{"--p", "x", "s.bat"},
         "kerfjoin: ambiguous option --p (--pieces, --protect, --pie)\n",
         kOptionPieces},
        {{"--pr=2", "s.bat"}, nullptr, kOptionOutput},
        {{"--pi", "s.bat"}, "kerfjoin: ambiguous option --pi (--pieces, --pie)\n", kOptionPieces},
        {{"--pie", "s.bat"}, nullptr, kOptionCheck},
        {{"--piec", "x", "s.bat"}, nullptr, kOptionPieces},
    };
    for (const auto& line : kLines) {
        std::vector<char*> argv{const_cast<char*>("kerfjoin")};
        for (const char* argument : line.arguments) argv.push_back(const_cast<char*>(argument));
        // The 3 is the number of entries in rows.
        JoinCommandLine parsed(rows, 3);
        const JoinCommandLine::Outcome outcome =
            parsed.Parse(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(line.arguments[0]);
        if (line.error != nullptr) {
            ASSERT_EQ(kWrong, outcome);
            char error[200];
            snprintf(error, sizeof error, GetJoinText(parsed.GetError()),
                     parsed.GetErrorArgument(0), parsed.GetErrorArgument(1));
            EXPECT_STREQ(line.error, error);
        } else {
            ASSERT_EQ(kRun, outcome);
            // The outcome alone would not show which option an abbreviation picked: --pr=2 must
            // set the id of --protect, and --piec that of --pieces.
            EXPECT_TRUE(parsed.IsGiven(line.given));
        }
    }
}

}  // namespace

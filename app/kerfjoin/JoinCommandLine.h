#ifndef KERFCUT_APP_KERFJOIN_JOINCOMMANDLINE_H
#define KERFCUT_APP_KERFJOIN_JOINCOMMANDLINE_H

#include "app/kerfjoin/JoinReport.h"
#include "core/CvkString.h"

// kerfjoin's options, by name; each is one row of the option table in
// JoinCommandLine.cpp, which says how it is spelt, whether it takes a value
// and what it cannot go with.
enum JoinOption {
    kOptionCheck,
    kOptionForce,
    kOptionOutput,
    kOptionPieces,
    kOptionProtect,
    kOptionRepair,
    kOptionHelp,
    kOptionVersion,
    kJoinOptionCount
};

// kerfjoin's command line, read the GNU way: short options ("-c"), bundled
// ("-cf"), a short option's value attached or next ("-oPATH", "-o PATH"),
// long options with their value after "=" or next ("--output=PATH",
// "--output PATH"), a long option shortened to any prefix that names one
// option alone ("--out"), options and the script in any order, and "--"
// ending the options. Windows' "/?" asks for the help as "-h" does. Reading
// prints nothing: a wrong command line leaves its text (a JoinText) and its
// arguments for the caller to print.
class JoinCommandLine {
public:
    // What the command line asks for.
    enum Outcome { kRun, kShowHelp, kShowVersion, kWrong };

    // What an option's row says beyond its names, combined with "|".
    static const unsigned kRepeatable = 1;  // may be given more than once
    static const unsigned kNamesFile = 2;   // its value names a file or a folder
    static const unsigned kShowsHelp = 4;   // asks for the help
    static const unsigned kShowsVersion = 8;

    // One option: its name, its short letter ('\0' for none), its long name
    // without the dashes, the name of its value in the texts (null when it
    // takes none), what else it is (k... above), and the options it cannot go
    // with, as bits 1 << JoinOption (a pair that excludes each other needs
    // saying in one of the two rows only).
    struct OptionRow {
        JoinOption option;
        char letter;
        const char* longName;
        const char* valueName;
        unsigned traits;
        unsigned excludes;
    };

    // Reads kerfjoin's own options (the table in JoinCommandLine.cpp).
    JoinCommandLine();
    // Reads the count options of rows instead, for tests of the reading.
    JoinCommandLine(const OptionRow* rows, int count);
    JoinCommandLine(const JoinCommandLine&) = delete;
    JoinCommandLine& operator=(const JoinCommandLine&) = delete;
    ~JoinCommandLine();

    // Reads argv[1] to argv[argc - 1]; the values and the script stay
    // pointers into argv. The help or the version, once met among the
    // options, is the outcome whatever follows or was wrong with the
    // options' combination, but an option that cannot be read (unknown,
    // ambiguous, a value missing or not wanted, given twice where once is
    // allowed) is wrong before anything after it is looked at. Then: exactly
    // one script, and no two options that exclude each other.
    Outcome Parse(int argc, char** argv);

    // Whether the option was given (after Parse).
    bool IsGiven(JoinOption option) const;
    // The values the option was given, in the order given.
    int GetValueCount(JoinOption option) const;
    // The option's value number index (0 to GetValueCount - 1), or null when
    // there is no such value.
    const char* GetValue(JoinOption option, int index = 0) const;
    // The script, or null before a successful Parse.
    const char* GetScript() const;

    // The arguments that name files (the script, and those that carry a
    // value naming a file or folder), by their index in argv: for
    // CheckExactArguments.
    int GetFileArgumentCount() const;
    int GetFileArgument(int index) const;

    // For kWrong: the text (a JoinText) and its two arguments (empty text
    // where the text takes fewer).
    JoinText GetError() const;
    const char* GetErrorArgument(int index) const;

private:
    // One value, as given: its option, its text and its argument's index.
    struct GivenValue {
        JoinOption option;
        const char* text;
        int argument;
    };

    Outcome Fail(JoinText text, const char* first = "", const char* second = "");
    // Reads the option of row number row, spelt spelling; its value is
    // attached (non-null) or the next argument. 0 after Fail.
    int Take(int row, const char* spelling, const char* attached, int argc, char** argv, int& i);
    int ReadLong(const char* argument, int argc, char** argv, int& i);
    int ReadShort(const char* argument, int argc, char** argv, int& i);

    const OptionRow* const rows_;
    const int rowCount_;
    bool given_[kJoinOptionCount];
    CvkString spelling_[kJoinOptionCount];  // as first given: "-o" or "--output"
    int firstGiven_[kJoinOptionCount];      // order of first appearance
    int givenCount_;
    GivenValue* values_;  // argc entries
    int valueCount_;
    int* fileArguments_;  // argc entries
    int fileArgumentCount_;
    const char* script_;
    Outcome helpOrVersion_;
    JoinText error_;
    CvkString errorArguments_[2];
};

#endif

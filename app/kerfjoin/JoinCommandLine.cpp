/*
 * Turns argv into a record of options, values and script by matching it against a table of option
 * rows. Parse walks the arguments once and hands each option to ReadLong or ReadShort, which find
 * its row and pass it to Take, where it is recorded. These readers share Parse's index, so a value
 * taken from the next argument is not read again as an option or script. Rules that span several
 * arguments, such as exclusions and the single script, are checked after the walk. The getters
 * then answer from the record.
 */
#include "app/kerfjoin/JoinCommandLine.h"

#include <string.h>

namespace {

const unsigned kRepeatable = JoinCommandLine::kRepeatable;
const unsigned kNamesFile = JoinCommandLine::kNamesFile;
const unsigned kShowsHelp = JoinCommandLine::kShowsHelp;
const unsigned kShowsVersion = JoinCommandLine::kShowsVersion;

// The bit of an option in a row's excludes.
constexpr unsigned Bit(JoinOption option) { return 1u << option; }

// A new option is a name in JoinOption and a row here; the usage text
// (JoinUsage) tells it.
// clang-format off
const JoinCommandLine::OptionRow kOptionRows[] = {
    {kOptionCheck,   'c',  "check",   nullptr, 0,                        0},
    {kOptionForce,   'f',  "force",   nullptr, 0,                        0},
    {kOptionOutput,  'o',  "output",  "PATH",  kNamesFile,               Bit(kOptionCheck)},
    {kOptionPieces,  'p',  "pieces",  "DIR",   kNamesFile | kRepeatable, 0},
    {kOptionProtect, '\0', "protect", "K",     0,                        Bit(kOptionCheck)},
    {kOptionRepair,  '\0', "repair",  nullptr, 0,                        Bit(kOptionCheck) | Bit(kOptionOutput) | Bit(kOptionProtect)},
    {kOptionHelp,    'h',  "help",    nullptr, kShowsHelp,               0},
    {kOptionVersion, '\0', "version", nullptr, kShowsVersion,            0},
};
// clang-format on

const int kRowCount = static_cast<int>(sizeof kOptionRows / sizeof kOptionRows[0]);

}  // namespace

JoinCommandLine::JoinCommandLine() : JoinCommandLine(kOptionRows, kRowCount) {}

JoinCommandLine::JoinCommandLine(const OptionRow* rows, int count)
    : rows_(rows),
      rowCount_(count),
      givenCount_(0),
      values_(nullptr),
      valueCount_(0),
      fileArguments_(nullptr),
      fileArgumentCount_(0),
      script_(nullptr),
      helpOrVersion_(kRun),
      error_(kJoinTextCount) {
    // The constructor's body clears the per-option arrays; firstGiven_ means something only where
    // given_ is true.
    for (int i = 0; i < kJoinOptionCount; ++i) {
        given_[i] = false;
        firstGiven_[i] = 0;
    }
}

// Frees the two arrays only; the table rows, the script and the values' text are not owned here.
JoinCommandLine::~JoinCommandLine() {
    delete[] values_;
    delete[] fileArguments_;
}

// Returns kWrong so that Parse can fail in one statement; Take and the readers ignore the result
// and return 0, which Parse turns into kWrong.
JoinCommandLine::Outcome JoinCommandLine::Fail(JoinText text, const char* first,
                                               const char* second) {
    error_ = text;
    errorArguments_[0].Set(first);
    errorArguments_[1].Set(second);
    return kWrong;
}

int JoinCommandLine::Take(int row, const char* spelling, const char* attached, int argc,
                          char** argv, int& i) {
    const OptionRow& option = rows_[row];
    // Only an option with a value is refused the second time: "-c -c" passes, while "-o a -o b"
    // stops at the second "-o".
    if (given_[option.option] && option.valueName != nullptr &&
        (option.traits & kRepeatable) == 0) {
        Fail(kOptionTwice, spelling);
        return 0;
    }
    // The first spelling and position are kept, since a later exclusion error quotes the options
    // as first typed and in that order.
    if (!given_[option.option]) {
        given_[option.option] = true;
        spelling_[option.option].Set(spelling);
        firstGiven_[option.option] = givenCount_++;
    }
    if (option.traits & kShowsHelp) helpOrVersion_ = kShowHelp;
    if (option.traits & kShowsVersion) helpOrVersion_ = kShowVersion;
    if (option.valueName == nullptr) return 1;
    int argument = i;
    const char* value = attached;
    // The next argument is taken as it stands, even when it starts with a dash: "-o -c" gives the
    // value "-c". An attached value, even an empty one as in "--output=", keeps the next argument
    // from being used.
    if (value == nullptr && i + 1 < argc) {
        argument = ++i;
        value = argv[argument];
    }
    // An empty value names nothing: "-o ''" is as wrong as "-o" last.
    if (value == nullptr || value[0] == '\0') {
        Fail(kOptionNeedsValue, spelling, option.valueName);
        return 0;
    }
    // The index is that of the argument holding the value: i itself for "-oPATH", the one after
    // for "-o PATH".
    values_[valueCount_++] = GivenValue{option.option, value, argument};
    if (option.traits & kNamesFile) fileArguments_[fileArgumentCount_++] = argument;
    return 1;
}

int JoinCommandLine::ReadLong(const char* argument, int argc, char** argv, int& i) {
    const char* const name = argument + 2;
    const char* const equals = strchr(name, '=');
    const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
    CvkString typed;
    typed.Set(argument);
    // Cuts "=value" off, so that an error on "--outptu=x" quotes "--outptu"; the 2 counts the
    // dashes.
    typed.GetText()[length + 2] = '\0';
    // An exact name wins; otherwise a prefix must name one option alone.
    int found = -1;
    int matches = 0;
    CvkString candidates;
    for (int row = 0; row < rowCount_; ++row) {
        const char* const longName = rows_[row].longName;
        if (strncmp(longName, name, length) != 0) continue;
        // The first length characters are equal here, so longName has at least that many and this
        // index stays within it.
        if (longName[length] == '\0') {
            found = row;
            matches = 1;
            break;
        }
        found = row;
        ++matches;
        if (!candidates.IsEmpty()) candidates.Append(", ");
        candidates.Append("--");
        candidates.Append(longName);
    }
    if (matches == 0) {
        Fail(kUnknownOption, typed.GetText());
        return 0;
    }
    // With kerfjoin's table "--p" matches two rows and the error lists "--pieces, --protect",
    // while "--pr" matches protect alone.
    if (matches > 1) {
        Fail(kAmbiguousOption, typed.GetText(), candidates.GetText());
        return 0;
    }
    CvkString spelling("--");
    spelling.Append(rows_[found].longName);
    if (equals != nullptr && rows_[found].valueName == nullptr) {
        Fail(kOptionTakesNoValue, spelling.GetText());
        return 0;
    }
    return Take(found, spelling.GetText(), equals != nullptr ? equals + 1 : nullptr, argc, argv, i);
}

int JoinCommandLine::ReadShort(const char* argument, int argc, char** argv, int& i) {
    for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
        char spelling[3] = {'-', *letter, '\0'};
        int found = -1;
        for (int row = 0; row < rowCount_; ++row) {
            if (rows_[row].letter == *letter) found = row;
        }
        if (found < 0) {
            Fail(kUnknownOption, spelling);
            return 0;
        }
        // An option with a value ends the bundle, because whatever letters follow belong to that
        // value.
        if (rows_[found].valueName != nullptr) {
            // The rest of the argument, if any, is the value: "-oPATH", "-cfoPATH".
            return Take(found, spelling, letter[1] != '\0' ? letter + 1 : nullptr, argc, argv, i);
        }
        if (!Take(found, spelling, nullptr, argc, argv, i)) return 0;
        // Letters after one that asks for help or the version are not looked at, so "-hx" shows
        // the help although x is unknown.
        if (helpOrVersion_ != kRun) return 1;
    }
    return 1;
}

JoinCommandLine::Outcome JoinCommandLine::Parse(int argc, char** argv) {
    delete[] values_;
    delete[] fileArguments_;
    // An argument yields at most one value, and argv[0] and the script yield none, so argc entries
    // also leave room for the script's own index.
    values_ = new GivenValue[argc > 0 ? argc : 1];
    fileArguments_ = new int[argc > 0 ? argc : 1];
    const char* extraScript = nullptr;
    int scriptArgument = 0;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* const argument = argv[i];
        // A lone "-" is not an option and goes on to be taken as the script.
        const bool option = !optionsEnd && argument[0] == '-' && argument[1] != '\0';
        // Tested before the long options, since ReadLong would see an empty name, which is a
        // prefix of every row.
        if (!optionsEnd && strcmp(argument, "--") == 0) {
            optionsEnd = true;
        } else if (!optionsEnd && strcmp(argument, "/?") == 0) {
            return kShowHelp;
        } else if (option && argument[1] == '-') {
            if (!ReadLong(argument, argc, argv, i)) return kWrong;
        } else if (option) {
            if (!ReadShort(argument, argc, argv, i)) return kWrong;
        } else if (script_ == nullptr) {
            script_ = argument;
            scriptArgument = i;
        } else if (extraScript == nullptr) {
            // An extra script is only remembered here, so that a later "-h" still shows the help.
            extraScript = argument;
        }
        if (helpOrVersion_ != kRun) return helpOrVersion_;
    }
    for (int row = 0; row < rowCount_; ++row) {
        const JoinOption option = rows_[row].option;
        if (!given_[option]) continue;
        for (int other = 0; other < kJoinOptionCount; ++other) {
            if ((rows_[row].excludes & Bit(static_cast<JoinOption>(other))) == 0) continue;
            if (!given_[other]) continue;
            // For "--check -o x" the rule sits in the output row, yet the error names "--check"
            // first, as typed.
            const bool rowFirst = firstGiven_[option] < firstGiven_[other];
            const char* const mine = spelling_[option].GetText();
            const char* const theirs = spelling_[other].GetText();
            return Fail(kOptionsExclude, rowFirst ? mine : theirs, rowFirst ? theirs : mine);
        }
    }
    if (extraScript != nullptr) return Fail(kOneScriptOnly, extraScript);
    if (script_ == nullptr) return Fail(kNoScript);
    // The script first: it is the argument most often typed.
    for (int k = fileArgumentCount_; k > 0; --k) fileArguments_[k] = fileArguments_[k - 1];
    // For "-o out script" the list becomes 3, 2: the script's index, then the output's.
    fileArguments_[0] = scriptArgument;
    ++fileArgumentCount_;
    return kRun;
}

bool JoinCommandLine::IsGiven(JoinOption option) const { return given_[option]; }

int JoinCommandLine::GetValueCount(JoinOption option) const {
    int count = 0;
    for (int k = 0; k < valueCount_; ++k) {
        if (values_[k].option == option) ++count;
    }
    return count;
}

const char* JoinCommandLine::GetValue(JoinOption option, int index) const {
    for (int k = 0; k < valueCount_; ++k) {
        // The index counts down only on values of this option, so other options' values in between
        // don't matter; a negative index finds nothing.
        if (values_[k].option == option && index-- == 0) return values_[k].text;
    }
    return nullptr;
}

const char* JoinCommandLine::GetScript() const { return script_; }

int JoinCommandLine::GetFileArgumentCount() const { return fileArgumentCount_; }

// The index is not checked: it must be from 0 to GetFileArgumentCount() - 1.
int JoinCommandLine::GetFileArgument(int index) const { return fileArguments_[index]; }

// Holds kJoinTextCount, which is no text, until something fails.
JoinText JoinCommandLine::GetError() const { return error_; }

const char* JoinCommandLine::GetErrorArgument(int index) const {
    return errorArguments_[index].GetText();
}

// The command line, the settings print-out and the usage text.
#include "frame/args.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_terminal.h"

namespace {

// Runs Config_IO and extractArgs on the options (the program name is put in front).
ARGS parse(const std::vector<std::string>& options) {
    // The pointers lead into the caller's strings and are good only while `options` lives. Several
    // tests pass a temporary list and read the fields after this function has returned, so they
    // count on ARGS holding copies of the values and no pointers into argv.
    std::vector<const char*> argv{"quendar"};
    for (const std::string& o : options) argv.push_back(o.c_str());
    ARGS a{};
    // Config_IO runs first on the fresh structure, as extractArgs reads the options into what it
    // leaves. ResetsWhatAnEarlierRunLeft keeps the same order.
    Config_IO(&a);
    // The count is narrowed to 16 bits, so a test may pass at most 32766 options beside the
    // program name. The longest list here has 5000.
    extractArgs(&a, static_cast<std::int16_t>(argv.size()), argv.data());
    return a;
}

// Padding for the header, which fills a field of 19 characters: "QUENDAR" and 12 blanks, or "ABC"
// and 16.
std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// One accepted command line and what must hold in the ARGS it gives. The check runs after the
// parse and returns nothing, so it can use the ASSERT macros.
struct OptionCase {
    std::vector<std::string> options;
    std::function<void(const ARGS&)> check;
};

TEST(ExtractArgs, Options) {
    const std::string long200(200, 'L');
    const std::string letters23 = "ABCDEFGHIJKLMNOPQRSTUVW";
    const OptionCase cases[] = {
        {{},
         [](const ARGS& a) {
             EXPECT_STREQ(a.batchFile, "");
             EXPECT_STREQ(a.burnFile, "");
             EXPECT_STREQ(a.confFile, "QUENDAR.CNF");
             EXPECT_STREQ(a.dumpFile, "QND.DMP");
             EXPECT_STREQ(a.pgmFile, "");
             EXPECT_STREQ(a.lineDevice, "");
             EXPECT_EQ(std::string(a.header), "QUENDAR" + blanks(12));
             EXPECT_EQ(a.mem.nBlocks, 0);
             EXPECT_EQ(a.eepBlks.numEepBlks, 0);
             EXPECT_EQ(a.fNames.nNames, 0);
             EXPECT_EQ(a.comments.nNames, 0);
             EXPECT_EQ(a.sel_bin_file, 0);
             EXPECT_EQ(a.sel_com_port, 0);
             EXPECT_EQ(a.NOLOAD + a.QUIET + a.HELP, 0);
             EXPECT_EQ(a.debug, -1);
         }},
        {{"-bone.bat", "-btwo.bat"}, [](const ARGS& a) { EXPECT_STREQ(a.batchFile, "two.bat"); }},
        {{"-b", "one.bat", "-b", "-two.bat"},
         [](const ARGS& a) { EXPECT_STREQ(a.batchFile, "-two.bat"); }},
        {{"-pprog.ser", "-xd.dmp", "-eexe.ser", "-l/dev/ttyUSB0"},
         [](const ARGS& a) {
             EXPECT_STREQ(a.burnFile, "prog.ser");
             EXPECT_STREQ(a.dumpFile, "d.dmp");
             EXPECT_STREQ(a.pgmFile, "exe.ser");
             EXPECT_STREQ(a.lineDevice, "/dev/ttyUSB0");
             EXPECT_EQ(a.sel_com_port, 0);
         }},
        {{"-p", "prog.ser", "-x", "d.dmp", "-e", "exe.ser", "-l", "/dev/ttyUSB0", "--"},
         [](const ARGS& a) {
             EXPECT_STREQ(a.burnFile, "prog.ser");
             EXPECT_STREQ(a.dumpFile, "d.dmp");
             EXPECT_STREQ(a.pgmFile, "exe.ser");
             EXPECT_STREQ(a.lineDevice, "/dev/ttyUSB0");
         }},
        {{"--record", "burns.jsonl"},
         [](const ARGS& a) { EXPECT_STREQ(a.recordFile, "burns.jsonl"); }},
        {{"--rec=burns.jsonl", "-p", "x.ser"},
         [](const ARGS& a) {
             EXPECT_STREQ(a.recordFile, "burns.jsonl");
             EXPECT_STREQ(a.burnFile, "x.ser");
         }},
        {{"--rpc", "-n", "-l/tmp/board"},
         [](const ARGS& a) {
             EXPECT_EQ(a.RPC + a.NOLOAD, 2);
             EXPECT_STREQ(a.lineDevice, "/tmp/board");
         }},
        {{"-qnp", "prog.ser", "--verify"},
         [](const ARGS& a) {
             EXPECT_EQ(a.QUIET + a.NOLOAD + a.VERIFY, 3);
             EXPECT_STREQ(a.burnFile, "prog.ser");
         }},
        {{"-cmy.cnf"},
         [](const ARGS& a) {
             EXPECT_STREQ(a.confFile, "my.cnf");
             EXPECT_EQ(a.sel_com_port, 9);
         }},
        {{"-s2", "-c", ""},
         [](const ARGS& a) {
             EXPECT_EQ(a.sel_com_port, 9);
             EXPECT_STREQ(a.confFile, "");
         }},
        {{"-c", "", "-s2"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 2); }},
        {{"-c", "-s2"},  // a value apart is the next argument, whatever it looks like
         [](const ARGS& a) {
             EXPECT_EQ(a.sel_com_port, 9);
             EXPECT_STREQ(a.confFile, "-s2");
         }},
        {{"-s4x"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 4); }},
        {{"-s", "3"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 3); }},
        {{"-tbin"}, [](const ARGS& a) { EXPECT_EQ(a.sel_bin_file, 1); }},
        {{"-tb", "-t", "ser"}, [](const ARGS& a) { EXPECT_EQ(a.sel_bin_file, 0); }},
        {{"-d", ""}, [](const ARGS& a) { EXPECT_EQ(a.debug, 0); }},
        {{"-d", " -12"}, [](const ARGS& a) { EXPECT_EQ(a.debug, -12); }},
        {{"-d+7"}, [](const ARGS& a) { EXPECT_EQ(a.debug, 7); }},
        {{"-d-32768"}, [](const ARGS& a) { EXPECT_EQ(a.debug, -32768); }},
        {{"-h"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"-?"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"-hxyz", "-nq"},  // letters together: -h, then -x with the rest as its value
         [](const ARGS& a) {
             EXPECT_EQ(a.HELP + a.NOLOAD + a.QUIET, 3);
             EXPECT_STREQ(a.dumpFile, "yz");
         }},
        {{"-iABC"}, [](const ARGS& a) { EXPECT_EQ(std::string(a.header), "ABC" + blanks(16)); }},
        {{"-i", ""}, [](const ARGS& a) { EXPECT_EQ(std::string(a.header), blanks(19)); }},
        {{"-i" + letters23},
         [&](const ARGS& a) { EXPECT_EQ(std::string(a.header), letters23.substr(0, 18) + " "); }},
        {{"-i" + long200},
         [&](const ARGS& a) { EXPECT_EQ(std::string(a.header), long200.substr(0, 18) + " "); }},
        {{"--help"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"--he"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"--version"},
         [](const ARGS& a) {
             EXPECT_EQ(a.VERSION, 1);
             EXPECT_EQ(a.HELP, 0);
         }},
        {{"-fa", "-f", "", "-fc"},
         [](const ARGS& a) {
             ASSERT_EQ(a.fNames.nNames, 3);
             EXPECT_STREQ(a.fNames.name[1], "");
             EXPECT_STREQ(a.fNames.name[2], "c");
         }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        test::FakeTerminal term;
        const ARGS a = parse(cases[i].options);
        EXPECT_EQ(a.usageError, 0);
        const std::string err = term.err();
        EXPECT_EQ(err.substr(0, err.find("Debug:  ")), "") << "the settings print-out aside";
        cases[i].check(a);
    }
}

// Names and comments are given in turn to show that the two lists count separately: twenty
// options, ten entries in each. An eleventh of either kind is refused, as UsageErrors shows.
TEST(ExtractArgs, FileNamesAndCommentsCollectUpToTen) {
    test::FakeTerminal term;
    std::vector<std::string> options;
    for (int i = 0; i < 10; ++i) {
        options.push_back("-ffile" + std::to_string(i));
        options.push_back("-zcomment " + std::to_string(i));
    }
    ARGS a = parse(options);
    EXPECT_EQ(a.usageError, 0);
    // The counts are asserted, not just expected, because the loop below reads ten entries from
    // both lists.
    ASSERT_EQ(a.fNames.nNames, 10);
    ASSERT_EQ(a.comments.nNames, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::string(a.fNames.name[i]), "file" + std::to_string(i));
        EXPECT_EQ(std::string(a.comments.name[i]), "comment " + std::to_string(i));
    }
}

// One ARGS goes through extractArgs several times with no new Config_IO between, so whatever is
// back at its default was put there by extractArgs itself.
TEST(ExtractArgs, ResetsWhatAnEarlierRunLeft) {
    test::FakeTerminal term;
    std::vector<const char*> argv{"quendar", "-ffirst", "-bb",      "-q",
                                  "-d3",     "-ldev",   "--verify", "-pp"};
    ARGS a{};
    Config_IO(&a);
    extractArgs(&a, static_cast<std::int16_t>(argv.size()), argv.data());
    // These two counts are set by hand to stand for work done after the first command line; the
    // second call must clear them as well.
    a.mem.nBlocks = 5;
    a.eepBlks.numEepBlks = 2;
    // The program name alone: with no option to overwrite a field, a value left from the first
    // call would show.
    const char* again[] = {"quendar"};
    extractArgs(&a, 1, again);
    EXPECT_EQ(a.fNames.nNames, 0);
    EXPECT_EQ(a.mem.nBlocks, 0);
    EXPECT_EQ(a.eepBlks.numEepBlks, 0);
    EXPECT_STREQ(a.batchFile, "");
    EXPECT_STREQ(a.lineDevice, "");
    EXPECT_EQ(a.QUIET + a.VERIFY, 0);
    // Back to -1 and not to 0: level 0 already turns the settings print-out on, so a cleared field
    // would not do as the default.
    EXPECT_EQ(a.debug, -1);
    // A refused command line leaves nothing behind for the next one either.
    const char* bad[] = {"quendar", "-V"};
    extractArgs(&a, 2, bad);
    EXPECT_EQ(a.usageError, 1);
    extractArgs(&a, 1, again);
    EXPECT_EQ(a.usageError, 0);
}

// Fills the lists and fields to their limits and then goes well beyond them. The lengths read back
// show where each value was ended.
TEST(ExtractArgs, ManyArgumentsOverrunNothing) {
    test::FakeTerminal term;
    // Ten names of exactly 50 characters: the list is full and so is every entry, and nothing is
    // refused yet.
    std::vector<std::string> options(10, "-f" + std::string(50, 'n'));
    options.push_back("-z");
    options.push_back(std::string(5000, 'z'));
    options.push_back("-i" + std::string(5000, 'h'));
    ARGS a = parse(options);
    EXPECT_EQ(a.fNames.nNames, 10);
    EXPECT_EQ(a.comments.nNames, 1);
    // The comment of 5000 characters is cut to 50, and the header below to its 19. Both are
    // shortened with no usage error, unlike names.
    EXPECT_EQ(std::strlen(a.comments.name[0]), 50u);
    EXPECT_EQ(std::strlen(a.header), 19u);
    // 5000 names, 5001 arguments with the program name, still within the 16-bit count. The
    // eleventh is refused and the ten before it stay held.
    options.assign(5000, "-fn");
    a = parse(options);
    EXPECT_EQ(a.fNames.nNames, 10);
    EXPECT_EQ(a.usageError, 1);
}

// The first argument that cannot be used ends the reading: one line naming it, where help is,
// and nothing else (no settings print-out, even when asked for first).
TEST(ExtractArgs, UsageErrors) {
    const std::string try_ = "\nTry 'quendar --help'.\n";
    std::vector<std::string> elevenNames, elevenComments;
    for (int i = 0; i < 11; ++i) {
        elevenNames.push_back("-ff" + std::to_string(i));
        elevenComments.push_back("-zc" + std::to_string(i));
    }
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"-d0", "-V"}, "quendar: unknown option '-V'"},
        {{"-nq", "-S1"}, "quendar: unknown option '-S'"},
        {{"-nXq"}, "quendar: unknown option '-X'"},
        {{"-"}, "quendar: '-' is not an option, and quendar takes no other arguments"},
        {{"--verbose"}, "quendar: unknown option '--verbose'"},
        {{"--ver"}, "quendar: option '--ver' is ambiguous (--verify, --version)"},
        {{"--help=yes"}, "quendar: option '--help' takes no value"},
        {{"--vers=1"}, "quendar: option '--version' takes no value"},
        {{"-p"}, "quendar: option '-p' needs a value"},
        {{"-q", "-d"}, "quendar: option '-d' needs a value"},
        {{"-s7"}, "quendar: -s '7': the port selection is 1, 2, 3 or 4"},
        {{"-s", ""}, "quendar: -s '': the port selection is 1, 2, 3 or 4"},
        {{"-s3", "-s0"}, "quendar: -s '0': the port selection is 1, 2, 3 or 4"},
        {{"-tx"}, "quendar: -t 'x': the file type is b (raw .bin) or s (hex text .ser)"},
        {{"-tB"}, "quendar: -t 'B': the file type is b (raw .bin) or s (hex text .ser)"},
        {{"-dabc"}, "quendar: -d 'abc': not a number from -32768 to 32767"},
        {{"-d  -12x"}, "quendar: -d '  -12x': not a number from -32768 to 32767"},
        {{"-d70000"}, "quendar: -d '70000': not a number from -32768 to 32767"},
        {{"-d", "-p", "x"}, "quendar: -d '-p': not a number from -32768 to 32767"},
        {elevenNames, "quendar: -f 'f10': ten file names are held already"},
        {elevenComments, "quendar: -z 'c10': ten comments are held already"},
        {{"-l", ""}, "quendar: -l: no device named"},
        {{"-l/dev/ttyUSB0", "-p", "demo.ser", "prog.ser"},
         "quendar: 'prog.ser' is not an option, and quendar takes no other arguments"},
        {{"-q", "--", "-p", "demo.ser"},
         "quendar: '-p' is not an option, and quendar takes no other arguments"},
        {{"--verify"}, "quendar: --verify checks a burn: it needs -p"},
        {{"--record"}, "quendar: option '--record' needs a value"},
        {{"-q", "--rec"}, "quendar: option '--rec' needs a value"},
        {{"--record="}, "quendar: --record: no file named"},
        {{"--record", std::string(PATH_MAX, 'r')},
         "quendar: --record: the name is 4096 characters, more than the 4095 it may have; "
         "refused"},
        {{"-px", "--verify", "-V"}, "quendar: unknown option '-V'"},
        {{"--rpc", "-p", "prog.ser"},
         "quendar: --rpc answers requests on standard input: it takes no -p"},
        {{"-bjob.bat", "--rpc"},
         "quendar: --rpc answers requests on standard input: it takes no -b"},
        {{"--rpc=1"}, "quendar: option '--rpc' takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
        test::FakeTerminal term;
        const ARGS a = parse(c.options);
        EXPECT_EQ(term.err(), c.err + try_);
        EXPECT_EQ(term.out(), "");
        EXPECT_EQ(a.usageError, 1);
    }
}

// Comments are cut where names are refused: the run goes on with usageError at 0, and the warning
// has no pointer to the help text.
TEST(ExtractArgs, ACommentLongerThanItsFieldIsCutWithAWarning) {
    test::FakeTerminal term;
    // 51 characters, one more than the field holds. The warning quotes the comment uncut.
    const std::string comment(51, 'c');
    const ARGS a = parse({"-z", comment});
    EXPECT_EQ(a.usageError, 0);
    EXPECT_EQ(std::string(a.comments.name[0]), comment.substr(0, 50));
    EXPECT_EQ(term.err(), "quendar: warning: -z '" + comment + "': comment cut to 50 characters\n");
}

// A cut name could open another file: a name that does not fit is refused, naming the option,
// and the field keeps its default. One that just fits is taken. A device path may be as long
// as the system allows.
TEST(ExtractArgs, NamesLongerThanTheirFieldAreRefused) {
    // `fits` is the longest length the option takes, and `field` reads the value back as a string.
    struct Case {
        char letter;
        std::size_t fits;
        std::function<std::string(const ARGS&)> field;
    };
    // -i and -z are left out as they cut long values. The row for -f has no default to keep, so
    // its reader gives an empty string while the list is empty.
    const Case cases[] = {
        {'b', 79, [](const ARGS& a) { return std::string(a.batchFile); }},
        {'c', 79, [](const ARGS& a) { return std::string(a.confFile); }},
        {'e', 79, [](const ARGS& a) { return std::string(a.pgmFile); }},
        {'l', PATH_MAX - 1, [](const ARGS& a) { return std::string(a.lineDevice); }},
        {'p', 79, [](const ARGS& a) { return std::string(a.burnFile); }},
        {'x', 79, [](const ARGS& a) { return std::string(a.dumpFile); }},
        {'f', 50,
         [](const ARGS& a) { return a.fNames.nNames ? std::string(a.fNames.name[0]) : ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        test::FakeTerminal term;
        const std::string opt = std::string("-") + c.letter;
        // The default comes from a parse without options, so the table need not repeat it.
        const std::string defaultValue = c.field(parse({}));
        const std::string fits(c.fits, 'n');
        // The longest name is given as a separate argument and the one too long is joined to its
        // letter, so both forms pass the length check.
        ARGS a = parse({opt, fits});
        EXPECT_EQ(c.field(a), fits);
        EXPECT_EQ(a.usageError, 0);
        EXPECT_EQ(term.err(), "");
        // One character too many: for -b that is 80 against 79. The message must give both
        // numbers.
        a = parse({opt + fits + "x"});
        EXPECT_EQ(c.field(a), defaultValue);
        EXPECT_EQ(a.usageError, 1);
        EXPECT_EQ(term.err(), "quendar: " + opt + ": the name is " + std::to_string(c.fits + 1) +
                                  " characters, more than the " + std::to_string(c.fits) +
                                  " it may have; refused\nTry 'quendar --help'.\n");
    }
}

// A blank would end the name at the loop's BA prompt: the name is a value quendar cannot use.
TEST(ExtractArgs, ABatchNameWithABlankIsAUsageError) {
    test::FakeTerminal term;
    // The first -b is good and the second is not: an acceptable name given earlier does not save
    // the command line.
    const ARGS a = parse({"-bone.bat", "-bmy job.bat"});
    EXPECT_EQ(a.usageError, 1);
    EXPECT_EQ(term.err(),
              "quendar: -b 'my job.bat': a batch file name cannot hold a blank\n"
              "Try 'quendar --help'.\n");
}

// An environment variable set (or unset, for null) while the test runs; as it was afterwards.
class EnvVariable {
  public:
    EnvVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied at once, because the setenv or unsetenv below may make the
        // pointer from getenv invalid.
        if (const char* before = std::getenv(name)) before_ = before;
        // Null and "" differ: null removes the variable, while "" leaves it set but empty. The
        // tables below try both.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back what the constructor found. Two objects for one variable must therefore end in the
    // reverse order of their making, which nested scopes give.
    ~EnvVariable() {
        if (before_)
            setenv(name_, before_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // The pointer is kept, not the text, so the name must outlive the object; the tests pass
    // literals.
    const char* name_;
    // Empty when the variable was not set before, which the destructor must tell from a variable
    // set to "".
    std::optional<std::string> before_;
};

// QUENDAR_LINE while the test runs.
struct LineVariable : EnvVariable {
    // setenv copies the text, so `value` may come from a temporary string.
    explicit LineVariable(const char* value) : EnvVariable("QUENDAR_LINE", value) {}
};

// The variable names the line where neither -l nor -s does (and says so); a configuration
// file's I/O base gives way to it.
TEST(ExtractArgs, QuendarLineNamesTheLineWhereTheCommandLineDoesNot) {
    struct Case {
        const char* variable;
        std::vector<std::string> options;
        std::string device;
        std::int16_t port;
        std::int16_t fromEnv;
    };
    const Case cases[] = {
        {"/dev/ttyACM0", {}, "/dev/ttyACM0", 0, 1},
        {"/dev/ttyACM0", {"-c", "my.cnf"}, "/dev/ttyACM0", 9, 1},
        {"/dev/ttyACM0", {"-l", "/dev/ttyUSB1"}, "/dev/ttyUSB1", 0, 0},
        {"/dev/ttyACM0", {"-s2"}, "", 2, 0},
        {"/dev/ttyACM0", {"-s2", "-c", "my.cnf"}, "/dev/ttyACM0", 9, 1},
        {"", {}, "", 0, 0},
        {nullptr, {}, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " " +
                     (c.options.empty() ? "" : c.options[0]));
        LineVariable line(c.variable);
        test::FakeTerminal term;
        const ARGS a = parse(c.options);
        EXPECT_STREQ(a.lineDevice, c.device.c_str());
        EXPECT_EQ(a.sel_com_port, c.port);
        EXPECT_EQ(a.lineFromEnv, c.fromEnv);
        EXPECT_EQ(a.usageError, 0);
    }
    LineVariable tooLong(std::string(PATH_MAX, 'd').c_str());
    test::FakeTerminal term;
    const ARGS a = parse({});
    EXPECT_EQ(a.usageError, 1);
    EXPECT_STREQ(a.lineDevice, "");
    EXPECT_EQ(term.err().rfind("quendar: QUENDAR_LINE: the name is 4096 characters", 0), 0u)
        << term.err();
}

// The variable names the record file where --record does not; empty names none.
TEST(ExtractArgs, QuendarRecordNamesTheRecordWhereTheCommandLineDoesNot) {
    struct Case {
        const char* variable;
        std::vector<std::string> options;
        std::string record;
    };
    // The option wins over the variable. An empty variable counts as unset here, while an empty
    // value given to --record is a usage error.
    const Case cases[] = {
        {"all.jsonl", {}, "all.jsonl"},
        {"all.jsonl", {"--record", "mine.jsonl"}, "mine.jsonl"},
        {"", {}, ""},
        {nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        EnvVariable record("QUENDAR_RECORD", c.variable);
        test::FakeTerminal term;
        const ARGS a = parse(c.options);
        EXPECT_STREQ(a.recordFile, c.record.c_str());
        EXPECT_EQ(a.usageError, 0);
    }
}

// --reset takes every well-formed sequence as written, --reset-command its command whole, and
// --after what follows the burn; QUENDAR_RESET stands in only where neither reset is given.
TEST(ExtractArgs, ResetOptions) {
    struct Case {
        const char* variable;  // QUENDAR_RESET
        std::vector<std::string> options;
        std::string sequence, command;
        AfterBurn after;
    };
    const Case cases[] = {
        {nullptr, {}, "", "", AfterBurn::Nothing},
        {nullptr,
         {"--reset", "-dtr,rts,wait:50,-rts"},
         "-dtr,rts,wait:50,-rts",
         "",
         AfterBurn::Nothing},
        {nullptr, {"--reset=dtr"}, "dtr", "", AfterBurn::Nothing},
        {nullptr,
         {"--reset", "break:1,wait:60000,rts,-dtr"},
         "break:1,wait:60000,rts,-dtr",
         "",
         AfterBurn::Nothing},
        {nullptr, {"--reset", "dtr", "--reset", "-rts"}, "-rts", "", AfterBurn::Nothing},
        {nullptr,
         {"--reset-command", "gpioset gpiochip0 17=0; sleep 0.1"},
         "",
         "gpioset gpiochip0 17=0; sleep 0.1",
         AfterBurn::Nothing},
        {nullptr, {"--reset-c=relay $QUENDAR_LINE"}, "", "relay $QUENDAR_LINE", AfterBurn::Nothing},
        {nullptr, {"-px.ser", "--after", "boot"}, "", "", AfterBurn::Boot},
        {nullptr, {"--after=reset", "-px.ser", "--reset", "-dtr"}, "-dtr", "", AfterBurn::Reset},
        {nullptr,
         {"--after", "reset", "-px.ser", "--reset-command", "true"},
         "",
         "true",
         AfterBurn::Reset},
        {"rts,-rts", {}, "rts,-rts", "", AfterBurn::Nothing},
        {"rts,-rts", {"--reset", "dtr"}, "dtr", "", AfterBurn::Nothing},
        {"rts,-rts", {"--reset-command", "true"}, "", "true", AfterBurn::Nothing},
        {"bogus", {"--reset-command", "true"}, "", "true", AfterBurn::Nothing},
        {"rts,-rts", {"--after", "reset", "-px.ser"}, "rts,-rts", "", AfterBurn::Reset},
        {"", {}, "", "", AfterBurn::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " " +
                     (c.options.empty() ? "" : c.options[0]));
        EnvVariable reset("QUENDAR_RESET", c.variable);
        test::FakeTerminal term;
        const ARGS a = parse(c.options);
        EXPECT_EQ(a.usageError, 0) << term.err();
        EXPECT_STREQ(a.resetSequence, c.sequence.c_str());
        EXPECT_STREQ(a.resetCommand, c.command.c_str());
        EXPECT_EQ(a.after, c.after);
    }
}

// A sequence with a step the line cannot be given, from the command line or the environment,
// and a reset that contradicts another option are usage errors that name them.
TEST(ExtractArgs, ResetUsageErrors) {
    const std::string steps =
        "; the steps are dtr, -dtr, rts, -rts, break:MS or wait:MS, comma apart";
    const std::string ms = " takes a number of milliseconds from 1 to 60000";
    struct Case {
        const char* variable;  // QUENDAR_RESET
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {nullptr, {"--reset"}, "option '--reset' needs a value"},
        {nullptr, {"--reset", ""}, "--reset '': an empty step" + steps},
        {nullptr, {"--reset", "dtr,"}, "--reset 'dtr,': an empty step" + steps},
        {nullptr, {"--reset", ",dtr"}, "--reset ',dtr': an empty step" + steps},
        {nullptr, {"--reset", "dtr,,rts"}, "--reset 'dtr,,rts': an empty step" + steps},
        {nullptr, {"--reset", "DTR"}, "--reset 'DTR': 'DTR' is no step" + steps},
        {nullptr, {"--reset", "dtr, rts"}, "--reset 'dtr, rts': ' rts' is no step" + steps},
        {nullptr, {"--reset", "+dtr"}, "--reset '+dtr': '+dtr' is no step" + steps},
        {nullptr, {"--reset", "dsr"}, "--reset 'dsr': 'dsr' is no step" + steps},
        {nullptr, {"--reset", "wait"}, "--reset 'wait': 'wait' is no step" + steps},
        {nullptr, {"--reset", "break"}, "--reset 'break': 'break' is no step" + steps},
        {nullptr, {"--reset", "wait:"}, "--reset 'wait:': 'wait:': wait" + ms},
        {nullptr, {"--reset", "wait:0"}, "--reset 'wait:0': 'wait:0': wait" + ms},
        {nullptr, {"--reset", "break:60001"}, "--reset 'break:60001': 'break:60001': break" + ms},
        {nullptr, {"--reset", "wait:-5"}, "--reset 'wait:-5': 'wait:-5': wait" + ms},
        {nullptr, {"--reset", "wait:+5"}, "--reset 'wait:+5': 'wait:+5': wait" + ms},
        {nullptr, {"--reset", "wait:5ms"}, "--reset 'wait:5ms': 'wait:5ms': wait" + ms},
        {nullptr,
         {"--reset", "wait:99999999999"},
         "--reset 'wait:99999999999': 'wait:99999999999': wait" + ms},
        {nullptr, {"--reset", "dtr:5"}, "--reset 'dtr:5': 'dtr:5' is no step" + steps},
        {nullptr, {"--reset-command", ""}, "--reset-command: no command named"},
        {nullptr,
         {"--reset", "dtr", "--reset-command", "true"},
         "--reset and --reset-command both reset the board: give one of them"},
        {nullptr,
         {"--reset-command", "true", "--reset", "dtr"},
         "--reset and --reset-command both reset the board: give one of them"},
        {nullptr, {"--rese", "dtr"}, "option '--rese' is ambiguous (--reset, --reset-command)"},
        {nullptr, {"--after", "boot"}, "--after follows a burn: it needs -p"},
        {nullptr, {"--after", "run", "-px.ser"}, "--after 'run': after a burn, boot or reset"},
        {nullptr,
         {"--after", "reset", "-px.ser"},
         "--after reset needs a reset: --reset, --reset-command or QUENDAR_RESET"},
        {"dtr;reboot", {}, "QUENDAR_RESET 'dtr;reboot': 'dtr;reboot' is no step" + steps},
        {"wait:0", {"-px.ser"}, "QUENDAR_RESET 'wait:0': 'wait:0': wait" + ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EnvVariable reset("QUENDAR_RESET", c.variable);
        test::FakeTerminal term;
        const ARGS a = parse(c.options);
        EXPECT_EQ(term.err(), "quendar: " + c.err + "\nTry 'quendar --help'.\n");
        EXPECT_EQ(a.usageError, 1);
    }
}

TEST(SettingsPrintOut, OnlyFromDebugLevel0AndOnStandardError) {
    test::FakeTerminal term;
    // Level -1 given outright and, in the next line, level -1 by default: neither prints, not even
    // with a file or -h to report.
    parse({"-bx", "-d-1"});
    parse({"-px", "-h"});
    EXPECT_EQ(term.err(), "");
    parse({"-d0"});
    // Flags, batch file, burn file and line device have no line when they are not set. The exec
    // file has one even when its name is empty, and empty lists say so in words.
    EXPECT_EQ(term.err(),
              "Debug:  0\n"
              "Header: QUENDAR            \n"
              "No file name arguments\n"
              "No EEPROM comments\n"
              "Config/Comm file:  QUENDAR.CNF\n"
              "Dump file:  QND.DMP\n"
              "Exec file:  \n"
              "Assume .ser input file\n"
              "Port: 0\n");
    EXPECT_EQ(term.out(), "");
}

TEST(SettingsPrintOut, EveryLine) {
    test::FakeTerminal term;
    parse({"-d2", "-n", "-h", "-q", "-bb.bat", "-pp.ser", "-fone", "-ftwo", "-zremark", "-cc.cnf",
           "-s3", "-xx.dmp", "-ee.ser", "-tbin", "-l/dev/ttyUSB1", "-iBOARD"});
    EXPECT_EQ(term.err(),
              "Debug:  2\n"
              "Header: BOARD              \n"
              "NOLOAD\n"
              "HELP\n"
              "QUIET\n"
              "Batch file:  b.bat\n"
              "Burn file:  p.ser\n"
              "File name 0: one\n"
              "File name 1: two\n"
              "Comment 0: remark\n"
              "Config/Comm file:  c.cnf\n"
              "Dump file:  x.dmp\n"
              "Exec file:  e.ser\n"
              "Assume .bin input file\n"
              "Port: 3\n"
              "Line device:  /dev/ttyUSB1\n");
    term.clearOutput();
    parse({"-d0", "-px.ser", "--reset", "-dtr,wait:5", "--after", "boot"});
    EXPECT_NE(term.err().find("Port: 0\nReset:  -dtr,wait:5\nAfter burn:  boot\n"),
              std::string::npos)
        << term.err();
    term.clearOutput();
    parse({"-d0", "--reset-command", "relay \x1b[2J"});
    EXPECT_NE(term.err().find("Port: 0\nReset command:  relay ?[2J\n"), std::string::npos)
        << term.err();
}

TEST(SettingsPrintOut, NumbersTenNamesFrom0To9) {
    test::FakeTerminal term;
    std::vector<std::string> options{"-d0"};
    for (int i = 0; i < 10; ++i) options.push_back("-fn" + std::to_string(i));
    parse(options);
    EXPECT_NE(term.err().find("File name 0: n0\nFile name 1: n1\n"), std::string::npos);
    // The next heading follows File name 9 at once, which shows that the list ends there and no
    // tenth number is printed.
    EXPECT_NE(term.err().find("File name 9: n9\nNo EEPROM comments\n"), std::string::npos);
}

// Names and texts from the command line and the environment reach standard error with their
// control bytes shown as '?', as the screen shows them: an escape sequence that would clear
// the operator's terminal and set its title stays text. UTF-8 passes whole.
TEST(SettingsPrintOut, ControlBytesFromOutsideAreShownAsTheScreenShowsThem) {
    const std::string esc = "\x1b[2J\x1b]0;t\a\x9b\xc2\x9b";  // 7-bit, 8-bit and UTF-8 C1 CSI
    const std::string shown = "?[2J?]0;t???";
    const std::string utf8 = "\xce\xa9mega-\xe6\x97\xa5.hex";  // Ωmega-日.hex
    const EnvVariable line("QUENDAR_LINE", ("/dev/" + esc).c_str());
    const EnvVariable record("QUENDAR_RECORD", ("r" + esc).c_str());
    test::FakeTerminal term;
    parse({"-d0", "-b" + esc, "-p" + esc, "-f" + utf8, "-f" + esc, "-z" + esc, "-x" + esc,
           "-e" + esc, "-i" + esc});
    EXPECT_EQ(term.err(),
              "Debug:  0\n"
              "Header: " +
                  shown +
                  "      \n"
                  "Batch file:  " +
                  shown +
                  "\n"
                  "Burn file:  " +
                  shown +
                  "\n"
                  "File name 0: " +
                  utf8 +
                  "\n"
                  "File name 1: " +
                  shown +
                  "\n"
                  "Comment 0: " +
                  shown +
                  "\n"
                  "Config/Comm file:  QUENDAR.CNF\n"
                  "Dump file:  " +
                  shown +
                  "\n"
                  "Exec file:  " +
                  shown +
                  "\n"
                  "Assume .ser input file\n"
                  "Port: 0\n"
                  "Line device:  /dev/" +
                  shown +
                  "\n"
                  "Record file:  r" +
                  shown + "\n");

    const test::FakeTerminal refused;
    parse({"-d0", "-c" + esc, "-s" + esc});
    parse({"-z" + esc + std::string(50, 'z')});
    EXPECT_EQ(refused.err(), "quendar: -s '" + shown +
                                 "': the port selection is 1, 2, 3 or 4\n"
                                 "Try 'quendar --help'.\n"
                                 "quendar: warning: -z '" +
                                 shown + std::string(47, 'z') +
                                 "': comment cut to 50 characters\n");
    parse({"-d0", "-c" + esc});
    EXPECT_NE(refused.err().find("Config/Comm file:  " + shown + "\n"), std::string::npos);
}

const char kQuendarUsage[] =
    "Usage:   QUENDAR             [options]\n"
    "    options\n"
    "           -b# run batch file #\n"
    "           -c# set config file\n"
    "           -d# set debug level (default -1 = off)\n"
    "           -f# specify file name arguments\n"
    "           -h  request help screen\n"
    "           -i# provide new program header string\n"
    "           -l# use serial line device # (overrides -s# and config file)\n"
    "           -n  suppress startup handshake\n"
    "           -p# burn program file #\n"
    "           -q  run quietly\n"
    "           -s# set communications configuration (# = 1, 2, 3, 4)\n"
    "                 1 - COM1 (default if config file not found)\n"
    "                 2 - COM2\n"
    "                 3 - RS232 interface\n"
    "                 4 - RS422 interface\n"
    "           -t# set file type (# = b, s) (default = s [.ser])\n"
    "           -x# set dump file (default: qnd.dmp)\n"
    "           -z# specify EEPROM comments\n"
    "           --verify   after -p#, read the program back and compare\n"
    "           --record # append one JSON line per board operation to file #\n"
    "           --reset S  reset the board by steps S before its wake-up: dtr, -dtr,\n"
    "                      rts, -rts, break:MS, wait:MS, comma apart\n"
    "           --reset-command C  reset the board by running command C\n"
    "           --after A  after -p#: boot (run the new program) or reset\n"
    "           --rpc      answer JSON-RPC requests on standard input, one a line\n"
    "           --version  show the version\n"
    "           --help     request help screen (as -h)\n";

const char kOtherUsage[] =
    "Usage:   ABC                 [options]\n"
    "    options\n"
    "           -b# run batch file #\n"
    "           -c# set comm file\n"
    "           -d# set debug level (default -1 = off)\n"
    "           -e# set executable program file (default: norvadel.ser)\n"
    "           -f# specify file name arguments\n"
    "           -h  request help screen\n"
    "           -i# provide new program header string\n"
    "           -l# use serial line device # (overrides -s# and config file)\n"
    "           -n  suppress program file download\n"
    "           -p# burn program file #\n"
    "           -q  run quietly\n"
    "           -t# set file type (# = b, s) (default = s [.ser])\n"
    "           -x# set dump file (default: qnd.dmp)\n"
    "           -z# specify EEPROM comments\n"
    "           --verify   after -p#, read the program back and compare\n"
    "           --record # append one JSON line per board operation to file #\n"
    "           --reset S  reset the board by steps S before its wake-up: dtr, -dtr,\n"
    "                      rts, -rts, break:MS, wait:MS, comma apart\n"
    "           --reset-command C  reset the board by running command C\n"
    "           --after A  after -p#: boot (run the new program) or reset\n"
    "           --rpc      answer JSON-RPC requests on standard input, one a line\n"
    "           --version  show the version\n"
    "           --help     request help screen (as -h)\n";

// Returns what printUsage writes for these options. The terminal is detached before the text is
// read, as text still pending would otherwise be missing from the result.
std::string usage(const std::vector<std::string>& options) {
    test::FakeTerminal term;
    ARGS a = parse(options);
    printUsage(&a);
    platform::setTerminal(nullptr);  // the end of the program: pending text goes out
    return term.out();
}

TEST(Usage, Texts) {
    EXPECT_EQ(usage({"-h"}), kQuendarUsage);
    EXPECT_EQ(usage({"-h", "-d5"}), kQuendarUsage);
    EXPECT_EQ(usage({"-?", "-d0"}), "Usage:   QUENDAR             [options]\n");
    // A header from outside cannot drive the terminal either.
    EXPECT_EQ(usage({"-?", "-d0", "-i\x1b[2J"}), "Usage:   ?[2J" + blanks(16) + "[options]\n");
    EXPECT_EQ(usage({"-h", "-iABC"}), kOtherUsage);
    std::string q2 = usage({"-h", "-iQUENDAR2"});
    EXPECT_EQ(q2.substr(0, 38), "Usage:   QUENDAR2            [options]");
    EXPECT_EQ(q2.substr(38), std::string(kQuendarUsage).substr(38));
    // The header must begin with the seven letters exactly as written.
    EXPECT_NE(usage({"-h", "-iquendar"}).find("-c# set comm file"), std::string::npos);
    EXPECT_NE(usage({"-h", "-iQUENDA"}).find("-c# set comm file"), std::string::npos);
    EXPECT_NE(usage({"-h", "-i QUENDAR"}).find("-c# set comm file"), std::string::npos);
}

}  // namespace

// The command line, the settings print-out and the usage text.
#include "frame/args.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_terminal.h"

namespace {

// Runs Config_IO and extractArgs on the options (the program name is put in front).
ARGS parse(const std::vector<std::string>& options) {
    std::vector<const char*> argv{"quendar"};
    for (const std::string& o : options) argv.push_back(o.c_str());
    ARGS a{};
    Config_IO(&a);
    extractArgs(&a, static_cast<std::int16_t>(argv.size()), argv.data());
    return a;
}

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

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
        {{"-bone.bat", "-bmy batch"},  // a blank would end the name at the loop's BA prompt
         [](const ARGS& a) {
             EXPECT_STREQ(a.batchFile, "one.bat");
             EXPECT_EQ(a.refused, 1);
         }},
        {{"-pprog.ser", "-xd.dmp", "-eexe.ser", "-l/dev/ttyUSB0"},
         [](const ARGS& a) {
             EXPECT_STREQ(a.burnFile, "prog.ser");
             EXPECT_STREQ(a.dumpFile, "d.dmp");
             EXPECT_STREQ(a.pgmFile, "exe.ser");
             EXPECT_STREQ(a.lineDevice, "/dev/ttyUSB0");
             EXPECT_EQ(a.sel_com_port, 0);
         }},
        {{"-cmy.cnf"},
         [](const ARGS& a) {
             EXPECT_STREQ(a.confFile, "my.cnf");
             EXPECT_EQ(a.sel_com_port, 9);
         }},
        {{"-s2", "-c"},
         [](const ARGS& a) {
             EXPECT_EQ(a.sel_com_port, 9);
             EXPECT_STREQ(a.confFile, "");
         }},
        {{"-c", "-s2"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 2); }},
        {{"-s4x"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 4); }},
        {{"-s5"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 0); }},
        {{"-s"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 0); }},
        {{"-S1"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 0); }},
        {{"-s3", "-s0"}, [](const ARGS& a) { EXPECT_EQ(a.sel_com_port, 3); }},
        {{"-tB"}, [](const ARGS& a) { EXPECT_EQ(a.sel_bin_file, 0); }},
        {{"-tbin"}, [](const ARGS& a) { EXPECT_EQ(a.sel_bin_file, 1); }},
        {{"-tb", "-tq"}, [](const ARGS& a) { EXPECT_EQ(a.sel_bin_file, 1); }},
        {{"-tb", "-tser"}, [](const ARGS& a) { EXPECT_EQ(a.sel_bin_file, 0); }},
        {{"-d"}, [](const ARGS& a) { EXPECT_EQ(a.debug, 0); }},
        {{"-dx"}, [](const ARGS& a) { EXPECT_EQ(a.debug, 0); }},
        {{"-d  -12x"}, [](const ARGS& a) { EXPECT_EQ(a.debug, -12); }},
        {{"-d+7"}, [](const ARGS& a) { EXPECT_EQ(a.debug, 7); }},
        {{"-d70000"}, [](const ARGS& a) { EXPECT_EQ(a.debug, 4464); }},  // kept in 16 bits
        {{"-d99999999999999999999999"}, [](const ARGS& a) { EXPECT_EQ(a.debug, -1); }},
        {{"-d3", "-d"}, [](const ARGS& a) { EXPECT_EQ(a.debug, 0); }},
        {{"-h"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"-?"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"-hxyz", "-nxyz", "-qxyz"},
         [](const ARGS& a) { EXPECT_EQ(a.HELP + a.NOLOAD + a.QUIET, 3); }},
        {{"-H", "-N", "-Q", "-", "--b", "x", "-bx", "-w", "-Bfoo"},
         [](const ARGS& a) {
             EXPECT_EQ(a.HELP + a.NOLOAD + a.QUIET, 0);
             EXPECT_STREQ(a.batchFile, "x");
         }},
        {{"-iABC"}, [](const ARGS& a) { EXPECT_EQ(std::string(a.header), "ABC" + blanks(16)); }},
        {{"-i"}, [](const ARGS& a) { EXPECT_EQ(std::string(a.header), blanks(19)); }},
        {{"-i" + letters23},
         [&](const ARGS& a) { EXPECT_EQ(std::string(a.header), letters23.substr(0, 18) + " "); }},
        {{"-b" + long200, "-f" + long200, "-i" + long200},
         [&](const ARGS& a) {
             EXPECT_STREQ(a.batchFile, "");  // refused, not cut
             EXPECT_EQ(a.fNames.nNames, 0);
             EXPECT_EQ(a.refused, 2);
             EXPECT_EQ(std::string(a.header), long200.substr(0, 18) + " ");
         }},
        {{"--help"}, [](const ARGS& a) { EXPECT_EQ(a.HELP, 1); }},
        {{"--version"},
         [](const ARGS& a) {
             EXPECT_EQ(a.VERSION, 1);
             EXPECT_EQ(a.HELP, 0);
         }},
        {{"--helpme", "--"}, [](const ARGS& a) { EXPECT_EQ(a.HELP + a.VERSION, 0); }},
        {{"-fa", "-f", "-fc"},
         [](const ARGS& a) {
             ASSERT_EQ(a.fNames.nNames, 3);
             EXPECT_STREQ(a.fNames.name[1], "");
             EXPECT_STREQ(a.fNames.name[2], "c");
         }},
    };
    test::FakeTerminal term;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        cases[i].check(parse(cases[i].options));
    }
}

TEST(ExtractArgs, FileNamesAndCommentsCollectUpToTen) {
    test::FakeTerminal term;
    std::vector<std::string> options;
    for (int i = 0; i < 12; ++i) {
        options.push_back("-ffile" + std::to_string(i));
        options.push_back("-zcomment " + std::to_string(i));
    }
    ARGS a = parse(options);
    ASSERT_EQ(a.fNames.nNames, 10);
    ASSERT_EQ(a.comments.nNames, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::string(a.fNames.name[i]), "file" + std::to_string(i));
        EXPECT_EQ(std::string(a.comments.name[i]), "comment " + std::to_string(i));
    }
}

TEST(ExtractArgs, ResetsWhatAnEarlierRunLeft) {
    test::FakeTerminal term;
    std::vector<const char*> argv{"quendar", "-ffirst", "-bb", "-q", "-d3", "-ldev"};
    ARGS a{};
    Config_IO(&a);
    extractArgs(&a, static_cast<std::int16_t>(argv.size()), argv.data());
    a.mem.nBlocks = 5;
    a.eepBlks.numEepBlks = 2;
    const char* again[] = {"quendar"};
    extractArgs(&a, 1, again);
    EXPECT_EQ(a.fNames.nNames, 0);
    EXPECT_EQ(a.mem.nBlocks, 0);
    EXPECT_EQ(a.eepBlks.numEepBlks, 0);
    EXPECT_STREQ(a.batchFile, "");
    EXPECT_STREQ(a.lineDevice, "");
    EXPECT_EQ(a.QUIET, 0);
    EXPECT_EQ(a.debug, -1);
}

TEST(ExtractArgs, ManyArgumentsOverrunNothing) {
    test::FakeTerminal term;
    std::vector<std::string> options(5000, "-f" + std::string(50, 'n'));
    options.push_back("-z");
    options.push_back("-i" + std::string(5000, 'h'));
    ARGS a = parse(options);
    EXPECT_EQ(a.fNames.nNames, 10);
    EXPECT_EQ(a.comments.nNames, 1);
    EXPECT_EQ(std::strlen(a.header), 19u);
}

// One warning line on standard error for every argument that is ignored or not used whole;
// none for what is taken as it stands.
TEST(ExtractArgs, EveryArgumentItCannotUseGetsOneWarningLine) {
    const std::string w = "quendar: warning: ";
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"-s2", "-tb", "-d3", "-d", "-d-4", "-tbin", "-s4x", "-n", "-q", "-iABC", "-c"}, ""},
        {{"-s5"}, w + "-s5: the port selection is 1, 2, 3 or 4; ignored\n"},
        {{"-s"}, w + "-s: the port selection is 1, 2, 3 or 4; ignored\n"},
        {{"-tx"}, w + "-tx: the file type is b (raw .bin) or s (hex text .ser); ignored\n"},
        {{"-dabc"}, w + "-dabc: not a number from -32768 to 32767; debug level 0 taken\n"},
        {{"-d70000"}, w + "-d70000: not a number from -32768 to 32767; debug level 4464 taken\n"},
        {{"-S1", "-w"}, w + "-S1: unknown option; ignored\n" + w + "-w: unknown option; ignored\n"},
        {{"--helpme"}, w + "--helpme: unknown option; ignored\n"},
        {{"-"}, w + "-: unknown option; ignored\n"},
        {{"prog.ser"}, w + "prog.ser: not an option (options begin with '-'); ignored\n"},
        {{"-z" + std::string(51, 'c')},
         w + "-z" + std::string(51, 'c').substr(0, 58) + ": comment cut to 50 characters\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        test::FakeTerminal term;
        const ARGS a = parse(c.options);
        const std::string err = term.err();
        EXPECT_EQ(err.substr(0, err.find("Debug:  ")), c.err) << "the settings print-out aside";
        EXPECT_EQ(a.refused, 0);
    }
    test::FakeTerminal term;
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back("-ff" + std::to_string(i));
    parse(eleven);
    EXPECT_EQ(term.err(), w + "-ff10: ten are held already; dropped\n");
}

// A cut name could open another file: a name that does not fit is refused, naming the option,
// and the field keeps its default. One that just fits is taken.
TEST(ExtractArgs, NamesLongerThanTheirFieldAreRefused) {
    struct Case {
        char letter;
        std::size_t fits;
        std::function<std::string(const ARGS&)> field;
    };
    const Case cases[] = {
        {'b', 79, [](const ARGS& a) { return std::string(a.batchFile); }},
        {'c', 79, [](const ARGS& a) { return std::string(a.confFile); }},
        {'e', 79, [](const ARGS& a) { return std::string(a.pgmFile); }},
        {'l', 79, [](const ARGS& a) { return std::string(a.lineDevice); }},
        {'p', 79, [](const ARGS& a) { return std::string(a.burnFile); }},
        {'x', 79, [](const ARGS& a) { return std::string(a.dumpFile); }},
        {'f', 50,
         [](const ARGS& a) { return a.fNames.nNames ? std::string(a.fNames.name[0]) : ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        test::FakeTerminal term;
        const std::string opt = std::string("-") + c.letter;
        const std::string defaultValue = c.field(parse({}));
        const std::string fits(c.fits, 'n');
        ARGS a = parse({opt + fits});
        EXPECT_EQ(c.field(a), fits);
        EXPECT_EQ(a.refused, 0);
        EXPECT_EQ(term.err(), "");
        a = parse({opt + fits + "x"});
        EXPECT_EQ(c.field(a), defaultValue);
        EXPECT_EQ(a.refused, 1);
        EXPECT_EQ(term.err(), "quendar: " + opt + ": the name is " + std::to_string(c.fits + 1) +
                                  " characters, more than the " + std::to_string(c.fits) +
                                  " it may have; refused\n");
    }
}

TEST(ExtractArgs, ABatchNameWithABlankIsRefused) {
    test::FakeTerminal term;
    const ARGS a = parse({"-bmy job.bat"});
    EXPECT_STREQ(a.batchFile, "");
    EXPECT_EQ(a.refused, 1);
    EXPECT_EQ(term.err(),
              "quendar: -b: my job.bat: a batch file name cannot hold a blank; refused\n");
}

TEST(ExtractArgs, AnEmptyLineDeviceIsRefused) {
    test::FakeTerminal term;
    const ARGS a = parse({"-l"});
    EXPECT_EQ(a.refused, 1);
    EXPECT_EQ(term.err(),
              "quendar: -l: no device named (write it right after the letter, as in "
              "-l/dev/ttyUSB0)\n");
}

TEST(SettingsPrintOut, OnlyFromDebugLevel0AndOnStandardError) {
    test::FakeTerminal term;
    parse({"-bx", "-d-1"});
    parse({"-p", "-h"});
    EXPECT_EQ(term.err(), "");
    parse({"-d0"});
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
}

TEST(SettingsPrintOut, NumbersTenNamesFrom0To9) {
    test::FakeTerminal term;
    std::vector<std::string> options{"-d0"};
    for (int i = 0; i < 11; ++i) options.push_back("-fn" + std::to_string(i));
    parse(options);
    EXPECT_NE(term.err().find("File name 9: n9\n"), std::string::npos);
    EXPECT_EQ(term.err().find("File name 10"), std::string::npos);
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
    "           -z# specify EEPROM comments\n";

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
    "           -z# specify EEPROM comments\n";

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

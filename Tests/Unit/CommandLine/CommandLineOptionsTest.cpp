/*
 * Runs whole command lines through CommandLineOptions::parse and compares what comes back with a
 * table of expected results. One parameterised test body serves every row: it checks the problem
 * and its culprit first, and the remaining options only when the row expects no problem.
 */
#include <gtest/gtest.h>

#include "CommandLine/CommandLineOptions.h"

// The command line as scripts write it: each case the arguments and what
// they come to.

namespace
{
using Command = CommandLineOptions::Command;
using Problem = CommandLineOptions::Problem;

// Rows fill these fields by position, so a field inserted in the middle shifts the values of each
// row. Where a problem is expected, the command and the fields from file on are not compared and
// merely fill their places.
struct Case
{
    const char* arguments;   // split at spaces
    Command command;
    Problem problem;
    // The whole argument when its value is invalid (--wait=5s), but only the option's name when
    // the value is missing (--device= gives --device).
    const char* culprit;
    const char* file;
    const char* device;
    bool wait;
    // Stays -1 when no number was given, which includes a bare --wait.
    double waitSeconds;
    bool yes;
    bool json;
};

// GoogleTest finds this through the namespace of Case; without it a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << "\"" << c.arguments << "\"";
}

class Parsing : public ::testing::TestWithParam<Case>
{
};

TEST_P(Parsing, GivesTheCommandTheOptionsOrTheProblem)
{
    const Case& c = GetParam();
    const auto options = CommandLineOptions::parse(juce::StringArray::fromTokens(c.arguments, " ", ""));
    EXPECT_EQ(options.problem, c.problem);
    EXPECT_EQ(options.culprit, c.culprit);
    if (c.problem != Problem::none)
        return;
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.file, c.file);
    EXPECT_EQ(options.device, c.device);
    EXPECT_EQ(options.wait, c.wait);
    EXPECT_DOUBLE_EQ(options.waitSeconds, c.waitSeconds);
    EXPECT_EQ(options.yes, c.yes);
    EXPECT_EQ(options.json, c.json);
}

constexpr auto none = Problem::none;

// Some rows settle which reading wins. A value starts after the first equals sign, so
// --file=b=c.upd names b=c.upd; a repeated option keeps its last value; a bare --wait leaves the
// next word to be the command. Help wins over a command and over --version, yet an unknown command
// is still a problem beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parsing,
    ::testing::Values(
        Case { "", Command::status, none, "", "", "", false, -1, false, false },
        Case { "update --yes --json", Command::update, none, "", "", "", false, -1, true, true },
        Case { "--file a.upd --device /dev/hidraw3 list", Command::list, none, "", "a.upd", "/dev/hidraw3", false, -1,
               false, false },
        Case { "--file=b=c.upd status", Command::status, none, "", "b=c.upd", "", false, -1, false, false },
        Case { "--wait update", Command::update, none, "", "", "", true, -1, false, false },
        Case { "--wait=30 --wait=0.5", Command::status, none, "", "", "", true, 0.5, false, false },
        Case { "--file a --file b", Command::status, none, "", "b", "", false, -1, false, false },
        Case { "-- --file", Command::status, Problem::unknownCommand, "--file", "", "", false, -1, false, false },
        Case { "update --help", Command::help, none, "", "", "", false, -1, false, false },
        Case { "--help --version", Command::help, none, "", "", "", false, -1, false, false },
        Case { "--version status", Command::version, none, "", "", "", false, -1, false, false },
        Case { "--file", Command::status, Problem::missingValue, "--file", "", "", false, -1, false, false },
        Case { "--device=", Command::status, Problem::missingValue, "--device", "", "", false, -1, false, false },
        Case { "--wait=5s", Command::status, Problem::invalidValue, "--wait=5s", "", "", false, -1, false, false },
        Case { "--wait=1.2.3", Command::status, Problem::invalidValue, "--wait=1.2.3", "", "", false, -1, false,
               false },
        Case { "--yes=1", Command::status, Problem::invalidValue, "--yes=1", "", "", false, -1, false, false },
        Case { "-y", Command::status, Problem::unknownOption, "-y", "", "", false, -1, false, false },
        Case { "--force update", Command::status, Problem::unknownOption, "--force", "", "", false, -1, false,
               false },
        Case { "flash", Command::status, Problem::unknownCommand, "flash", "", "", false, -1, false, false },
        Case { "status update", Command::status, Problem::unknownCommand, "update", "", "", false, -1, false,
               false },
        Case { "--help flash", Command::help, Problem::unknownCommand, "flash", "", "", false, -1, false, false }));
} // namespace

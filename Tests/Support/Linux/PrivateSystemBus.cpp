/*
 * Runs a private dbus-daemon on a socket in a temporary directory and, on request, one mock logind
 * process on that bus. The constructor points the environment variable at the socket before it
 * spawns the daemon, so the processes started later inherit the address; startMock then launches
 * the mock and polls the bus until the logind name has an owner. Queries go through dbus-send, a
 * fresh process per call, and its printed text is parsed. A pid of -1 means no process, and the
 * destructor ends logind and the daemon before it deletes their directory and restores the
 * variable.
 */
#include "PrivateSystemBus.h"
#include "TemporaryDirectory.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr const char* ADDRESS_VARIABLE = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr int START_TIMEOUT_MS = 10000;
constexpr int POLL_PAUSE_MS = 5;

// A bus that lets everyone own and call everything, like a session bus, with
// no services to start on demand.
const char* const BUS_CONFIG = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>%LISTEN%</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Relative entries of PATH are skipped, because juce::File takes absolute paths only.
bool inPath(const juce::String& program)
{
    for (const auto& directory : juce::StringArray::fromTokens(juce::String(std::getenv("PATH")), ":", ""))
        if (juce::File::isAbsolutePath(directory)
            && ::access(juce::File(directory).getChildFile(program).getFullPathName().toRawUTF8(), X_OK) == 0)
            return true;
    return false;
}

// The process's output goes nowhere: nobody reads it, and a full pipe would
// stop it.
pid_t spawn(const juce::StringArray& arguments)
{
    // All strings are stored before the first pointer is taken: a vector that grows moves its
    // strings, which would leave earlier argv entries dangling. The null pointer at the end marks
    // where argv stops.
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& string : strings)
        argv.push_back(string.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// SIGKILL ends even a process that freezeLogind has halted with SIGSTOP, so the wait for it cannot
// hang on that. Waiting also reaps the child, and the reset to -1 makes a second call do nothing.
void stopProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The condition is tested before the clock, so it gets at least one try even with a time-out of 0.
// A slow condition can make the whole wait longer than timeoutMs.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep(POLL_PAUSE_MS);
    }
    return true;
}
} // namespace

bool PrivateSystemBus::Inhibitor::operator==(const Inhibitor& other) const
{
    return what == other.what && who == other.who && why == other.why && mode == other.mode;
}

juce::String PrivateSystemBus::missingTools()
{
    // Looked up once per process, as the search for python starts an interpreter for each
    // candidate it tries.
    static const juce::String missing = [] {
        juce::StringArray programs;
        for (const auto* program : { "dbus-daemon", "dbus-send" })
            if (! inPath(program))
                programs.add(program);
        if (python().isEmpty())
            programs.add("python3-dbusmock");
        return programs.joinIntoString(" ");
    }();
    return missing;
}

// Debian's python3-dbusmock belongs to Debian's python, which another python
// earlier in PATH (pyenv, a virtual environment) does not see.
juce::String PrivateSystemBus::python()
{
    static const juce::String found = [] {
        for (const auto* candidate : { "/usr/bin/python3", "python3" })
        {
            juce::ChildProcess python;
            if (python.start(juce::StringArray { candidate, "-c", "import dbusmock" }, 0)
                && python.waitForProcessToFinish(START_TIMEOUT_MS) && python.getExitCode() == 0)
                return juce::String(candidate);
        }
        return juce::String();
    }();
    return found;
}

PrivateSystemBus::PrivateSystemBus()
{
    if (const char* previous = std::getenv(ADDRESS_VARIABLE))
        m_previousAddress = previous;

    m_directory = TemporaryDirectory::create("kvq-bus");
    const auto socket = m_directory.getChildFile("system_bus_socket");
    m_address = "unix:path=" + socket.getFullPathName();
    const auto config = m_directory.getChildFile("bus.conf");
    config.replaceWithText(juce::String(BUS_CONFIG).replace("%LISTEN%", m_address));

    // The mock is started with --system and finds the bus through this variable, whereas the
    // daemon gets the same address from its configuration file.
    setenv(ADDRESS_VARIABLE, m_address.toRawUTF8(), 1);

    m_daemon = spawn({ "dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.getFullPathName() });
    // The socket file appears when the daemon binds its address. If it has not appeared in time,
    // stopProcess sets m_daemon back to -1, which is what makes isRunning false.
    if (m_daemon > 0 && ! pollUntil([&] { return socket.exists(); }, START_TIMEOUT_MS))
        stopProcess(m_daemon);
}

PrivateSystemBus::~PrivateSystemBus()
{
    stopLogind();
    stopProcess(m_daemon);
    m_directory.deleteRecursively();

    if (m_previousAddress)
        setenv(ADDRESS_VARIABLE, m_previousAddress->c_str(), 1);
    else
        unsetenv(ADDRESS_VARIABLE);
}

bool PrivateSystemBus::startLogind()
{
    return startMock({ "--template", "logind" });
}

bool PrivateSystemBus::startLogindWithoutInhibit()
{
    // Only a bus name, an object path and an interface are given, without a template, so
    // ListInhibitors is missing too and inhibitors() returns nothing.
    return startMock({ "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager" });
}

bool PrivateSystemBus::startMock(const juce::StringArray& arguments)
{
    if (! isRunning())
        return false;

    // m_logind holds a single pid, so an earlier mock must end first or its process would be left
    // running with nobody to stop it.
    stopLogind();
    juce::StringArray command { python(), "-m", "dbusmock", "--system" };
    command.addArray(arguments);
    m_logind = spawn(command);
    return m_logind > 0 && waitForLogindName(START_TIMEOUT_MS);
}

bool PrivateSystemBus::freezeLogind()
{
    return m_logind > 0 && ::kill(m_logind, SIGSTOP) == 0;
}

void PrivateSystemBus::stopLogind()
{
    stopProcess(m_logind);
}

bool PrivateSystemBus::waitForLogindName(int timeoutMs) const
{
    // The question goes to the bus daemon itself, not to logind, so it is answered while the mock
    // is still starting.
    return pollUntil(
        [this] {
            return busCall({ "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                             "string:org.freedesktop.login1" })
                .contains("boolean true");
        },
        timeoutMs);
}

// dbus-send prints each string of the reply on a line of its own as
// `string "..."`; ListInhibitors gives four of them per inhibitor.
std::optional<std::vector<PrivateSystemBus::Inhibitor>> PrivateSystemBus::inhibitors() const
{
    // busCall leaves the flag untouched when dbus-send cannot be started, so it has to begin as
    // false.
    bool succeeded = false;
    const auto output = busCall({ "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager.ListInhibitors" },
                                &succeeded);
    if (! succeeded)
        return std::nullopt;

    juce::StringArray strings;
    // Cutting from the first quote to the last keeps quotes inside a value. The numeric user and
    // process ids of each entry are printed with another type name and so are skipped.
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.trimStart().startsWith("string \""))
            strings.add(line.fromFirstOccurrenceOf("\"", false, false).upToLastOccurrenceOf("\"", false, false));

    std::vector<Inhibitor> list;
    // Four strings in the order what, who, why, mode make one entry: 8 strings give entries at 0
    // and 4, while with 6 the last two are dropped.
    for (int i = 0; i + 3 < strings.size(); i += 4)
        list.push_back({ strings[i], strings[i + 1], strings[i + 2], strings[i + 3] });
    return list;
}

bool PrivateSystemBus::waitForInhibitorCount(size_t count, int timeoutMs) const
{
    return pollUntil(
        [&] {
            // A failed call is not taken for an empty list, so waiting for a count of 0 does not
            // succeed merely because logind is gone.
            const auto list = inhibitors();
            return list && list->size() == count;
        },
        timeoutMs);
}

juce::String PrivateSystemBus::busCall(const juce::StringArray& arguments, bool* succeeded) const
{
    // The reply time-out turns a call to a frozen logind into a failure after two seconds.
    juce::StringArray command { "dbus-send", "--bus=" + m_address, "--print-reply", "--reply-timeout=2000" };
    command.addArray(arguments);

    juce::ChildProcess process;
    if (! process.start(command, juce::ChildProcess::wantStdOut))
        return {};
    // The output is read to its end before the wait, since a child blocked on a full pipe would
    // never exit.
    const auto output = process.readAllProcessOutput();
    const bool ok = process.waitForProcessToFinish(START_TIMEOUT_MS) && process.getExitCode() == 0;
    if (succeeded != nullptr)
        *succeeded = ok;
    return output;
}

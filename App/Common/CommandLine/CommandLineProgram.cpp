/*
 * Takes the program from its arguments to an exit status. run sets up JUCE and the texts, parses
 * the arguments and offers them to runWithoutLoop, which deals with mistakes, help, version and
 * list on the spot. What it leaves, status and update, goes to runUpdater, which runs the message
 * loop until the CommandLineUpdater reports its outcome. With --json, standard output is kept for
 * JsonEvents and lines for a person go to standard error.
 */
#include "CommandLine/CommandLineProgram.h"

#include "CommandLine/DeviceSnapshot.h"
#include "CommandLine/JsonEvents.h"
#include "Formatted/Formatted.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"
#include "Platform/HidAccess.h"
#include "Platform/Interruption.h"

namespace
{
// run creates the loader before the first text is fetched and releases it after the last.
juce::String text(int id)
{
    return TxtLoader::getInstance()->getString((unsigned int) id);
}

// The text serves as the format for the name. The strings behind the raw pointers live until the
// return expression is complete, so formatted may read them.
juce::String withName(int id, const juce::String& name)
{
    return formatted(text(id).toRawUTF8(), name.toRawUTF8());
}

// One entry of the help: the name in a column of its own, the description
// beside it.
juce::String entry(const juce::String& name, const juce::String& description)
{
    // The longest name in the help, "--wait[=SECONDS]", has 16 characters and so keeps two spaces
    // before its description. A name of 18 or more would touch it, as paddedRight adds nothing
    // then.
    return "  " + name.paddedRight(' ', 18) + description + "\n";
}
} // namespace

// The console is held by reference and must outlive this object; the identity and the settings are
// copied.
CommandLineProgram::CommandLineProgram(Console& console, const Identity& identity,
                                       const CommandLineUpdater::Settings& settings)
    : m_console(console), m_identity(identity), m_settings(settings)
{
}

int CommandLineProgram::run(const juce::StringArray& arguments)
{
    // Declared first and so destroyed last: the message manager that runUpdater uses exists for
    // the whole run.
    const juce::ScopedJuceInitialiser_GUI juce;
    TxtLoader::createInstance();
    // This program says so itself when the controller may not be opened.
    HidAccess::get().setExplainsDenials(false);

    const auto options = CommandLineOptions::parse(arguments);
    int status = 0;
    // Tests whether there is a status, not its value: a command that is done with status 0 must
    // not go on to the updater.
    if (const auto done = runWithoutLoop(options))
        status = *done;
    else
        status = runUpdater(options);
    // Only after runUpdater has returned, since the updater fetches texts up to its last message.
    TxtLoader::releaseInstance();
    return status;
}

std::optional<int> CommandLineProgram::runWithoutLoop(const CommandLineOptions& options)
{
    using Command = CommandLineOptions::Command;
    // Comes first because the command means nothing once there is a problem.
    if (options.problem != CommandLineOptions::Problem::none)
        return usageError(options);
    if (options.command == Command::help || options.command == Command::version)
        return showAndEnd(options);
    if (options.command == Command::list)
        return list(options);
    return std::nullopt;
}

// The help or the version; a program that asked for JSON reads only JSON
// on standard output, and the text goes to standard error.
int CommandLineProgram::showAndEnd(const CommandLineOptions& options)
{
    const bool help = options.command == CommandLineOptions::Command::help;
    const juce::String shown = help ? helpText() : m_identity.name + " " + m_identity.version + "\n";
    m_console.write(options.json ? Console::Stream::error : Console::Stream::output, shown);
    const auto outcome = help ? Outcome::helped : Outcome::versionShown;
    if (options.json)
        JsonEvents(m_console).result(outcome);
    return Outcome::exitStatus(outcome);
}

int CommandLineProgram::usageError(const CommandLineOptions& options)
{
    using Problem = CommandLineOptions::Problem;
    // The last branch stands for invalidValue; runWithoutLoop does not come here with
    // Problem::none.
    const int id = options.problem == Problem::unknownOption    ? STR_CLI_UNKNOWN_OPTION
                   : options.problem == Problem::unknownCommand ? STR_CLI_UNKNOWN_COMMAND
                   : options.problem == Problem::missingValue   ? STR_CLI_MISSING_VALUE
                                                                : STR_CLI_INVALID_VALUE;
    const juce::String problem = withName(id, options.culprit);
    // Chinese and Japanese end the sentence with a full-width stop, which
    // carries its own space.
    const char* const gap = problem.endsWithChar(0x3002) ? "" : " ";
    m_console.write(Console::Stream::error, m_identity.name + ": " + problem + gap
                                                + withName(STR_CLI_SEE_HELP, m_identity.name) + "\n");
    // A program that asked for JSON learns of it the way it learns of the rest.
    if (options.json)
        JsonEvents(m_console).result(Outcome::usage);
    return Outcome::exitStatus(Outcome::usage);
}

juce::String CommandLineProgram::helpText() const
{
    // Command and option names are written out here, outside the translated texts, because the
    // parser accepts them in this spelling only. A change to the names in CommandLineOptions has
    // to be repeated here.
    const juce::String model = text(STR_MODEL);
    juce::String help = text(STR_CLI_USAGE) + " " + m_identity.name + " [OPTIONS] [status | update | list]\n"
                      + "       " + m_identity.name + " --help | --version\n\n"
                      + withName(STR_CLI_SUMMARY, model) + "\n\n"
                      + text(STR_CLI_COMMANDS) + "\n"
                      + entry("status", text(STR_CLI_HELP_STATUS))
                      + entry("update", text(STR_CLI_HELP_UPDATE))
                      + entry("list", withName(STR_CLI_HELP_LIST, model)) + "\n"
                      + text(STR_CLI_OPTIONS) + "\n"
                      + entry("--file PATH", withName(STR_CLI_HELP_FILE, UpdateFile::UPDATE_FILE_NAME))
                      + entry("--device PATH", text(STR_CLI_HELP_DEVICE))
                      + entry("--wait[=SECONDS]", text(STR_CLI_HELP_WAIT))
                      + entry("--yes", text(STR_CLI_HELP_YES))
                      + entry("--json", text(STR_CLI_HELP_JSON))
                      + entry("--help", text(STR_CLI_HELP_HELP))
                      + entry("--version", text(STR_CLI_HELP_VERSION)) + "\n"
                      + text(STR_CLI_EXIT_STATUS) + "\n";
    return help;
}

// Every controller present, in the order the window program would take
// them; where the system decides it per user, whether this one may open it.
int CommandLineProgram::list(const CommandLineOptions& options)
{
    const auto controllers = DeviceSnapshot::take(HidAccess::get()).controllers();
    std::unique_ptr<JsonEvents> json;
    if (options.json)
        json = std::make_unique<JsonEvents>(m_console);
    const auto human = options.json ? Console::Stream::error : Console::Stream::output;

    for (const auto& controller : controllers)
    {
        if (json != nullptr)
            json->device(controller.path, controller.version, controller.userMayOpen);
        juce::String line = controller.path + "  " + text(STR_MODEL) + "  Ver. " + JsonEvents::versionText(controller.version);
        // A controller this user may not open is still listed, with a note.
        if (controller.userMayOpen == false)
            line += "  (" + text(STR_CLI_NO_ACCESS) + ")";
        if (json == nullptr)
            m_console.write(human, line + "\n");
    }
    // Finding no controller is not a failure here: the outcome is listed either way. With --json
    // this line goes to standard error, and the result event follows without a device event.
    if (controllers.empty())
        m_console.write(human, withName(STR_NOT_CONNECTED, text(STR_MODEL)) + "\n");
    if (json != nullptr)
        json->result(Outcome::listed);
    return Outcome::exitStatus(Outcome::listed);
}

int CommandLineProgram::runUpdater(const CommandLineOptions& options)
{
    auto* messages = juce::MessageManager::getInstance();
    CommandLineUpdater updater(m_console, options, m_settings,
                               [messages](Outcome::Kind) { messages->stopDispatchLoop(); });
    // Declared after the updater and so destroyed before it, because the callback refers to the
    // updater.
    const auto interruption = Interruption::install([&updater] { updater.interrupt(); });
    // Must precede start, which can get as far as startTransfer when a controller is present and
    // --yes was given; a request to stop is looked up there.
    updater.setInterruption(interruption.get());
    updater.start();
    // The run may already have ended within start, for example on a refused update file. The loop
    // is then not entered at all, as nothing would be left to end it.
    if (! updater.isFinished())
        messages->runDispatchLoop();
    // If the loop ends without the updater having reported an outcome, the run counts as failed.
    return Outcome::exitStatus(updater.outcome().value_or(Outcome::failed));
}

#pragma once

#include "Platform/InstanceChannel.h"
#include "Instance/AbstractSocketOwner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The instance channel on Linux.
//
// Where it is decided: a folder of the program's own in the user's runtime
// folder (PrivateRuntimeFolder), which only the user can enter.  In it,
// "lock" is the instance: whoever holds flock(LOCK_EX) on it, and the kernel
// drops that lock when the process ends, however it ends; "socket" is the
// holder's listening socket.  No other user can hold the lock, squat the
// socket or reach it.  Nothing is written anywhere else, and the runtime
// folder is emptied at logout.
//
// Without a private runtime folder (no $XDG_RUNTIME_DIR and no
// /run/user/<uid>, as under some service managers or after `sudo`), the
// socket has a name in the abstract namespace, after the program and the
// uid, and binding that name is the lock: it too vanishes with the process.
// Abstract names carry no permissions, so both ends check the other's uid
// (SO_PEERCRED): the listener ignores other users, and a launch that finds
// another user's socket under its name starts anyway, without hearing later
// launches, so that no other user can stop it.  A socket there that cannot
// be connected to (bound without listening, or with a full queue) is asked
// of the kernel (AbstractSocketOwner); where the kernel cannot tell, a name
// that stays so for Squatting::graceMs counts as another user's.
//
// A launch first tries to become the instance: lock, bind, listen.  From
// then on the kernel queues connections, so a second launch at the same
// instant connects at once and gets its answer when the first one's event
// loop runs.  When nothing listens yet, or the instance is ending, it tries
// again every retryIntervalMs until its time-out.  An ending instance
// (stopListening) refuses connections but keeps its socket bound, and its
// lock, until the channel is deleted at the end of the process.
//
// The listening socket and every accepted connection are watched by JUCE's
// event loop: the message thread never waits for a client, however slow.
// A request is one packet (InstanceRequest); the answer is one packet of one
// acknowledgement byte.
class LinuxInstanceChannel : public InstanceChannel
{
public:
    // Accepted connections that have not sent their request yet; when another
    // arrives, the oldest is dropped, so silent clients cannot pile up.
    static constexpr int maxPendingConnections = 4;
    // How soon a waiting launch looks again.
    static constexpr int retryIntervalMs = 10;

    // How a launch at the abstract name judges a socket there that it can
    // neither bind the name of nor connect to.
    struct Squatting
    {
        // The uid whose socket is bound to the name; nothing when none is or
        // the kernel cannot tell.
        std::function<std::optional<uid_t>(const std::string& name)> ownerOf = AbstractSocketOwner::uidOf;
        // Where no owner is told: how long the name must stay unreachable
        // before it counts as another user's.  This user's own instance is
        // unreachable only for moments: between bind and listen, while its
        // queue is full until its event loop runs, and while it ends.
        int graceMs = 1000;
    };

    static constexpr const char* lockFileName = "lock";
    static constexpr const char* socketFileName = "socket";

    ~LinuxInstanceChannel() override;

    bool listen(RequestHandler onRequest) override;
    void stopListening() override;

    // claim() in the program's folder of the first runtime folder that is
    // private to this user, else at the abstract name.
    static Claim claimAt(const std::vector<std::string>& runtimeFolders, const juce::String& programName,
                         const juce::String& commandLine, int timeoutMs);
    // The same, judging a socket at the abstract name by these rules.
    static Claim claimAt(const std::vector<std::string>& runtimeFolders, const juce::String& programName,
                         const juce::String& commandLine, int timeoutMs, const Squatting& squatting);

    // Where a launch looks for its runtime folder: $XDG_RUNTIME_DIR when it
    // is set, then /run/user/<effective uid>.
    static std::vector<std::string> runtimeFolders();

    // The abstract socket name (without its leading zero byte) of the
    // program's instance for the user.
    static std::string abstractNameFor(const juce::String& programName, uid_t uid);

private:
    struct Listener;

    LinuxInstanceChannel(int folder, int lock, int listening, const juce::String& programName);

    const int m_folder;    // the private folder, or -1 with the abstract name
    const int m_lock;      // the locked file in it, or -1
    const int m_listening; // the bound socket, or -1 where it could not listen
    bool m_refusing = false; // stopListening() has run
    const juce::String m_programName;

    // Shared with the event loop's callbacks, which hold it weakly: a callback
    // that was already due when listening stopped finds it gone and does nothing.
    std::shared_ptr<Listener> m_pListener;
};

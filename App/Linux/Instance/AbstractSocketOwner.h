#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Who has bound a name in the abstract socket namespace, as the kernel tells
// it (NETLINK_SOCK_DIAG with UNIX_DIAG_UID, Linux 5.3 and later).
//
// Abstract names carry no permissions: any user can bind any free name, and
// a socket that is bound but does not listen, or whose queue is full, cannot
// even be connected to and asked for its credentials.  The kernel still knows
// whose socket it is.
class AbstractSocketOwner
{
public:
    // The uid of the socket bound to the abstract name (given without its
    // leading zero byte); nothing when no socket is bound to it or when the
    // kernel cannot tell.  Connections that a listener has accepted, or
    // still queues, share its name but are not bound to it and do not count.
    static std::optional<uid_t> uidOf(const std::string& name);
};

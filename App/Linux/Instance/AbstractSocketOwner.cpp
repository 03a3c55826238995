/*
 * Finds the user behind an abstract socket name by asking the kernel for a list of its Unix
 * sockets over netlink. uidOf() sends one dump request, and readEveryAnswer() passes each entry of
 * the reply to bearerOf(), which extracts name, uid and bound state. The uid of an entry that both
 * carries the name and is bound becomes the result. It is returned only once the dump has reached
 * its end marker.
 */
#include "Instance/AbstractSocketOwner.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace
{
// What the kernel says of one socket that carries the name.
struct Bearer
{
    bool carriesName = false;
    bool bound = false; // not a connection that shares its listener's name
    std::optional<uid_t> uid;
};

Bearer bearerOf(const nlmsghdr& header, const std::string& address)
{
    Bearer bearer;
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
        return bearer;
    const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(&header));
    // An accepted or queued connection of a stream or seqpacket listener
    // shows the listener's name; the one bound to it listens, or is closed
    // (bound without listening), or is a datagram socket.
    bearer.bound = socket->udiag_type == SOCK_DGRAM || socket->udiag_state != TCP_ESTABLISHED;

    // What remains after the fixed part is the attributes' bytes; RTA_NEXT lowers this count and
    // RTA_OK ends the loop when no whole attribute is left.
    auto length = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
    for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length))
    {
        const auto size = RTA_PAYLOAD(attribute);
        // Abstract names are compared by length and bytes, zero byte included: "app" needs a
        // 4-byte payload, so "app2" with its 5 bytes does not match.
        if (attribute->rta_type == UNIX_DIAG_NAME)
            bearer.carriesName = size == address.size() && std::memcmp(RTA_DATA(attribute), address.data(), size) == 0;
        else if (attribute->rta_type == UNIX_DIAG_UID && size == sizeof(uint32_t))
        {
            uint32_t uid = 0;
            std::memcpy(&uid, RTA_DATA(attribute), sizeof uid);
            bearer.uid = static_cast<uid_t>(uid);
        }
    }
    return bearer;
}

bool askForEveryUnixSocket(int netlink)
{
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    // One bit per socket state, all set, so that sockets bound without listening are reported too.
    message.request.udiag_states = ~0u;
    message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;

    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        == static_cast<ssize_t>(sizeof message);
}

// Reads the dump to its end; false when it broke off.
template <typename OnSocket>
bool readEveryAnswer(int netlink, OnSocket&& onSocket)
{
    alignas(nlmsghdr) char buffer[32768];
    for (;;)
    {
        const auto received = ::recv(netlink, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        auto length = static_cast<unsigned int>(received);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length))
        {
            // A dump can span several datagrams, so only this marker, not the end of one buffer,
            // shows that the list is finished.
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            onSocket(*header);
        }
    }
}
} // namespace

std::optional<uid_t> AbstractSocketOwner::uidOf(const std::string& name)
{
    const int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0)
        return std::nullopt;

    const std::string address = std::string(1, '\0') + name;
    std::optional<uid_t> owner;
    const bool complete = askForEveryUnixSocket(netlink) && readEveryAnswer(netlink, [&](const nlmsghdr& header) {
        const auto bearer = bearerOf(header, address);
        if (bearer.carriesName && bearer.bound)
            owner = bearer.uid;
    });
    ::close(netlink);
    // An owner found before the dump broke off is discarded. The result is also empty when the
    // matching entry had no uid attribute.
    return complete ? owner : std::nullopt;
}

/*
 * Sets up the record socket pair and receives one record a call, using the control data that comes
 * with it to tell an empty write from the end.
 */
#include "tests/writerecords.h"

#include <sys/socket.h>
#include <unistd.h>

const char* makeWriteRecords(int ends[2])
{
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return "socketpair";
    }
    const int on = 1;
    if (setsockopt(ends[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(ends[0]);
        close(ends[1]);
        return "setsockopt SO_PASSCRED";
    }
    return nullptr;
}

std::optional<std::string> readWriteRecord(int fd, char* room, std::size_t size, bool& truncated)
{
    iovec into{room, size};
    alignas(cmsghdr) char credentials[CMSG_SPACE(sizeof(ucred))];
    msghdr record{};
    record.msg_iov = &into;
    record.msg_iovlen = 1;
    record.msg_control = credentials;
    record.msg_controllen = sizeof credentials;
    const ssize_t n = recvmsg(fd, &record, 0);
    // recvmsg sets msg_controllen to the control bytes received, so zero here means no credentials
    // came.
    if (n < 0 || (n == 0 && record.msg_controllen == 0)) {
        return std::nullopt;
    }
    // The socket discards the rest of a record that exceeds the room.
    truncated = (record.msg_flags & MSG_TRUNC) != 0;
    return std::string(room, static_cast<std::size_t>(n));
}

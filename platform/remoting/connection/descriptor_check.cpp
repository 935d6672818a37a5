/*
 * Builds a signal addressed to the connection's own unique name with a sealed memfd attached, and
 * later decides whether a received message is that signal with the same file behind it. Make notes
 * the memfd's device and inode, and CameBack compares them with those of the descriptor that
 * arrives, since the descriptor's number says nothing after a crossing.
 */
#include "descriptor_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace varnel::remoting {
namespace {

constexpr char kPath[] = "/org/varnel/Broker/DescriptorCheck";
constexpr char kInterface[] = "org.varnel.Broker.DescriptorCheck";
constexpr char kMember[] = "Carried";
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// One byte, sealed as the arrays' memfds are: what crosses is what a grid's transfer needs.
int SealedMemfd()
{
    const int fd = memfd_create("varnel-descriptor-check", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    const char byte = 1;
    // The byte must go in before the seals: F_SEAL_GROW and F_SEAL_WRITE would both refuse it
    // afterwards.
    if (write(fd, &byte, 1) != 1 || fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool DescriptorPassingAllowed()
{
    const char* setting = std::getenv("VARNEL_PASS_DESCRIPTORS");
    // Only the exact text "0" turns passing off; unset or empty leaves it on.
    return !setting || std::strcmp(setting, "0") != 0;
}

std::unique_ptr<DescriptorCheck> DescriptorCheck::Make(const char* uniqueName)
{
    const int fd = SealedMemfd();
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    DBusMessage* signal = dbus_message_new_signal(kPath, kInterface, kMember);
    // libdbus keeps a duplicate of the descriptor.
    const bool made = signal && dbus_message_set_destination(signal, uniqueName) &&
                      dbus_message_append_args(signal, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID);
    close(fd);
    if (!made) {
        if (signal)
            dbus_message_unref(signal);
        return nullptr;
    }
    // The check takes over the signal's reference. The duplicate inside it keeps the memfd alive
    // as long as the check, so no other file can get that inode number meanwhile.
    return std::unique_ptr<DescriptorCheck>(new DescriptorCheck(signal, status.st_dev, status.st_ino));
}

DescriptorCheck::~DescriptorCheck() { dbus_message_unref(signal_); }

bool DescriptorCheck::IsCheckSignal(DBusMessage* message)
{
    return dbus_message_is_signal(message, kInterface, kMember) && dbus_message_has_path(message, kPath);
}

bool DescriptorCheck::CameBack(DBusMessage* message) const
{
    // The signal went to its own sender, so the sender must equal the destination; another
    // connection's check signal is turned down here.
    if (!IsCheckSignal(message) || !dbus_message_has_sender(message, dbus_message_get_destination(signal_)))
        return false;
    int fd = -1;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
        return false;
    struct stat status {};
    const bool same = fstat(fd, &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
    close(fd); // get_args hands out a duplicate
    return same;
}

} // namespace varnel::remoting

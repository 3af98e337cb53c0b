#pragma once
// Tests that need a full disk write through a link to /dev/full. They run only
// when it is the real character device: were it missing, a link to it would
// create a plain file there and the write would succeed.

#include <sys/stat.h>

namespace testsupport {

inline bool fullDeviceAvailable()
{
    struct stat st;
    return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Descripteurs.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Orv {

bool ouvreDescripteursStandard()
{
    bool ok = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() gives the lowest free number, which is this one: the lower ones are open.
        const int ouvert = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (ouvert != fd) {
            if (ouvert >= 0)
                close(ouvert);
            ok = false;
        }
    }
    return ok;
}

} // namespace Orv

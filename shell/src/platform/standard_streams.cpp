#include "trellis/standard_streams.hpp"

#include <fcntl.h>

#include <cerrno>

namespace trellis {

void reserve_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so this is the lowest free descriptor and open takes it.
        (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

}  // namespace trellis

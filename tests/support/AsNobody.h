// Acting as the unprivileged user "nobody" for a scope: permission bits bind only a caller
// without privilege, so tests of them run as one. Needs root; ok() says whether it worked.
#pragma once

#include <unistd.h>

namespace klvtest {

class AsNobody {
public:
    AsNobody() { ok_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0; }
    ~AsNobody() {
        (void)!::seteuid(0);
        (void)!::setegid(0);
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

    bool ok() const { return ok_; }

private:
    static constexpr unsigned kNobody = 65534;
    bool ok_ = false;
};

}  // namespace klvtest

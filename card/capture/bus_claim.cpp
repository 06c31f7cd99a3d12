#include "card/capture/bus_claim.h"

namespace card {

BusClaim::BusClaim(ULONG first_cookie) : next_cookie_(first_cookie == 0 ? 1 : first_cookie) {}

ULONG BusClaim::grant(ClientFunction client) {
    if (holder_)
        return 0;
    cookie_ = next_cookie_++;
    if (next_cookie_ == 0)
        next_cookie_ = 1;
    holder_ = client;
    without_cookie_ = false;
    return cookie_;
}

bool BusClaim::grant_without_cookie(ClientFunction client) {
    if (holder_)
        return false;
    cookie_ = 0;
    holder_ = client;
    without_cookie_ = true;
    return true;
}

bool BusClaim::release(ClientFunction client, ULONG cookie) {
    if (!holds(client, cookie))
        return false;
    holder_.reset();
    return true;
}

} // namespace card

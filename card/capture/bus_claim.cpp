#include "card/capture/bus_claim.h"

namespace card {

BusClaim::BusClaim(ULONG first_cookie) : next_cookie_(first_cookie == 0 ? 1 : first_cookie) {}

bool BusClaim::grant_without_cookie(ClientFunction client) {
    if (holder_)
        return false;
    cookie_ = 0;
    holder_ = client;
    without_cookie_ = true;
    return true;
}

} // namespace card

// One claim at a time on a shared resource of the capture driver (the I2C bus,
// the GPIO block), named by a cookie. Cookies are never 0 and not reused soon,
// so a stale cookie from an earlier claim is refused.
#pragma once

#include "card/card_settings.h"

#include "platform/include/nt_types.h"

#include <optional>

namespace card {

class BusClaim {
  public:
    // A first cookie per resource keeps the I2C and GPIO cookies apart in traces.
    explicit BusClaim(ULONG first_cookie);

    // The new cookie, or 0 when a claim is held (by any client). In line, as
    // is release(): every register a driver reads takes a claim and gives it
    // back.
    ULONG grant(ClientFunction client) {
        if (holder_)
            return 0;
        cookie_ = next_cookie_++;
        if (next_cookie_ == 0)
            next_cookie_ = 1;
        holder_ = client;
        without_cookie_ = false;
        return cookie_;
    }
    // A claim granted under cookie 0, as a faulty capture driver would hand
    // it out: held until released with cookie 0. False when a claim is held.
    bool grant_without_cookie(ClientFunction client);
    // Ends the claim when `cookie` names the claim `client` holds.
    bool release(ClientFunction client, ULONG cookie) {
        if (!holds(client, cookie))
            return false;
        holder_.reset();
        return true;
    }
    // True when `cookie` names the claim `client` holds. Asked at every byte.
    bool holds(ClientFunction client, ULONG cookie) const {
        return holder_ && *holder_ == client && (cookie != 0 || without_cookie_) &&
               cookie == cookie_;
    }

    bool held() const { return holder_.has_value(); }
    std::optional<ClientFunction> holder() const { return holder_; }
    ULONG cookie() const { return held() ? cookie_ : 0; }

  private:
    ULONG next_cookie_;
    ULONG cookie_ = 0;
    bool without_cookie_ = false;
    std::optional<ClientFunction> holder_;
};

} // namespace card

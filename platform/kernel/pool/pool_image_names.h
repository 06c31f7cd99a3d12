// Which driver image a code address belongs to. Pool blocks, IRPs and debug
// records are attributed to the image whose code made the call, so that an
// unload can list what that image left behind.
#pragma once

#include <string>

namespace hk {

// Names the image that contains `address_in_image` (any code or data address
// of it). The loader calls this after dlopen, because it may load an image
// from a temporary copy whose file name is not the driver's name.
void register_image_name(const void* address_in_image, std::string name);
// Forgets the name of the image that contains the address (before dlclose).
void unregister_image_name(const void* address_in_image);

// The registered name of the image holding `address`; otherwise the image's
// file name without directory, "lib" prefix and ".so" suffix ("plimtor",
// "hostkernel", the test program's name); "?" when no image holds it.
std::string image_name_of(const void* address);

// Forgets every registered name (part of the kernel reset).
void reset_image_names();

} // namespace hk

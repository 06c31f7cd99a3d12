// Which driver image a code address belongs to. Pool blocks, IRPs and debug
// records are attributed to the image whose code made the call, so that an
// unload can list what that image left behind.
#pragma once

#include <cstddef>
#include <functional>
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

// Images the loader maps itself (the platform's PE images), which the dynamic
// linker does not know: their range, their name and a look-up of their
// symbols (from the image's link map).
struct MappedSymbol {
    std::string name;
    const void* start = nullptr;
    std::size_t size = 0; // 0 when unknown
    bool data = false;    // a variable rather than code
};
using MappedSymbolLookup = std::function<bool(const void* address, MappedSymbol& symbol)>;

void register_mapped_image(const void* base, std::size_t size, std::string name,
                           std::string file_name, MappedSymbolLookup lookup);
void unregister_mapped_image(const void* base);
// True when `address` lies in a mapped image.
bool in_mapped_image(const void* address);
// The symbol of a mapped image that `address` lies in or after; false when the
// address is in no mapped image or before its first symbol.
bool mapped_image_symbol(const void* address, MappedSymbol& symbol);
// "plimtor.sys+0x1A2B (TunerReceivePacket+0x1B)" for an address inside a
// mapped image, otherwise empty.
std::string mapped_image_location(const void* address);

} // namespace hk

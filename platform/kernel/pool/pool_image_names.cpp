// Maps code addresses to image names with dladdr: the image's load base is the
// key under which the loader registers the driver's own name.
#include "platform/kernel/pool/pool_image_names.h"

#include "platform/kernel/hk_core.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace hk {
namespace {

std::mutex names_mutex;
std::map<const void*, std::string>& registered_names() {
    static auto* names = new std::map<const void*, std::string>();
    return *names;
}

const void* image_base_of(const void* address, const char** file_name) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0)
        return nullptr;
    if (file_name != nullptr)
        *file_name = info.dli_fname;
    return info.dli_fbase;
}

// "/tmp/x/libhostkernel.so.1" -> "hostkernel"; "/build/kernel_resources_tests" -> itself.
std::string name_from_file(std::string path) {
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    std::size_t so = path.find(".so");
    if (so != std::string::npos)
        path.erase(so);
    if (path.size() > 3 && path.compare(0, 3, "lib") == 0)
        path.erase(0, 3);
    return path.empty() ? "?" : path;
}

struct MappedImage {
    const char* begin;
    const char* end;
    std::string name;
    std::string file_name;
    MappedSymbolLookup lookup;
};

std::mutex mapped_mutex;
std::vector<MappedImage>& mapped_images() {
    static auto* images = new std::vector<MappedImage>();
    return *images;
}

// A copy of the image record holding `address`, taken under the lock so that
// the look-up itself runs without it.
bool find_mapped(const void* address, MappedImage& found) {
    const auto* at = static_cast<const char*>(address);
    std::lock_guard lock(mapped_mutex);
    for (const MappedImage& image : mapped_images())
        if (at >= image.begin && at < image.end) {
            found = image;
            return true;
        }
    return false;
}

} // namespace

void register_mapped_image(const void* base, std::size_t size, std::string name,
                           std::string file_name, MappedSymbolLookup lookup) {
    const auto* begin = static_cast<const char*>(base);
    std::lock_guard lock(mapped_mutex);
    mapped_images().push_back(
        MappedImage{begin, begin + size, std::move(name), std::move(file_name), std::move(lookup)});
}

void unregister_mapped_image(const void* base) {
    std::lock_guard lock(mapped_mutex);
    auto& images = mapped_images();
    std::erase_if(images, [&](const MappedImage& image) { return image.begin == base; });
}

bool in_mapped_image(const void* address) {
    MappedImage found;
    return find_mapped(address, found);
}

bool mapped_image_symbol(const void* address, MappedSymbol& symbol) {
    MappedImage found;
    return find_mapped(address, found) && found.lookup && found.lookup(address, symbol);
}

std::string mapped_image_location(const void* address) {
    MappedImage found;
    if (!find_mapped(address, found))
        return {};
    const auto* at = static_cast<const char*>(address);
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%llX",
                  static_cast<unsigned long long>(at - found.begin));
    std::string text = found.file_name + offset;
    MappedSymbol symbol;
    if (found.lookup && found.lookup(address, symbol)) {
        std::snprintf(offset, sizeof offset, "+0x%llX",
                      static_cast<unsigned long long>(at - static_cast<const char*>(symbol.start)));
        text += " (" + symbol.name + (at == symbol.start ? std::string() : offset) + ")";
    }
    return text;
}

void register_image_name(const void* address_in_image, std::string name) {
    const void* base = image_base_of(address_in_image, nullptr);
    if (base == nullptr)
        return;
    std::lock_guard lock(names_mutex);
    registered_names()[base] = std::move(name);
}

void unregister_image_name(const void* address_in_image) {
    const void* base = image_base_of(address_in_image, nullptr);
    std::lock_guard lock(names_mutex);
    registered_names().erase(base);
}

std::string image_name_of(const void* address) {
    {
        MappedImage found;
        if (address != nullptr && find_mapped(address, found))
            return found.name;
    }
    const char* file = nullptr;
    const void* base = image_base_of(address, &file);
    if (base == nullptr)
        return "?";
    {
        std::lock_guard lock(names_mutex);
        auto found = registered_names().find(base);
        if (found != registered_names().end())
            return found->second;
    }
    return file != nullptr ? name_from_file(file) : "?";
}

namespace {
[[maybe_unused]] const bool image_names_reset_hooked = (on_reset(reset_image_names), true);
} // namespace

void reset_image_names() {
    std::lock_guard lock(names_mutex);
    registered_names().clear();
}

} // namespace hk

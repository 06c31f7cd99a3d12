// Maps code addresses to image names with dladdr: the image's load base is the
// key under which the loader registers the driver's own name.
#include "platform/kernel/pool/pool_image_names.h"

#include "platform/kernel/hk_core.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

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

// "/tmp/x/libhostkernel.so.1" -> "hostkernel"; "/build/kernel_res_tests" -> itself.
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

} // namespace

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

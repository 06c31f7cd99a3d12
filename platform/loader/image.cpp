// Loading and unloading a driver image. Each load maps a private copy of the
// image file, so dlopen never hands back an instance that is already mapped
// and every load starts with the driver-wide variables' initial values. The
// copy is made in memory; only where the system gives no memory file that
// maps as code does it go to a file in the temporary folder.
#include "platform/loader/image.h"
#include "platform/loader/driver_object_keepers.h"
#include "platform/loader/memory_copy.h"
#include "platform/loader/pe/pe_mapping.h"
#include "platform/kernel/checks/lock_order.h"

#include "platform/kernel/io/io_manager.h"
#include "platform/kernel/pool/pool.h"
#include "platform/kernel/pool/pool_image_names.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <link.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#ifndef TVCARD_IMAGE_DIR
#define TVCARD_IMAGE_DIR "images"
#endif
#ifndef TVCARD_WINDOWS_IMAGE_DIR
#define TVCARD_WINDOWS_IMAGE_DIR "build-windows/x64/images"
#endif

namespace ldr {
namespace fs = std::filesystem;

namespace {

// Names of the images loaded now: a second copy of a driver loaded beside the
// first is charged under "<name>#2", so each copy's unload lists its own leaks.
std::mutex names_mutex;
std::map<std::string, int>& names_in_use() {
    static std::map<std::string, int> names;
    return names;
}

std::string claim_name(const std::string& base) {
    std::lock_guard lock(names_mutex);
    std::string name = base;
    for (int copy = 2; names_in_use().count(name) != 0; ++copy)
        name = base + "#" + std::to_string(copy);
    names_in_use()[name] = 1;
    return name;
}

void release_name(const std::string& name) {
    std::lock_guard lock(names_mutex);
    names_in_use().erase(name);
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_path(std::string_view text) {
    return text.find('/') != std::string_view::npos || ends_with(text, ".so") ||
           ends_with(text, ".sys");
}

std::string driver_name_of(const std::string& path) {
    std::string stem = fs::path(path).filename().string();
    if (ends_with(stem, ".so"))
        stem.erase(stem.size() - 3);
    else if (ends_with(stem, ".sys"))
        stem.erase(stem.size() - 4);
    return stem;
}

std::mutex source_mutex;
std::optional<ImageSource>& chosen_source() {
    static std::optional<ImageSource> source;
    return source;
}

std::string hex(unsigned long long value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", width, value);
    return text;
}

std::string pool_name(POOL_TYPE pool) {
    return pool == PagedPool ? "PagedPool" : "NonPagedPool";
}

// File copies live in a folder of their own in the temporary folder,
// tvcard-images-<uid>, one folder per load in it named <pid>-XXXXXX. A
// process that stopped without unloading (a bug check, a death test's child)
// leaves its copies behind; the first load of a later process removes those
// of dead processes. The sweep reads only the copies' folder, so a temporary
// folder with thousands of other entries costs it nothing.
constexpr const char* kCopiesFolderPrefix = "tvcard-images-";

// The copies' folder, made if missing. Only a real folder of this user that
// no one else may write to will do: one made by someone else, or a link to
// elsewhere, could hand another user our copies or have us remove theirs.
// Without one the copies go straight into the temporary folder, unswept.
std::optional<fs::path> copies_folder_path() {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error)
        return std::nullopt;
    return temp / (kCopiesFolderPrefix + std::to_string(::geteuid()));
}

bool is_private_folder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<fs::path> copies_folder() {
    static const std::optional<fs::path> folder = []() -> std::optional<fs::path> {
        const std::optional<fs::path> path = copies_folder_path();
        if (!path || (::mkdir(path->c_str(), 0700) != 0 && errno != EEXIST) ||
            !is_private_folder(*path))
            return std::nullopt;
        return path;
    }();
    return folder;
}

// A load that copies into memory makes no folder, but still clears what
// earlier processes left in one.
std::optional<fs::path> existing_copies_folder() {
    const std::optional<fs::path> path = copies_folder_path();
    if (!path || !is_private_folder(*path))
        return std::nullopt;
    return path;
}

void sweep_abandoned_copies(const fs::path& folder) {
    static std::once_flag swept;
    std::call_once(swept, [&folder] {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            char* end = nullptr;
            const long pid = std::strtol(name.c_str(), &end, 10);
            if (end == name.c_str() || *end != '-' || pid <= 0 || pid == ::getpid() ||
                ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
                continue;
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    });
}

// A new private folder for one load's copy: in the copies' folder when there
// is one, else in the temporary folder itself.
std::optional<std::string> make_copy_folder() {
    const std::string pid = std::to_string(::getpid());
    std::string pattern;
    if (const std::optional<fs::path> folder = copies_folder()) {
        sweep_abandoned_copies(*folder);
        pattern = (*folder / (pid + "-XXXXXX")).string();
    } else {
        std::error_code error;
        pattern = (fs::temp_directory_path(error) / ("tvcard-image-" + pid + "-XXXXXX")).string();
    }
    if (mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return pattern;
}

} // namespace

std::size_t UnloadReport::leaked_bytes() const {
    std::size_t total = 0;
    for (const PoolLeak& leak : leaks)
        total += leak.bytes;
    return total;
}

ImageSource Image::parse_image_source(std::string_view text) {
    if (text.empty() || text == "so")
        return ImageSource{ImageKind::SharedObject, image_directory()};
    if (text == "windows")
        return ImageSource{ImageKind::Windows, default_windows_directory()};
    if (text.substr(0, 8) == "windows=" && text.size() > 8)
        return ImageSource{ImageKind::Windows, std::string(text.substr(8))};
    throw LoadError("image kind '" + std::string(text) +
                    "' is not one of so, windows, windows=DIR");
}

std::string Image::default_windows_directory() {
    return TVCARD_WINDOWS_IMAGE_DIR;
}

ImageSource Image::image_source() {
    {
        std::lock_guard lock(source_mutex);
        if (chosen_source())
            return *chosen_source();
    }
    const char* text = std::getenv("TVCARD_IMAGES");
    return parse_image_source(text != nullptr ? text : "");
}

void Image::set_image_source(ImageSource source) {
    std::lock_guard lock(source_mutex);
    chosen_source() = std::move(source);
}

std::string Image::image_file(std::string_view name_or_path) {
    if (is_path(name_or_path))
        return std::string(name_or_path);
    const ImageSource source = image_source();
    const char* extension = source.kind == ImageKind::Windows ? ".sys" : ".so";
    return (fs::path(source.directory) / (std::string(name_or_path) + extension)).string();
}

const char* Image::kind_text() const {
    return kind_ == ImageKind::Windows ? "PE32+ (x64)" : "shared object";
}

const void* Image::load_address() const {
    if (pe_ != nullptr)
        return pe_->base();
    if (const auto* map = static_cast<const link_map*>(link_map_))
        return reinterpret_cast<const void*>(map->l_addr);
    return nullptr;
}

std::string Image::image_directory() {
    const char* override_dir = std::getenv("TVCARD_IMAGE_DIR");
    if (override_dir != nullptr && *override_dir != '\0')
        return override_dir;
    return TVCARD_IMAGE_DIR;
}

std::shared_ptr<Image> Image::load(std::string_view name_or_path, const LoadOptions& options) {
    // DriverEntry runs in a system thread at PASSIVE_LEVEL on the platform;
    // here on the loading thread, registered for the load if it is not already.
    std::optional<hk::ThreadScope> scope;
    if (!hk::current_thread_registered())
        scope.emplace("loader");
    std::shared_ptr<Image> image(new Image());
    image->path_ = image_file(name_or_path);
    if (!fs::is_regular_file(image->path_))
        throw LoadError("cannot load driver image '" + std::string(name_or_path) + "': no file " +
                        image->path_);
    image->name_ = claim_name(driver_name_of(image->path_));
    if (ends_with(image->path_, ".sys"))
        image->map_pe(image->path_);
    else
        image->open_private_copy(image->path_);
    image->apply(options);
    image->create_driver_object();
    image->call_driver_entry();
    return image;
}

void Image::open_private_copy(const std::string& source) {
    memory_copy_ = MemoryCopy::make(source, fs::path(source).filename().string());
    if (memory_copy_ != nullptr) {
        if (const std::optional<fs::path> folder = existing_copies_folder())
            sweep_abandoned_copies(*folder);
        open_copy(memory_copy_->path(), source);
    } else
        open_copy(copy_to_file(source), source);
}

std::string Image::copy_to_file(const std::string& source) {
    std::optional<std::string> folder = make_copy_folder();
    if (!folder)
        throw LoadError("cannot load driver image '" + name_ + "': no temporary directory");
    private_dir_ = *folder;
    private_copy_ = (fs::path(private_dir_) / fs::path(source).filename()).string();
    std::error_code error;
    fs::copy_file(source, private_copy_, error);
    if (error)
        throw LoadError("cannot load driver image '" + name_ + "': copying " + source +
                        " failed: " + error.message());
    return private_copy_;
}

void Image::open_copy(const std::string& copy, const std::string& source) {
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw LoadError("cannot load driver image '" + name_ + "' from " + source + ": " +
                        (why != nullptr ? why : "dlopen failed"));
    }
    dlinfo(handle_, RTLD_DI_LINKMAP, &link_map_);
    generation_ = kernel_generation();
    if (find_symbol("DriverEntry") == nullptr)
        throw LoadError("driver image '" + name_ + "' (" + source + ") has no DriverEntry");
    // Pool blocks and debug records made by this copy's code carry its name.
    hk::register_image_name(find_symbol("DriverEntry"), name_);
    for (const hk::PoolAllocation& block : hk::pool_live_allocations(name_))
        live_at_load_.push_back(block.serial);
}

void Image::map_pe(const std::string& source) {
    kind_ = ImageKind::Windows;
    generation_ = kernel_generation();
    pe_ = pe::PeMapping::map(source, name_);
    for (const hk::PoolAllocation& block : hk::pool_live_allocations(name_))
        live_at_load_.push_back(block.serial);
}

void Image::create_driver_object() {
    driver_object_ = hk::create_driver_object(name_);
    // A PE image's entry point is its DriverEntry, whatever its map says.
    auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(pe_ != nullptr ? pe_->entry()
                                                                     : find_symbol("DriverEntry"));
    driver_object_->DriverInit = entry;
    driver_object_->DriverStart = const_cast<PVOID>(load_address());
    if (pe_ != nullptr)
        driver_object_->DriverSize = static_cast<ULONG>(pe_->size());
    std::string key =
        "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + driver_name_of(path_);
    registry_path_text_.assign(key.begin(), key.end());
    registry_path_.Buffer = registry_path_text_.data();
    registry_path_.Length = static_cast<USHORT>(registry_path_text_.size() * sizeof(WCHAR));
    registry_path_.MaximumLength = static_cast<USHORT>(registry_path_.Length + sizeof(WCHAR));
}

void Image::call_driver_entry() {
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        hk::bug_check("DriverEntry", "image '" + name_ + "' loaded at IRQL " +
                                         std::to_string(KeGetCurrentIrql()) +
                                         "; images are loaded at PASSIVE_LEVEL");
    entry_status_ = driver_object_->DriverInit(driver_object_, &registry_path_);
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        hk::bug_check("DriverEntry",
                      "'" + name_ + "' returned at IRQL " + std::to_string(KeGetCurrentIrql()));
}

UnloadReport Image::unload() {
    if (unloaded_)
        return report_;
    report_.image = name_;
    const bool kernel_current = driver_object_ != nullptr && generation_ == kernel_generation();
    if (kernel_current) {
        std::size_t devices = devices_kept_for(driver_object_);
        if (devices != 0)
            throw LoadError("cannot unload '" + name_ + "': " + std::to_string(devices) +
                            " device(s) of it still exist (destroy their sc::Adapter first)");
        forget_driver_object(driver_object_);
        hk::delete_driver_object(driver_object_);
        collect_leaks();
    }
    driver_object_ = nullptr;
    unloaded_ = true;
    close_image();
    return report_;
}

void Image::collect_leaks() {
    for (const hk::PoolAllocation& block : hk::pool_live_allocations(name_)) {
        if (std::find(live_at_load_.begin(), live_at_load_.end(), block.serial) !=
            live_at_load_.end())
            continue;
        report_.leaks.push_back(
            PoolLeak{block.address, block.size, block.tag, block.type, hk::tag_text(block.tag)});
    }
    if (report_.leaks.empty())
        return;
    const std::size_t count = report_.leaks.size();
    report_.message = name_ + ": " + std::to_string(count) + " pool allocation" +
                      (count == 1 ? "" : "s") + " (" + std::to_string(report_.leaked_bytes()) +
                      " bytes) still live at unload\n";
    for (const PoolLeak& leak : report_.leaks)
        report_.message += "  " + std::to_string(leak.bytes) + " bytes, tag '" + leak.tag_text +
                           "', " + pool_name(leak.pool) + ", at " +
                           hex(reinterpret_cast<std::uintptr_t>(leak.address), 0) + "\n";
}

void Image::close_image() {
    if (pe_ != nullptr) {
        pe_.reset();
        hk::forget_lock_names();
    }
    if (handle_ != nullptr) {
        void* inside = find_symbol("DriverEntry");
        if (inside != nullptr)
            hk::unregister_image_name(inside);
        dlclose(handle_);
        handle_ = nullptr;
        memory_copy_.reset();
        // Lock names are cached by address; a later image may map where this one was.
        hk::forget_lock_names();
    }
    std::error_code ignored;
    if (!private_copy_.empty())
        fs::remove(private_copy_, ignored);
    if (!private_dir_.empty())
        fs::remove(private_dir_, ignored);
    private_copy_.clear();
    private_dir_.clear();
    if (!name_.empty())
        release_name(name_);
}

Image::~Image() {
    if (unloaded_)
        return;
    try {
        UnloadReport report = unload();
        if (!report.clean())
            std::fputs(report.message.c_str(), stderr);
    } catch (const LoadError& error) {
        // Devices still exist: the image must stay mapped under them.
        std::fprintf(stderr, "%s\n", error.what());
    }
}

} // namespace ldr

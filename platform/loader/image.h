// A driver image: one loaded copy of a driver's shared object (plimtor.so,
// vandik.so) with its own driver-wide variables, its driver object and the
// status its DriverEntry returned. The host side (tests, tvcard) loads images
// through this class and reads or sets their variables by symbol, the way a
// kernel debugger would.
#pragma once

#include "platform/include/nt_kernel.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ldr {

// A load that cannot be carried out (missing file, no DriverEntry, unknown
// variable, a variable of another size than asked for ...). The message says
// what and where.
class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A driver-wide integer variable written after the image is mapped and before
// its DriverEntry runs (tvcard --debug-level sets DebugLevel this way). The
// value is stored with the width of the variable's symbol (1, 2, 4 or 8 bytes)
// and must fit in it.
struct VariableSetting {
    std::string name;
    std::int64_t value;
};

struct LoadOptions {
    LoadOptions() = default;
    LoadOptions(std::initializer_list<VariableSetting> settings) : variables(settings) {}
    std::vector<VariableSetting> variables;
};

// One pool allocation the image still owned when it was unloaded.
struct PoolLeak {
    const void* address = nullptr;
    std::size_t bytes = 0;
    ULONG tag = 0;
    POOL_TYPE pool = NonPagedPool;
    std::string tag_text; // the four tag characters, e.g. "Wdm "
};

// What unloading found. A leak is not a bug check: the run goes on, the test
// asserts on the report and tvcard prints the message.
struct UnloadReport {
    std::string image;
    std::vector<PoolLeak> leaks;
    // Empty when clean, otherwise one line per leak after a summary line, e.g.
    // "plimtor: 1 pool allocation (16 bytes) still live at unload\n"
    // "  16 bytes, tag 'Wdm ', NonPagedPool, at 0x...\n".
    std::string message;

    bool clean() const { return leaks.empty(); }
    std::size_t leaked_bytes() const;
};

namespace pe {
class PeMapping;
}
class MemoryCopy;

// What an image file is: a Linux shared object of the host build (the
// default), or a PE image of the platform's x64 build (plimtor.sys).
enum class ImageKind { SharedObject, Windows };

// Where plain image names are found: the kind and its directory.
struct ImageSource {
    ImageKind kind = ImageKind::SharedObject;
    std::string directory;
};

class Image {
  public:
    // Loads a driver image. A plain name ("plimtor") is looked up as <name>.so
    // in image_directory(); anything containing a '/' or ending in ".so" is a
    // path. Every load gets a private copy of the image, so its driver-wide
    // variables start from their initial values even when another copy of the
    // same driver is loaded: a copy in memory, or a file in the temporary
    // folder where memory files cannot be mapped. The options' variables are
    // written, then DriverEntry runs on the calling simulated thread (or on a
    // thread registered for the call when the caller is not one) at
    // PASSIVE_LEVEL; its status is kept in entry_status(). Throws LoadError
    // when the file cannot be loaded, has no DriverEntry, or an option names
    // an unknown variable.
    static std::shared_ptr<Image> load(std::string_view name_or_path,
                                       const LoadOptions& options = {});

    // Where plain names of shared objects are looked up: the TVCARD_IMAGE_DIR
    // environment variable when set, else the build's image directory.
    static std::string image_directory();

    // Where plain names are looked up and as what: set_image_source() when
    // called, else the TVCARD_IMAGES environment variable ("so", "windows"
    // or "windows=DIR"), else the shared objects of image_directory(). A
    // plain name is <name>.so or <name>.sys in the source's directory; a
    // path ending in ".sys" is always a PE image.
    static ImageSource image_source();
    static void set_image_source(ImageSource source);
    // Parses "so", "windows" or "windows=DIR" (the default directory of
    // "windows" is the x64 images of the Windows build); throws LoadError.
    static ImageSource parse_image_source(std::string_view text);
    static std::string default_windows_directory();
    // The file a plain name or path loads from.
    static std::string image_file(std::string_view name_or_path);

    ~Image(); // unloads when still loaded; leaks are then printed to stderr
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const std::string& name() const { return name_; } // "plimtor"
    const std::string& path() const { return path_; } // the file it was loaded from
    bool loaded() const { return handle_ != nullptr || pe_ != nullptr; }
    ImageKind kind() const { return kind_; }
    // "shared object" or "PE32+ (x64)".
    const char* kind_text() const;
    // Where the image's first byte lies in this process.
    const void* load_address() const;
    NTSTATUS entry_status() const { return entry_status_; }
    PDRIVER_OBJECT driver_object() const { return driver_object_; }
    PUNICODE_STRING registry_path() { return &registry_path_; }

    // The address of a symbol the image itself defines (functions and
    // variables), or null. Symbols the image only imports (the kernel's) are
    // not its own and give null.
    void* find_symbol(std::string_view symbol) const;

    // A driver-wide variable of the image, read and written in place. Throws
    // LoadError when the image has no such variable or its size is not sizeof(T)
    // (for a PE image: when sizeof(T) does not fit its padded section).
    template <class T>
    T& variable(std::string_view symbol) {
        static_assert(std::is_trivially_copyable_v<T>, "driver variables are plain data");
        return *static_cast<T*>(variable_address(symbol, sizeof(T)));
    }
    // The bytes of a driver-wide variable whatever its type. A PE image's link
    // map gives the variable's own section, which the assembler pads to 16
    // bytes: there the span is that section, the variable at its start.
    std::span<std::byte> variable_bytes(std::string_view symbol);

    // Unloads: takes the driver object down, checks the image's pool
    // allocations and closes the image. Throws LoadError while class-driver
    // devices of this image still exist. Later calls return the first report.
    UnloadReport unload();

  private:
    Image() = default;
    void* variable_address(std::string_view symbol, std::size_t size);
    void open_private_copy(const std::string& source);
    std::string copy_to_file(const std::string& source);
    void open_copy(const std::string& copy, const std::string& source);
    void map_pe(const std::string& source);
    void apply_to_pe(const VariableSetting& setting);
    void apply(const LoadOptions& options);
    void create_driver_object();
    void call_driver_entry();
    void collect_leaks();
    void close_image();

    std::string name_;
    std::string path_;
    std::string private_copy_;
    std::string private_dir_;
    std::unique_ptr<MemoryCopy> memory_copy_; // the copy in memory, or null for a file copy
    void* handle_ = nullptr;
    ImageKind kind_ = ImageKind::SharedObject;
    std::unique_ptr<pe::PeMapping> pe_;
    void* link_map_ = nullptr;
    PDRIVER_OBJECT driver_object_ = nullptr;
    std::u16string registry_path_text_;
    UNICODE_STRING registry_path_{};
    NTSTATUS entry_status_ = STATUS_UNSUCCESSFUL;
    std::uint64_t generation_ = 0;
    bool unloaded_ = false;
    std::vector<std::uint64_t> live_at_load_; // pool blocks already charged to the name
    UnloadReport report_;
};

} // namespace ldr

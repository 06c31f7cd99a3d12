#include "app/tvcard/shell/editline_library.h"

#include <dlfcn.h>

namespace tvcard {

namespace {

// The library's name with its ABI's number, as the dynamic loader would
// have looked it up at start.
constexpr const char* kLibraryName = "libedit.so.2";

struct Loaded {
    EditLineLibrary library{};
    bool ok = false;
    std::string why;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& function, std::string& why) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr)
        why = std::string(kLibraryName) + " has no " + name;
    return function != nullptr;
}

Loaded load() {
    Loaded loaded;
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        loaded.why = error != nullptr ? error : std::string(kLibraryName) + " cannot be loaded";
        return loaded;
    }
    EditLineLibrary& l = loaded.library;
    std::string& why = loaded.why;
    loaded.ok = bind(handle, "el_init", l.el_init, why) && bind(handle, "el_end", l.el_end, why) &&
                bind(handle, "el_set", l.el_set, why) && bind(handle, "el_wset", l.el_wset, why) &&
                bind(handle, "el_get", l.el_get, why) && bind(handle, "el_gets", l.el_gets, why) &&
                bind(handle, "el_line", l.el_line, why) &&
                bind(handle, "el_deletestr", l.el_deletestr, why) &&
                bind(handle, "el_insertstr", l.el_insertstr, why) &&
                bind(handle, "history_init", l.history_init, why) &&
                bind(handle, "history_end", l.history_end, why) &&
                bind(handle, "history", l.history, why);
    // Kept loaded for the rest of the run: the editor's callbacks live in it.
    return loaded;
}

} // namespace

const EditLineLibrary* editline_library(std::string& why) {
    static const Loaded loaded = load();
    why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}

} // namespace tvcard

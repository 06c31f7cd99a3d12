// Named mutexes shared between the processes of this host. A name exists while
// some process holds a handle to it: each holder keeps a shared lock on the
// name's lock file, so "does it exist?" is "can I take the lock exclusively?".
// The check and the switch to a shared lock happen under a second, exclusive
// guard lock, so two processes creating the same name at once cannot both
// believe they created it. Locks die with their process, like the platform's
// handles. Within one process the names are kept in a table of their own.
//
// Names: "Local\" is the same namespace as no prefix (one session), "Global\"
// is a namespace of its own; any other backslash, or more than MAX_PATH
// characters, is refused. Ownership (bInitialOwner) is per thread and only a
// newly created mutex can be owned, since no wait call is offered.
#include "platform/win32/handle_table.h"
#include "platform/win32/win32_settings.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace win32host::detail {
namespace {

struct MutexState {
    std::string name; // in its namespace; empty for an unnamed mutex
    int lock_fd = -1;
    std::size_t handle_count = 0; // guarded by the name table's lock
    std::mutex owner_lock;
    std::thread::id owner;
    unsigned recursion = 0;
};

// The open names of this process. Never destroyed: handles still open when the
// process ends are released by the system, not by static destructors that could
// run in any order.
struct NameTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<MutexState>> names;
};

NameTable& name_table() {
    static NameTable* table = new NameTable;
    return *table;
}

void release_reference(const std::shared_ptr<MutexState>& state) {
    NameTable& table = name_table();
    std::lock_guard guard(table.lock);
    if (--state->handle_count != 0) {
        return;
    }
    if (state->lock_fd >= 0) {
        ::close(state->lock_fd);
        state->lock_fd = -1;
    }
    if (!state->name.empty()) {
        table.names.erase(state->name);
    }
}

struct MutexHandle : HandleObject {
    explicit MutexHandle(std::shared_ptr<MutexState> s)
        : HandleObject(HandleKind::Mutex), state(std::move(s)) {}
    ~MutexHandle() override { release_reference(state); }
    std::shared_ptr<MutexState> state;
};

DWORD error_from_errno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// The name in its namespace, or an error code.
DWORD canonical_name(const char* name, std::string& out) {
    std::string text(name);
    if (text.size() > MAX_PATH) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    std::string prefix;
    if (text.rfind("Local\\", 0) == 0) {
        text.erase(0, 6);
    } else if (text.rfind("Global\\", 0) == 0) {
        text.erase(0, 7);
        prefix = "Global\\";
    }
    if (text.find('\\') != std::string::npos) {
        return ERROR_INVALID_NAME;
    }
    out = prefix + text;
    return ERROR_SUCCESS;
}

std::string file_name_for(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '.' || u == '-' || u == '_') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

int flock_retrying(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Joins the machine-wide name: on success lock_fd holds a shared lock and
// created tells whether nobody held the name before.
DWORD join_machine_name(const std::string& name, int& lock_fd, bool& created) {
    const Win32Settings settings = win32_settings();
    std::error_code ec;
    std::filesystem::create_directories(settings.lock_dir, ec);
    if (ec) {
        return error_from_errno(ec.value());
    }
    const std::string base = (settings.lock_dir / file_name_for(name)).string();
    Fd guard(::open((base + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (guard.get() < 0) {
        return error_from_errno(errno);
    }
    Fd lock(::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
        return error_from_errno(errno);
    }
    if (flock_retrying(guard.get(), LOCK_EX) != 0) {
        return error_from_errno(errno);
    }
    if (flock_retrying(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        created = true;
    } else if (errno == EWOULDBLOCK) {
        created = false;
    } else {
        return error_from_errno(errno);
    }
    // Under the guard no other creator can slip in while the lock turns shared.
    if (flock_retrying(lock.get(), LOCK_SH) != 0) {
        return error_from_errno(errno);
    }
    lock_fd = lock.release();
    return ERROR_SUCCESS; // the guard is given up as it closes
}

HANDLE new_handle(const std::shared_ptr<MutexState>& state) {
    ++state->handle_count; // the name table's lock is held by the caller
    return insert_handle(std::make_shared<MutexHandle>(state));
}

std::string describe(const char* name, BOOL initial_owner) {
    std::string text = "CreateMutexA(";
    text += name == nullptr ? std::string("NULL") : "\"" + std::string(name) + "\"";
    text += initial_owner ? ", TRUE)" : ", FALSE)";
    return text;
}

std::string describe_handle(const char* call, HANDLE handle) {
    const auto object = lookup_handle(handle, HandleKind::Mutex);
    if (object == nullptr) {
        return std::string(call) + "(invalid handle)";
    }
    const auto& state = static_cast<const MutexHandle&>(*object).state;
    return std::string(call) + "(mutex \"" + state->name + "\")";
}

} // namespace
} // namespace win32host::detail

using namespace win32host::detail;

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                      LPCSTR lpName) {
    win32host::record_call(describe(lpName, bInitialOwner));
    auto state = std::make_shared<MutexState>();
    NameTable& table = name_table();
    std::lock_guard guard(table.lock);
    bool created = true;
    if (lpName != nullptr) {
        const DWORD name_error = canonical_name(lpName, state->name);
        if (name_error != ERROR_SUCCESS) {
            SetLastError(name_error);
            return NULL;
        }
        const auto known = table.names.find(state->name);
        if (known != table.names.end()) {
            const HANDLE handle = new_handle(known->second);
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
        const DWORD join_error = join_machine_name(state->name, state->lock_fd, created);
        if (join_error != ERROR_SUCCESS) {
            SetLastError(join_error);
            return NULL;
        }
        table.names.emplace(state->name, state);
    }
    if (created && bInitialOwner) {
        state->owner = std::this_thread::get_id();
        state->recursion = 1;
    }
    const HANDLE handle = new_handle(state);
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    win32host::record_call(describe_handle("ReleaseMutex", hMutex));
    const auto object = lookup_handle(hMutex, HandleKind::Mutex);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    MutexState& state = *static_cast<const MutexHandle&>(*object).state;
    std::lock_guard guard(state.owner_lock);
    if (state.recursion == 0 || state.owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--state.recursion == 0) {
        state.owner = std::thread::id();
    }
    return TRUE;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    win32host::record_call(describe_handle("CloseHandle", hObject));
    if (remove_handle(hObject, HandleKind::Mutex) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

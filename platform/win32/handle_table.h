// The process's handle table for the stand-ins' objects (mutexes, file
// searches). A handle is a small number that names a table slot, never an
// address, so a stale or made-up handle is recognised and refused.
#pragma once

#include "platform/win32/win32_api.h"

#include <memory>

namespace win32host::detail {

enum class HandleKind { Mutex, FileSearch };

struct HandleObject {
    explicit HandleObject(HandleKind k) : kind(k) {}
    virtual ~HandleObject() = default;
    const HandleKind kind;
};

HANDLE insert_handle(std::shared_ptr<HandleObject> object);
// Null when the handle is not open or names an object of another kind.
std::shared_ptr<HandleObject> lookup_handle(HANDLE handle, HandleKind kind);
// Takes the handle out of the table; null as above.
std::shared_ptr<HandleObject> remove_handle(HANDLE handle, HandleKind kind);

} // namespace win32host::detail

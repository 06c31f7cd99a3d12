// What the host kernel exports to images of the platform's build, by module
// and name, as the platform's loader resolves a driver's imports: the kernel
// (ntoskrnl.exe), the HAL (HAL.dll) and the stream class driver (STREAM.SYS).
#pragma once

#include <string_view>

namespace ldr::pe {

// The address an import of `name` from `module` (any case) is bound to, or
// null when the host kernel does not export it. Functions are of the
// platform's x64 convention; data exports (KdDebuggerEnabled) give the
// variable's address.
const void* kernel_export(std::string_view module, std::string_view name);

// Whether the host kernel exports anything under this module name.
bool kernel_module(std::string_view module);

} // namespace ldr::pe

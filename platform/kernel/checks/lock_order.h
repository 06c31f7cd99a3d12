// Names of locks and the declared lock order. A lock is named by the symbol that
// holds it (a driver image's I2CBusMutex is found at its own address) or by an
// explicit name; every fast mutex and spin lock acquisition is checked against
// the declared order: a lock may not be taken while a lock declared after it is
// held, and nothing may be taken while an innermost lock is held.
#pragma once

#include <string>
#include <vector>

namespace hk {

// Gives a lock (or any kernel object) a name; it wins over the symbol name.
void name_lock(const void* lock, std::string name);

// The name of a lock: its explicit name, the symbol it is ("I2CBusMutex") or
// lies in ("NxtContext+0x18"), or empty when it has none (pool, stack).
std::string lock_name(const void* lock);

// A name for messages: 'name' when the object has one, else "at 0x...".
std::string describe_object(const void* object);

// Replaces the declared order, outermost first. The boot order is
// {"startMutex", "I2CBusMutex"}.
void declare_lock_order(std::vector<std::string> outermost_first);

// Declares a lock under which nothing may be acquired. At boot: "I2CBusMutex".
void declare_innermost_lock(std::string name);

// Forgets cached symbol names (call when an image is unloaded, since another
// image may later sit at the same addresses). reset() does this too.
void forget_lock_names();

} // namespace hk

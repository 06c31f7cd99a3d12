#include "tests/demod/fake_demod_chip.h"

#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>

// The tuner image's debug switch; the library reads only DebugLevel.
LONG DebugLevel = -1; // declared extern "C" by tuner/tuner_debug.h

namespace demodtest {

namespace {

DEVICE_OBJECT lowerDevice;
DEVICE_OBJECT realPdo;
TunerDeviceExtension extension;
std::atomic<bool> kernelRecording{false};

Event make_event(EventKind kind) {
    Event e;
    e.kind = kind;
    e.time = hk::now();
    e.thread = hk::current_thread_name();
    e.irql = KeGetCurrentIrql();
    e.priority = hk::current_thread_priority();
    return e;
}

class FakeKey : public hk::KernelObject {
  public:
    const char* kind() const override { return "fake DriverData key"; }
};

std::string narrow(PUNICODE_STRING name) {
    std::string text;
    for (USHORT i = 0; i < name->Length / sizeof(WCHAR); i++)
        text.push_back(static_cast<char>(name->Buffer[i]));
    return text;
}

} // namespace

FakeChip& chip() {
    static FakeChip instance;
    return instance;
}

void FakeChip::reset() {
    regs.fill(0);
    readers.clear();
    taps = nullptr;
    snapshot = -1;
    fail_reads = false;
    fail_writes = false;
    key_present = true;
    tracking_value.reset();
    prepare_status = STATUS_SUCCESS;
    prepared_names.clear();
    opened_for = nullptr;
    thread_filter.clear();
    clear_events();
}

std::vector<Event> FakeChip::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void FakeChip::clear_events() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void FakeChip::record(Event event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_filter.empty() || event.thread == thread_filter)
        events_.push_back(std::move(event));
}

std::uint8_t FakeChip::answer(std::uint8_t reg) {
    if (reg == 0x44)
        snapshot++;
    if (taps && reg >= 0x54 && reg <= 0x56) {
        TapAnswer tap = taps(snapshot, regs[0x50]);
        return reg == 0x54 ? tap.pos : reg == 0x55 ? tap.hi : tap.lo;
    }
    auto reader = readers.find(reg);
    if (reader != readers.end())
        return reader->second();
    return regs[reg];
}

void FakeChip::store(std::uint8_t reg, std::uint8_t value) {
    regs[reg] = value;
}

void set_kernel_recording(bool on) {
    kernelRecording = on;
}

TunerDeviceExtension* test_extension() {
    // Filled once: the fake transfers check it from every thread.
    static TunerDeviceExtension* filled = [] {
        extension.pPhysicalDeviceObject = &lowerDevice;
        extension.pRealPhysicalDeviceObject = &realPdo;
        return &extension;
    }();
    return filled;
}

PDEVICE_OBJECT test_lower_device() {
    return &lowerDevice;
}

PDEVICE_OBJECT test_real_pdo() {
    return &realPdo;
}

} // namespace demodtest

using demodtest::chip;

// ---------------------------------------------------------------- the I2C layer

ULONG I2CReadRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address,
                      UCHAR FirstRegister, PUCHAR Bytes, LONG Count) {
    EXPECT_EQ(Interface, &demodtest::test_extension()->I2CInterface);
    EXPECT_EQ(Device, demodtest::test_lower_device());
    std::lock_guard<std::recursive_mutex> bus(chip().bus_mutex);
    demodtest::Event e = demodtest::make_event(demodtest::EventKind::Read);
    e.address = Address;
    e.reg = FirstRegister;
    for (LONG i = 0; i < Count; i++) {
        // A transfer that failed all its attempts leaves whatever they stored.
        UCHAR value = chip().fail_reads ? 0xFF : chip().answer((UCHAR)(FirstRegister + i));
        Bytes[i] = value;
        e.bytes.push_back(value);
    }
    chip().record(e);
    return chip().fail_reads ? 0 : 1;
}

ULONG I2CWriteRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address,
                       UCHAR Register, PUCHAR Bytes, LONG Count) {
    EXPECT_EQ(Interface, &demodtest::test_extension()->I2CInterface);
    EXPECT_EQ(Device, demodtest::test_lower_device());
    std::lock_guard<std::recursive_mutex> bus(chip().bus_mutex);
    demodtest::Event e = demodtest::make_event(demodtest::EventKind::Write);
    e.address = Address;
    e.reg = Register;
    for (LONG i = 0; i < Count; i++) {
        e.bytes.push_back(Bytes[i]);
        if (!chip().fail_writes)
            chip().store((UCHAR)(Register + i), Bytes[i]);
    }
    chip().record(e);
    return chip().fail_writes ? 0 : 1;
}

// ---------------------------------------------------------------- registry access

HANDLE OpenDriverKey(PDEVICE_OBJECT RealPhysicalDeviceObject) {
    chip().opened_for = RealPhysicalDeviceObject;
    if (!chip().key_present)
        return nullptr;
    return hk::insert_handle(std::make_shared<demodtest::FakeKey>());
}

NTSTATUS PrepareKeyName(PUNICODE_STRING KeyName, PCSTR Name, LONG Index) {
    std::string name = Name;
    if (Index != -1)
        name += std::to_string(Index);
    chip().prepared_names.push_back(name);
    KeyName->Length = 0;
    KeyName->MaximumLength = 0;
    KeyName->Buffer = nullptr;
    if (!NT_SUCCESS(chip().prepare_status))
        return chip().prepare_status;
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, Name);
    return RtlAnsiStringToUnicodeString(KeyName, &ansi, TRUE);
}

NTSTATUS GetRegistryValue(HANDLE Key, PUNICODE_STRING Name, PVOID Buffer, ULONG BufferSize) {
    EXPECT_NE(hk::reference_handle(Key), nullptr) << "value read through a closed key";
    if (demodtest::narrow(Name) != "TrackingTimeMilliSec" || !chip().tracking_value)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    const std::vector<std::uint8_t>& data = *chip().tracking_value;
    if (BufferSize < data.size())
        return STATUS_BUFFER_TOO_SMALL;
    std::copy(data.begin(), data.end(), static_cast<std::uint8_t*>(Buffer));
    return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- kernel call recorders

// The library's pauses and priority changes go through these on their way to
// the host kernel, so that a trace shows them between the register accesses.
extern "C" NTSTATUS NTAPI KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                                 PLARGE_INTEGER Interval) {
    using Delay = NTSTATUS(NTAPI*)(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER);
    static Delay real = reinterpret_cast<Delay>(dlsym(RTLD_NEXT, "KeDelayExecutionThread"));
    if (demodtest::kernelRecording) {
        demodtest::Event e = demodtest::make_event(demodtest::EventKind::Delay);
        e.interval = Interval->QuadPart;
        chip().record(e);
    }
    return real(WaitMode, Alertable, Interval);
}

extern "C" KPRIORITY NTAPI KeSetPriorityThread(PKTHREAD Thread, KPRIORITY Priority) {
    using SetPriority = KPRIORITY(NTAPI*)(PKTHREAD, KPRIORITY);
    static SetPriority real =
        reinterpret_cast<SetPriority>(dlsym(RTLD_NEXT, "KeSetPriorityThread"));
    if (demodtest::kernelRecording) {
        demodtest::Event e = demodtest::make_event(demodtest::EventKind::Priority);
        e.priority = Priority;
        chip().record(e);
    }
    return real(Thread, Priority);
}

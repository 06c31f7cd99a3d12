// Counted strings. ANSI text is taken as Latin-1 (each byte one character of
// the same value), which is what the drivers' value names, all plain ASCII,
// need.
#include "platform/kernel/rtl_string.h"

#include "platform/kernel/pool/pool.h"

#include <cstring>

namespace {

// RtlInitAnsiString cannot fail; a longer text is cut where a counted string
// must end so that Length and MaximumLength stay valid.
constexpr std::size_t kMaxAnsiLength = 0xFFFE;

void widen(PWCH destination, const CHAR* source, USHORT count) {
    for (USHORT i = 0; i < count; ++i)
        destination[i] = static_cast<WCHAR>(static_cast<UCHAR>(source[i]));
}

} // namespace

extern "C" VOID NTAPI RtlInitAnsiString(PANSI_STRING DestinationString, PCSZ SourceString) {
    if (SourceString == nullptr) {
        DestinationString->Length = 0;
        DestinationString->MaximumLength = 0;
        DestinationString->Buffer = nullptr;
        return;
    }
    std::size_t length = std::strlen(SourceString);
    if (length > kMaxAnsiLength)
        length = kMaxAnsiLength;
    DestinationString->Length = static_cast<USHORT>(length);
    DestinationString->MaximumLength = static_cast<USHORT>(length + 1);
    DestinationString->Buffer = const_cast<PCHAR>(SourceString);
}

extern "C" NTSTATUS NTAPI RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString,
                                                       PCANSI_STRING SourceString,
                                                       BOOLEAN AllocateDestinationString) {
    USHORT chars = SourceString->Length;
    if (chars > hk::kMaxUnicodeChars)
        return HK_STATUS_INVALID_PARAMETER_2;
    std::size_t bytes = static_cast<std::size_t>(chars) * sizeof(WCHAR);
    // Room for a terminating zero whenever it still fits a counted length.
    std::size_t with_zero = bytes + sizeof(WCHAR) <= 0xFFFF ? bytes + sizeof(WCHAR) : bytes;

    if (AllocateDestinationString) {
        void* buffer = hk::pool_allocate_for("RtlAnsiStringToUnicodeString", PagedPool, with_zero,
                                             hk::kStringTag, hk::AllocationKind::Pool,
                                             __builtin_return_address(0));
        if (buffer == nullptr)
            return STATUS_INSUFFICIENT_RESOURCES;
        DestinationString->Buffer = static_cast<PWCH>(buffer);
        DestinationString->MaximumLength = static_cast<USHORT>(with_zero);
    } else if (DestinationString->MaximumLength < bytes) {
        return STATUS_BUFFER_OVERFLOW;
    }

    widen(DestinationString->Buffer, SourceString->Buffer, chars);
    DestinationString->Length = static_cast<USHORT>(bytes);
    if (DestinationString->MaximumLength >= bytes + sizeof(WCHAR))
        DestinationString->Buffer[chars] = 0;
    return STATUS_SUCCESS;
}

extern "C" VOID NTAPI RtlFreeUnicodeString(PUNICODE_STRING UnicodeString) {
    if (UnicodeString->Buffer != nullptr)
        hk::pool_free_for("RtlFreeUnicodeString", UnicodeString->Buffer, hk::AllocationKind::Pool,
                          __builtin_return_address(0));
    UnicodeString->Buffer = nullptr;
    UnicodeString->Length = 0;
    UnicodeString->MaximumLength = 0;
}

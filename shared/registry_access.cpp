// Registry access for the drivers' settings: the "DriverData" subkey of the
// device's driver key, counted value names, and reading and writing values.
#include "shared/registry_access.h"

#include "shared/bus_access_print.h"

#define REGISTRY_SCRATCH_TAG NT_MAKE_TAG('W', 'd', 'm', ' ')

// ---------------------------------------------------------------- the subkey

static VOID ReportSubkeyOpenFailure(NTSTATUS Status) {
    switch (Status) {
    case STATUS_SUCCESS:
        break;
    case STATUS_INVALID_HANDLE:
        BusPrint("OpenDriverKey(): STATUS_INVALID_HANDLE\n");
        break;
    case STATUS_ACCESS_DENIED:
        BusPrint("OpenDriverKey(): STATUS_ACCESS_DENIED\n");
        break;
    case STATUS_OBJECT_NAME_NOT_FOUND:
        BusPrint("OpenDriverKey(): STATUS_OBJECT_NAME_NOT_FOUND\n");
        break;
    default:
        BusPrint("OpenDriverKey(): <other> 0x%08X\n", Status);
        break;
    }
}

HANDLE OpenDriverKey(PDEVICE_OBJECT RealPhysicalDeviceObject) {
    PAGED_CODE();
    HANDLE driverKey = NULL;
    if (!NT_SUCCESS(IoOpenDeviceRegistryKey(RealPhysicalDeviceObject, PLUGPLAY_REGKEY_DRIVER,
                                            STANDARD_RIGHTS_ALL, &driverKey)))
        return NULL;

    WCHAR subkeyName[] = u"DriverData";
    UNICODE_STRING name;
    name.Buffer = subkeyName;
    name.Length = (USHORT)(sizeof(subkeyName) - sizeof(WCHAR));
    name.MaximumLength = (USHORT)sizeof(subkeyName);

    // Opened for reading; a kernel-mode caller's writes through it are not
    // held against that, and the drivers write the few values they keep.
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_INHERIT, driverKey, NULL);
    HANDLE subkey = NULL;
    NTSTATUS status = ZwOpenKey(&subkey, KEY_READ, &attributes);
    if (!NT_SUCCESS(status)) {
        ReportSubkeyOpenFailure(status);
        subkey = NULL;
    }

    if (!NT_SUCCESS(ZwClose(driverKey)))
        BusPrint("Failed to close registry key handle");
    return subkey;
}

// ---------------------------------------------------------------- value names

static SIZE_T AnsiLength(PCSTR Text) {
    SIZE_T length = 0;
    while (Text[length] != '\0')
        ++length;
    return length;
}

// Writes Index in decimal at Out; returns the number of characters written.
// Out must have room for 11 characters.
static SIZE_T FormatDecimal(PCHAR Out, LONG Index) {
    CHAR digits[10];
    SIZE_T count = 0;
    SIZE_T written = 0;
    // Negated in unsigned arithmetic so that the most negative value works too.
    ULONG magnitude = (Index < 0) ? (ULONG)0 - (ULONG)Index : (ULONG)Index;
    if (Index < 0)
        Out[written++] = '-';
    do {
        digits[count++] = (CHAR)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        Out[written++] = digits[--count];
    return written;
}

// "%s%d" into the 80-byte Buffer; FALSE when the result would not fit with
// its terminating zero.
static BOOLEAN FormatIndexedName(PCHAR Buffer, PCSTR Name, LONG Index) {
    CHAR number[11];
    SIZE_T nameLength = AnsiLength(Name);
    SIZE_T numberLength = FormatDecimal(number, Index);
    if (nameLength + numberLength > REGISTRY_KEY_NAME_MAX_CHARS)
        return FALSE;
    RtlCopyMemory(Buffer, Name, nameLength);
    RtlCopyMemory(Buffer + nameLength, number, numberLength);
    Buffer[nameLength + numberLength] = '\0';
    return TRUE;
}

NTSTATUS PrepareKeyName(PUNICODE_STRING KeyName, PCSTR Name, LONG Index) {
    PAGED_CODE();
    CHAR formatted[REGISTRY_KEY_NAME_MAX_CHARS + 1];
    PCSTR source = Name;

    KeyName->Length = 0;
    KeyName->MaximumLength = 0;
    KeyName->Buffer = NULL;

    if (Index != -1) {
        if (!FormatIndexedName(formatted, Name, Index)) {
            BusPrint("PrepareKeyName failed");
            return STATUS_OBJECT_NAME_INVALID;
        }
        source = formatted;
    }

    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, source);
    NTSTATUS status = RtlAnsiStringToUnicodeString(KeyName, &ansi, TRUE);
    if (!NT_SUCCESS(status)) {
        BusPrint("PrepareKeyName failed");
        KeyName->Length = 0;
        KeyName->MaximumLength = 0;
        KeyName->Buffer = NULL;
    }
    return status;
}

// ---------------------------------------------------------------- values

NTSTATUS GetRegistryValue(HANDLE Key, PUNICODE_STRING Name, PVOID Buffer, ULONG BufferSize) {
    PAGED_CODE();
    ULONG scratchSize =
        (ULONG)Name->MaximumLength + BufferSize + (ULONG)sizeof(KEY_VALUE_FULL_INFORMATION);
    PKEY_VALUE_FULL_INFORMATION info = (PKEY_VALUE_FULL_INFORMATION)ExAllocatePoolWithTag(
        PagedPool, scratchSize, REGISTRY_SCRATCH_TAG);
    if (info == NULL)
        return STATUS_INSUFFICIENT_RESOURCES;

    ULONG resultLength = 0;
    NTSTATUS status =
        ZwQueryValueKey(Key, Name, KeyValueFullInformation, info, scratchSize, &resultLength);
    if (NT_SUCCESS(status)) {
        if (BufferSize >= info->DataLength)
            RtlCopyMemory(Buffer, (PUCHAR)info + info->DataOffset, info->DataLength);
        else
            status = STATUS_BUFFER_TOO_SMALL;
    }

    ExFreePool(info);
    return status;
}

NTSTATUS SetRegistryValue(HANDLE Key, PUNICODE_STRING Name, ULONG Type, PVOID Data,
                          ULONG DataSize) {
    PAGED_CODE();
    return ZwSetValueKey(Key, Name, 0, Type, Data, DataSize);
}

// The sizes the system itself is specified with, for the records it
// exchanges with the capture driver: on x86, 24-byte I2C and GPIO interface
// records (the size every interface request announces), a six-word I2C
// access block and a fifteen-word GPIO access block with its pointers in
// words 7 and 8; on every target, the 8-byte video-source command. On x64
// the pointers keep their native size, so only the field order is fixed there.
#include <stddef.h>

#include "shared/bus_interfaces.h"

#if __has_include("xbar/xbar_video_command.h")
#include "xbar/xbar_video_command.h"
static_assert(sizeof(XBarVideoCommand) == 8, "the video command record is 8 bytes");
static_assert(offsetof(XBarVideoCommand, ulCommand) == 0, "ulCommand is word 0");
static_assert(offsetof(XBarVideoCommand, ulValue) == 4, "ulValue is word 1");
#endif

#define WORD_AT(n) ((n) * sizeof(ULONG))

static_assert(sizeof(I2CAccessBlock) == 24, "the I2C access block is six 32-bit words");
static_assert(offsetof(I2CAccessBlock, Command) == WORD_AT(0), "Command is word 0");
static_assert(offsetof(I2CAccessBlock, Cookie) == WORD_AT(1), "Cookie is word 1");
static_assert(offsetof(I2CAccessBlock, Data) == WORD_AT(2), "Data is word 2");
static_assert(offsetof(I2CAccessBlock, Flags) == WORD_AT(3), "Flags is word 3");
static_assert(offsetof(I2CAccessBlock, Status) == WORD_AT(4), "Status is word 4");
static_assert(offsetof(I2CAccessBlock, ClockRate) == WORD_AT(5), "ClockRate is word 5");

static_assert(offsetof(GPIOAccessBlock, Command) == WORD_AT(0), "Command is word 0");
static_assert(offsetof(GPIOAccessBlock, Cookie) == WORD_AT(2), "Cookie is word 2");
static_assert(offsetof(GPIOAccessBlock, Status) == WORD_AT(3), "Status is word 3");

// Both interface records are the standard header followed by two operations.
static_assert(offsetof(I2CInterfaceRecord, Header) == 0, "the header comes first");
static_assert(offsetof(I2CInterfaceRecord, i2cOpen) == sizeof(INTERFACE), "i2cOpen follows it");
static_assert(offsetof(I2CInterfaceRecord, i2cAccess) == sizeof(INTERFACE) + sizeof(PVOID),
              "i2cAccess follows i2cOpen");
static_assert(offsetof(GPIOInterfaceRecord, gpioOpen) == sizeof(INTERFACE), "gpioOpen follows it");
static_assert(offsetof(GPIOInterfaceRecord, gpioAccess) == sizeof(INTERFACE) + sizeof(PVOID),
              "gpioAccess follows gpioOpen");

#if defined(__i386__)
static_assert(sizeof(I2CInterfaceRecord) == 24, "the I2C interface record is 24 bytes");
static_assert(sizeof(GPIOInterfaceRecord) == 24, "the GPIO interface record is 24 bytes");
static_assert(sizeof(I2CInterfaceRecord) == BUS_INTERFACE_SIZE,
              "the interface requests announce the record's size");
static_assert(sizeof(GPIOAccessBlock) == 60, "the GPIO access block is fifteen 32-bit words");
static_assert(offsetof(GPIOAccessBlock, pPinMask) == WORD_AT(7), "pPinMask is word 7");
static_assert(offsetof(GPIOAccessBlock, pValue) == WORD_AT(8), "pValue is word 8");
#else
static_assert(offsetof(GPIOAccessBlock, pPinMask) % sizeof(PVOID) == 0 &&
                  offsetof(GPIOAccessBlock, pPinMask) >= WORD_AT(7),
              "pPinMask follows word 6, pointer-aligned");
static_assert(offsetof(GPIOAccessBlock, pValue) ==
                  offsetof(GPIOAccessBlock, pPinMask) + sizeof(PVOID),
              "pValue follows pPinMask");
#endif

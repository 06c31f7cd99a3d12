// The records exchanged with the capture driver, which lends its I2C bus and
// GPIO pins to both drivers through query-interface requests. The capture
// driver model of the simulated card includes this same file, so both sides
// agree on every word.
#pragma once

#include "platform/include/nt_kernel.h"

// {02295E86-BB3F-11D0-80CE-0020AFF7491E}
DEFINE_NT_GUID(GUID_I2C_INTERFACE, 0x02295E86, 0xBB3F, 0x11D0, 0x80, 0xCE, 0x00, 0x20, 0xAF, 0xF7,
               0x49, 0x1E);
// {02295E87-BB3F-11D0-80CE-0020AFF7491E}
DEFINE_NT_GUID(GUID_GPIO_INTERFACE, 0x02295E87, 0xBB3F, 0x11D0, 0x80, 0xCE, 0x00, 0x20, 0xAF, 0xF7,
               0x49, 0x1E);

#define BUS_INTERFACE_SIZE 24
#define BUS_INTERFACE_VERSION 1

// I2C access commands and flags.
#define I2C_COMMAND_READ 1
#define I2C_COMMAND_WRITE 2
#define I2C_FLAGS_START 0x01
#define I2C_FLAGS_STOP 0x02
#define I2C_FLAGS_ACK 0x10

// GPIO access commands.
#define GPIO_COMMAND_OPEN_PINS 2
#define GPIO_COMMAND_READ 8
#define GPIO_COMMAND_WRITE 0x10

typedef struct _I2CAccessBlock {
    ULONG Command;
    ULONG Cookie;
    ULONG Data;
    ULONG Flags;
    ULONG Status;
    ULONG ClockRate;
} I2CAccessBlock, *PI2CAccessBlock;

// Fifteen words on a 32-bit target; words 7 and 8 hold pointers, which keep
// their native size on a 64-bit host.
typedef struct _GPIOAccessBlock {
    ULONG Command;   // word 0
    ULONG Reserved1; // word 1
    ULONG Cookie;    // word 2
    ULONG Status;    // word 3
    ULONG Reserved4[3];
    PULONG pPinMask; // word 7
    PULONG pValue;   // word 8
    ULONG Reserved9[6];
} GPIOAccessBlock, *PGPIOAccessBlock;

typedef ULONG(STREAMAPI* PI2C_OPEN)(PDEVICE_OBJECT Device, ULONG Open, PI2CAccessBlock Block);
typedef ULONG(STREAMAPI* PI2C_ACCESS)(PDEVICE_OBJECT Device, PI2CAccessBlock Block);
typedef ULONG(STREAMAPI* PGPIO_OPEN)(PDEVICE_OBJECT Device, ULONG Open, PGPIOAccessBlock Block);
typedef ULONG(STREAMAPI* PGPIO_ACCESS)(PDEVICE_OBJECT Device, PGPIOAccessBlock Block);

typedef struct _I2CInterfaceRecord {
    INTERFACE Header;
    PI2C_OPEN i2cOpen;
    PI2C_ACCESS i2cAccess;
} I2CInterfaceRecord, *PI2CInterfaceRecord;

typedef struct _GPIOInterfaceRecord {
    INTERFACE Header;
    PGPIO_OPEN gpioOpen;
    PGPIO_ACCESS gpioAccess;
} GPIOInterfaceRecord, *PGPIOInterfaceRecord;

#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(I2CAccessBlock) == 24, "I2C access block is six words");
static_assert(sizeof(GPIOAccessBlock) == 60, "GPIO access block is fifteen words");
static_assert(sizeof(I2CInterfaceRecord) == 24, "I2C interface record is 24 bytes");
static_assert(sizeof(GPIOInterfaceRecord) == 24, "GPIO interface record is 24 bytes");
#endif
static_assert(sizeof(I2CAccessBlock) == 24, "I2C access block is six 32-bit words");

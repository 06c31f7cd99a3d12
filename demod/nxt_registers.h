// The demodulator's registers as this library uses them. A name tells what the
// library relies on the register for; a register whose meaning the library
// does not rely on (it only belongs to a write program) is named by the
// program and its number. Multi-byte quantities are big-endian: the register
// named holds the high byte, the next ones the lower bytes.
#pragma once

// Program select: bit 1 set while the 8VSB program runs, which makes the lock
// bits come from NXT_REG_VSB_LOCK instead of NXT_REG_QAM_LOCK; bits 0-1 are the
// mode bits.
#define NXT_REG_MODE 0x01

// Written by the 8VSB and QAM start programs alike.
#define NXT_REG_START_SETUP_00 0x00
#define NXT_REG_MODE_SETUP_02 0x02
#define NXT_REG_MODE_SETUP_03 0x03 // two bytes, 0x03-0x04
#define NXT_REG_MODE_SETUP_07 0x07
#define NXT_REG_START_SETUP_18 0x18
#define NXT_REG_START_SETUP_41 0x41
#define NXT_REG_START_SETUP_45 0x45 // two bytes, 0x45-0x46
#define NXT_REG_START_SETUP_51 0x51
#define NXT_REG_START_SETUP_52 0x52 // two bytes, 0x52-0x53
#define NXT_REG_START_SETUP_5C 0x5C
#define NXT_REG_START_SETUP_5D 0x5D
#define NXT_REG_START_SETUP_84 0x84
#define NXT_REG_START_SETUP_D1 0xD1

// The setup writes of the 8VSB restarts that ask for them.
#define NXT_REG_VSB_SETUP_47 0x47
#define NXT_REG_VSB_SETUP_48 0x48
#define NXT_REG_VSB_SETUP_49 0x49
#define NXT_REG_VSB_SETUP_4A 0x4A // two bytes, 0x4A-0x4B

// Written by the QAM start programs only.
#define NXT_REG_QAM_SETUP_90 0x90
#define NXT_REG_QAM_SETUP_A0 0xA0
#define NXT_REG_QAM_SETUP_A1 0xA1
#define NXT_REG_QAM_SETUP_A2 0xA2
#define NXT_REG_QAM_SETUP_A4 0xA4 // two bytes, 0xA4-0xA5
#define NXT_REG_QAM_SETUP_B0 0xB0
#define NXT_REG_QAM_SETUP_B2 0xB2
#define NXT_REG_QAM_SETUP_C0 0xC0

// Sixteen coefficient bytes, 0x08-0x17: eight 16-bit values, written whole or
// one value (two registers) at a time.
#define NXT_REG_COEFFICIENTS 0x08
#define NXT_REG_COEFFICIENT(n) (NXT_REG_COEFFICIENTS + 2 * (n))

// The four 16-bit words that the start programs rewrite in timed steps.
#define NXT_REG_STEP_WORD_19 0x19
#define NXT_REG_STEP_WORD_1B 0x1B
#define NXT_REG_STEP_WORD_1D 0x1D
#define NXT_REG_STEP_WORD_1F 0x1F

// Five-byte rate word, 0x21-0x25, most significant byte first.
#define NXT_REG_RATE_WORD 0x21

// Acquisition control: the programs step it through values, the 8VSB tracking
// loop reads bit 1, the 64-QAM loop switches bits 4 and 5.
#define NXT_REG_ACQUISITION_CONTROL 0x40

// The 16-bit equalizer configuration word, 0x42-0x43.
#define NXT_REG_EQUALIZER_WORD 0x42

// Bit 4 is the tap layout flag of the tap reads; the programs write it too.
#define NXT_REG_TAP_LAYOUT 0x44

// The two 16-bit control words, 0x4C-0x4D and 0x4E-0x4F.
#define NXT_REG_CONTROL_WORD_4C 0x4C
#define NXT_REG_CONTROL_WORD_4E 0x4E

// Tap reads: the index written, then three bytes read (position, high part,
// low byte). The programs write the index register as well.
#define NXT_REG_TAP_INDEX 0x50
#define NXT_REG_TAP_RESULT 0x54

// Signal quality: 0x38 written before every read of the 16-bit raw value.
#define NXT_REG_QUALITY_PREPARE 0x57
#define NXT_REG_QUALITY 0x5A

// Lock bits: 8VSB bits 1-3, QAM bit 1.
#define NXT_REG_VSB_LOCK 0x5E
#define NXT_REG_QAM_LOCK 0xB1

// Written once, 0x10, when the library is set up.
#define NXT_REG_INIT_85 0x85

// The soft reset pulse: 0x01, then 0x00.
#define NXT_REG_SOFT_RESET 0x86

// Error count: 0x00 written before every read of the 8-bit count (the QAM
// programs also write the first register).
#define NXT_REG_ERROR_PREPARE 0xD0
#define NXT_REG_ERROR_COUNT 0xD4

// The seven-byte output configuration block, 0xE0-0xE6, written whole or (by
// the QAM programs) byte by byte.
#define NXT_REG_OUTPUT_CONFIG 0xE0
#define NXT_REG_OUTPUT_CONFIG_BYTE(n) (NXT_REG_OUTPUT_CONFIG + (n))

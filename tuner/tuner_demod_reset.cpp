// The demodulator's reset line is GPIO pin 3, shared with the crossbar's audio
// processor: held low for 100 ms, then released, with 500 ms for the chip to
// come out of reset before anything talks to it.
#include "tuner/tuner_demod.h"

#include "shared/btgpio.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_pll.h"

BOOL DemodResetChip(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodResetChip\n");

    if (!GPIOWrite(&ext->GPIOInterface, ext->pPhysicalDeviceObject, 0x00,
                   DEMOD_RESET_GPIO_PIN_MASK)) {
        TUNER_ERROR("GPIO write LOW failed on GPIO pin 3\n");
        return FALSE;
    }
    TunerDelay(DEMOD_RESET_LOW_MS);

    if (!GPIOWrite(&ext->GPIOInterface, ext->pPhysicalDeviceObject, DEMOD_RESET_GPIO_PIN_MASK,
                   DEMOD_RESET_GPIO_PIN_MASK)) {
        TUNER_ERROR("GPIO write HIGH failed on GPIO pin 3\n");
        return FALSE;
    }
    TunerDelay(DEMOD_RESET_RECOVERY_MS);

    ext->bDemodResetDone = 1;
    return TRUE;
}

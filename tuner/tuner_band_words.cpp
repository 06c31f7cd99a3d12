// Band control words by tuner module. The Philips 1236D sets band byte bit 1 in
// TV mode and bit 0 for the outside connector; the new words take effect at the
// next frequency request, the tuner is not reprogrammed here.
#include "tuner/tuner_band_words.h"

#include "tuner/tuner_debug.h"
#include "tuner/tuner_registry.h"

typedef struct _TUNER_BAND_WORDS {
    USHORT usLow;
    USHORT usMid;
    USHORT usHigh;
} TUNER_BAND_WORDS;

typedef struct _TUNER_BRAND_WORDS {
    ULONG ulBrand;
    TUNER_BAND_WORDS Words;
} TUNER_BRAND_WORDS;

static const TUNER_BRAND_WORDS BrandWords[] = {
    {1, {0x8E02, 0x8E04, 0x8E01}},
    {3, {0xC214, 0xC212, 0xC211}},
    {4, {0x8E01, 0x8E02, 0x8E08}},
};

// Every brand without words of its own, the Temic module among them.
static const TUNER_BAND_WORDS CommonWords = {0xCEA0, 0xCE90, 0xCE30};

typedef struct _PHILIPS_1236D_ROW {
    ULONG ulInput;
    ULONG ulMode;
    TUNER_BAND_WORDS Words;
    PCSTR Message;
} PHILIPS_1236D_ROW;

static const PHILIPS_1236D_ROW Philips1236DRows[] = {
    {TUNER_INPUT_INSIDE,
     KSPROPERTY_TUNER_MODE_TV,
     {0xCEA2, 0xCE92, 0xCE32},
     "Tuner Input = inside connector, Tuner Mode = TV\n"},
    {TUNER_INPUT_OUTSIDE,
     KSPROPERTY_TUNER_MODE_TV,
     {0xCEA3, 0xCE93, 0xCE33},
     "Tuner Input = outside connector, Tuner Mode = TV\n"},
    {TUNER_INPUT_INSIDE,
     KSPROPERTY_TUNER_MODE_ATSC,
     {0xCEA0, 0xCE90, 0xCE30},
     "Tuner Input = inside connector, Tuner Mode = ATSC\n"},
    {TUNER_INPUT_OUTSIDE,
     KSPROPERTY_TUNER_MODE_ATSC,
     {0xCEA1, 0xCE91, 0xCE31},
     "Tuner Input = outside connector, Tuner Mode = ATSC\n"},
};

#define COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

static VOID StoreBandWords(PTunerDeviceExtension ext, const TUNER_BAND_WORDS* words) {
    ext->usLowBandCntrl = words->usLow;
    ext->usMidBandCntrl = words->usMid;
    ext->usHighBandCntrl = words->usHigh;
}

VOID TunerSetCntrlBytes(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    if (ext->ulTunerBrand == TUNER_BRAND_PHILIPS_1236D) {
        TunerSetPhilips1236DCntrlBytes(pSrb);
        return;
    }
    for (SIZE_T i = 0; i < COUNT_OF(BrandWords); ++i) {
        if (BrandWords[i].ulBrand == ext->ulTunerBrand) {
            StoreBandWords(ext, &BrandWords[i].Words);
            return;
        }
    }
    StoreBandWords(ext, &CommonWords);
}

VOID TunerSetPhilips1236DCntrlBytes(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    TUNER_TRACE("TunerSetPhilips1236DCntrlBytes\n");
    TUNER_DETAIL("ulTunerInput = %d\n", ext->ulTunerInput);
    TUNER_DETAIL("ulTunerMode  = %d\n", ext->ulTunerMode);

    for (SIZE_T i = 0; i < COUNT_OF(Philips1236DRows); ++i) {
        const PHILIPS_1236D_ROW* row = &Philips1236DRows[i];
        if (row->ulInput == ext->ulTunerInput && row->ulMode == ext->ulTunerMode) {
            StoreBandWords(ext, &row->Words);
            TUNER_TRACE(row->Message);
            return;
        }
    }
    // The previous words stay.
    TUNER_TRACE("Tuner Input/Tuner Mode values error\n");
}

VOID TunerSetTunerInput(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    TUNER_TRACE("TunerSetTunerInput\n");
    if (ext->ulTunerBrand != TUNER_BRAND_PHILIPS_1236D)
        return;
    TUNER_DETAIL("Philips 1236 tuner\n");
    TunerSetPhilips1236DCntrlBytes(pSrb);
    TunerWriteInputValue(pSrb);
}

// Acquisition: bringing a freshly tuned channel to lock and recording in the
// caller's channel record what a later quick restart needs. The outcome is
// reported only through the two hooks.
#include "demod/nxt_operations.h"
#include "demod/nxt_print.h"

#define NXT_VOTE_POLLS 50
#define NXT_VOTE_PERIOD_MS 24
#define NXT_VOTE_NEEDED 25
#define NXT_SEARCH_ATTEMPTS 3
#define NXT_QAM_SETTLE_MS 50

static VOID ClearSearchFlags(NxtChannel* channel) {
    channel->tapsMoving = 0;
    channel->tapsStrong = 0;
    // genericAcquire toggles it first, so the search opens with the equalizer restart.
    channel->cochannel = 1;
}

VOID ConfigTerr(TunerDeviceExtension* ext, NxtChannel* channel, UCHAR useTable) {
    NxtPrint("ConfigTerr()\n");
    ClearSearchFlags(channel);
    channel->loadCoefTable = useTable;
    if (genericAcquire(ext, channel)) {
        measure(ext, channel);
        channel->modFormat = MOD_FORMAT_8VSB;
        NxtOnChannelLock();
    } else {
        NxtPrint("genericAcquire failed\n");
        NxtOnChannelLoss();
    }
}

// Equalizer restart and co-channel restart in turn, each judged by a lock
// vote; a stop request ends the search after the current attempt.
BOOLEAN genericAcquire(TunerDeviceExtension* ext, NxtChannel* channel) {
    NxtPrint("genericAcquire()\n");
    ULONG attempts = 0;
    BOOLEAN locked;
    do {
        channel->cochannel ^= 1;
        if (channel->cochannel == 0)
            EqualReStart(ext, 0x24, 0xDB, 0xE9, 0, 1, channel->loadCoefTable);
        else
            cochannelReStart(ext, 0x12, 0x40, 1);
        attempts += 1;
        locked = checkLock(ext);
    } while (!locked && NxtStopRequested() == 0 && attempts < NXT_SEARCH_ATTEMPTS);
    return locked;
}

BOOLEAN checkLock(TunerDeviceExtension* ext) {
    UCHAR lockedPolls = 0;
    for (ULONG poll = 0; poll < NXT_VOTE_POLLS; poll++) {
        NxtDelay(NXT_VOTE_PERIOD_MS);
        lockedPolls += NxtIsLocked(ext);
    }
    return lockedPolls >= NXT_VOTE_NEEDED ? TRUE : FALSE;
}

static BOOLEAN TryQam(TunerDeviceExtension* ext, NxtChannel* channel,
                      VOID (*program)(TunerDeviceExtension*, NxtChannel*), ULONG format) {
    program(ext, channel);
    NxtDelay(NXT_QAM_SETTLE_MS);
    if (!NxtIsLocked(ext))
        return FALSE;
    channel->modFormat = format;
    NxtOnChannelLock();
    return TRUE;
}

VOID ConfigAuto(TunerDeviceExtension* ext, NxtChannel* channel) {
    ClearSearchFlags(channel);
    if (TryQam(ext, channel, go_QAM256, MOD_FORMAT_QAM256))
        return;
    if (TryQam(ext, channel, go_QAM64, MOD_FORMAT_QAM64))
        return;
    if (genericAcquire(ext, channel)) {
        channel->modFormat = MOD_FORMAT_8VSB;
        measure(ext, channel);
        NxtOnChannelLock();
    } else {
        NxtOnChannelLoss();
    }
}

VOID DirectTune(TunerDeviceExtension* ext, NxtChannel* channel) {
    NxtPrint("DirectTune()\n");
    switch (channel->modFormat) {
    case MOD_FORMAT_QAM64:
        go_QAM64(ext, channel);
        break;
    case MOD_FORMAT_QAM256:
        go_QAM256(ext, channel);
        break;
    case MOD_FORMAT_8VSB:
        go_8VSB(ext, channel);
        break;
    default:
        NxtPrint("Unknown modFormat value\n");
        break;
    }
    if (NxtIsLocked(ext))
        NxtOnChannelLock();
    else
        NxtOnChannelLoss();
}

// Chooses the 8VSB restart from what measure found out about the taps.
VOID go_8VSB(TunerDeviceExtension* ext, NxtChannel* channel) {
    UCHAR high = (UCHAR)((channel->eqWord >> 8) & 0xFF);
    UCHAR low = (UCHAR)(channel->eqWord & 0xFF);
    NxtPrint("go_8VSB()\n");
    if (channel->cochannel == 1)
        cochannelReStart(ext, high, low, 0);
    else if (channel->tapsStrong != 0)
        EqualReStart(ext, high, low, 0xE9, channel->tapsMoving, 0, channel->loadCoefTable);
    else if (channel->tapsMoving == 0)
        staticReStart(ext, 0x24, 0x89, 0xEB, channel->loadCoefTable);
    else
        dynamicReStart(ext, 0x3B, 0x49, 0xEB, channel->loadCoefTable);
}

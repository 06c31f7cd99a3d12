// The fixed names the installer works with.
#pragma once

#include "platform/win32/win32_api.h"

#define INSTALLER_MUTEX_NAME "QuenmaridDriverInstaller"
#define INSTALLER_MUTEX_FAILED_TEXT "hMutex is NULL"
#define INSTALLER_MUTEX_FAILED_CAPTION "Driver Installer"
#define INSTALLER_PATH_SEPARATOR "\\"

#define CAPTURE_DRIVER_INF "sedrin.inf"
#define TUNER_DRIVER_INF "plimtor.inf"
#define CROSSBAR_DRIVER_INF "vandik.inf"

#define CAPTURE_VIDEO_HARDWARE_ID "PCI\\VEN_109E&DEV_036E&SUBSYS_4C7B0A13"
#define CAPTURE_AUDIO_HARDWARE_ID "PCI\\VEN_109E&DEV_0878&SUBSYS_4C7B0A13"
#define TUNER_HARDWARE_ID "STREAM\\plimtor.philips"
#define CROSSBAR_HARDWARE_ID "STREAM\\vandik.boardmux"

// The current directory and each INF path fit in this many characters,
// terminator included.
#define INSTALLER_PATH_BUFFER_CHARS 300

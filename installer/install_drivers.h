// The install routine: the capture driver for both PCI functions, then the
// tuner driver, then the crossbar driver, each from its INF in the current
// directory.
#pragma once

#define INSTALL_SUCCEEDED 0
#define INSTALL_INF_MISSING (-1)
#define INSTALL_FAILED (-2)

// INSTALL_SUCCEEDED when all four installs succeeded, INSTALL_INF_MISSING when
// an INF is absent (or its path does not fit the path buffer), INSTALL_FAILED
// when an install call failed. A failed stage ends the run; earlier installs
// stay.
int InstallDrivers(void);

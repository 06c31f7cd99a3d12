// A small driver package for the Plug and Play installer's tests: one INF
// (changed per case by text replacements) and its driver file.
#pragma once

#include "platform/win32/pnp_errors.h"
#include "platform/win32/pnp_install_report.h"
#include "tests/installer/win32_sandbox.h"

namespace installer_test {

inline const char* kTestId = "PCI\\VEN_1234&DEV_0001";

inline const std::string kTestInf = R"([Version]
Signature="$Windows NT$"
Class=MEDIA
ClassGuid={4D36E96C-E325-11CE-BFC1-08002BE10318}
Provider=%Provider%
DriverVer=01/02/2025,2.1.0.7

[Manufacturer]
%Mfg%=Maker,NTx86,NTamd64

[Maker.NTx86]
%Desc%=drv,PCI\VEN_1234&DEV_0001

[Maker.NTamd64]
%Desc%=drv,PCI\VEN_1234&DEV_0001,PCI\VEN_1234

[SourceDisksNames]
1=%Disk%,,,

[SourceDisksFiles]
drv.sys=1

[drv.NT]
CopyFiles=drv.Files
AddReg=drv.AddReg

[drv.Files]
drv.sys

[drv.AddReg]
HKR,DriverData,Setting,0x00010001,7

[drv.NT.Services]
AddService=drv,0x00000002,drv.Service

[drv.Service]
ServiceType=1
StartType=3
ErrorControl=1
ServiceBinary=%12%\drv.sys

[Strings]
Provider="Test Provider"
Mfg="Test Maker"
Desc="Test Device"
Disk="Test Disk"
)";

struct Replacement {
    std::string from;
    std::string to;
};

inline std::string changed(std::string text, const std::vector<Replacement>& replacements) {
    for (const Replacement& r : replacements) {
        const std::size_t at = text.find(r.from);
        EXPECT_NE(at, std::string::npos) << "no \"" << r.from << "\" in the INF";
        if (at != std::string::npos) {
            text.replace(at, r.from.size(), r.to);
        }
    }
    return text;
}

// Writes the package to D:\pkg and returns the INF's Windows path.
inline std::string write_package(Win32Sandbox& sandbox, const std::string& inf_text,
                                 const std::string& inf_name = "test.inf") {
    write_text(sandbox.drive_d / "pkg" / inf_name, inf_text);
    write_text(sandbox.drive_d / "pkg" / "drv.sys", "image");
    return "D:\\pkg\\" + inf_name;
}

inline BOOL install(const std::string& id, const std::string& inf_path,
                    DWORD flags = INSTALLFLAG_FORCE) {
    BOOL reboot = TRUE;
    const BOOL ok =
        UpdateDriverForPlugAndPlayDevicesA(nullptr, id.c_str(), inf_path.c_str(), flags, &reboot);
    EXPECT_FALSE(reboot);
    return ok;
}

} // namespace installer_test

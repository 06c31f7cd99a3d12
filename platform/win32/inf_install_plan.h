// What installing one hardware identifier from an INF means: the driver it
// selects, the files it copies, the service it installs and the registry lines
// it writes, all found and checked before anything is changed.
//
// How the sections are chosen (for the settings' architecture, e.g. amd64):
//   models:  a [Manufacturer] line "name = models[,NTamd64,...]" uses
//            [models.NTamd64] when that decoration is listed, else [models.NT]
//            when "NT" is listed, else [models] when no decoration is listed;
//   install: [section.NTamd64], else [section.NT], else [section];
//   service: [<install section>.Services], its AddService line with flag 0x2;
//   sources: [SourceDisksFiles.amd64] or [SourceDisksFiles] and the disks of
//            [SourceDisksNames(.amd64)]; files lie below the INF's folder. Without
//            those sections the files lie beside the INF.
// Include= and Needs= name the platform's own INFs (ks.inf ...), which this
// installer does not carry; they are noted and left to the platform.
#pragma once

#include "platform/win32/inf_addreg.h"
#include "platform/win32/inf_file.h"

#include <filesystem>
#include <string>
#include <vector>

namespace win32host {

struct InfCopyFile {
    std::size_t line = 0;
    std::string destination_name;
    std::string source_name;
    std::filesystem::path source_path; // the file on the host
};

struct InfServiceInstall {
    std::string name;
    std::string display_name;
    std::uint32_t service_type = 0;
    std::uint32_t start_type = 0;
    std::uint32_t error_control = 0;
    std::string service_binary; // as written, e.g. "%12%\plimtor.sys"
    std::string driver_file;    // its file name
};

struct InfInstallPlan {
    // [Version]
    std::string class_name;
    std::string class_guid; // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case
    std::string provider;
    std::string driver_date;    // mm/dd/yyyy, or empty
    std::string driver_version; // w.x.y.z, or empty
    // The model that serves the hardware identifier.
    std::string manufacturer;
    std::string models_section;
    std::string description;
    std::string matching_id;          // the identifier as the INF lists it
    std::string install_section;      // the section used, with its decoration ("plimtor.NT")
    std::string install_section_base; // as the model line names it ("plimtor")
    std::vector<InfCopyFile> files;
    InfServiceInstall service;
    std::vector<AddRegOperation> add_reg;
    std::vector<std::string> notes; // what was left to the platform, for the log
};

struct InfPlanContext {
    std::string architecture = "amd64";
    std::filesystem::path inf_folder; // host folder holding the INF
};

Outcome<InfInstallPlan, InfError> plan_inf_install(const InfFile& inf, std::string_view hardware_id,
                                                   const InfPlanContext& context);

} // namespace win32host

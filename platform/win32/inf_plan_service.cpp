// [<install>.Services]: the service that drives the device.
#include "platform/win32/inf_plan_steps.h"
#include "platform/win32/pnp_errors.h"

namespace win32host::detail {
namespace {

constexpr std::uint32_t SPSVCINST_ASSOCSERVICE = 0x00000002;
constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 0x00000001;

PlanError read_number(const InfFile& inf, const std::string& section, const char* key,
                      std::size_t section_line, std::uint32_t max, std::uint32_t& value) {
    const InfLine* line = inf.line_with_key(section, key);
    if (line == nullptr) {
        return InfError{section_line, ERROR_LINE_NOT_FOUND, "[" + section + "] has no " + key};
    }
    if (line->fields.size() != 1 || !parse_inf_number(line->fields.front(), value) || value > max) {
        return InfError{line->line, ERROR_GENERAL_SYNTAX,
                        std::string(key) + " is not a number from 0 to " + std::to_string(max)};
    }
    return std::nullopt;
}

const InfLine* function_service_line(const InfSection& services, PlanError& error) {
    for (const InfLine& line : services.lines) {
        if (!line.key || !inf_names_equal(*line.key, "AddService")) {
            continue;
        }
        std::uint32_t flags = 0;
        if (line.fields.size() < 3 || line.fields[0].empty() || line.fields[2].empty() ||
            (!line.fields[1].empty() && !parse_inf_number(line.fields[1], flags))) {
            error = InfError{line.line, ERROR_GENERAL_SYNTAX,
                             "AddService is not \"name, flags, service-install-section\""};
            return nullptr;
        }
        if ((flags & SPSVCINST_ASSOCSERVICE) != 0) {
            return &line;
        }
    }
    return nullptr;
}

bool copied(const InfInstallPlan& plan, const std::string& file) {
    for (const InfCopyFile& entry : plan.files) {
        if (inf_names_equal(entry.destination_name, file)) {
            return true;
        }
    }
    return false;
}

} // namespace

PlanError read_inf_service(const InfFile& inf, InfInstallPlan& plan) {
    const std::string services_name = plan.install_section + ".Services";
    const InfSection* services = inf.section(services_name);
    if (services == nullptr) {
        return InfError{0, ERROR_NO_ASSOCIATED_SERVICE,
                        "no [" + services_name + "] section names the device's service"};
    }
    PlanError error;
    const InfLine* add_service = function_service_line(*services, error);
    if (error) {
        return error;
    }
    if (add_service == nullptr) {
        return InfError{services->line, ERROR_NO_ASSOCIATED_SERVICE,
                        "[" + services_name + "] has no AddService line with flag 0x2"};
    }
    InfServiceInstall& service = plan.service;
    service.name = add_service->fields[0];
    const std::string install_name = add_service->fields[2];
    const InfSection* install = inf.section(install_name);
    if (install == nullptr) {
        return InfError{add_service->line, ERROR_SECTION_NOT_FOUND,
                        "service install section [" + install_name + "] does not exist"};
    }
    if (auto e = read_number(inf, install_name, "ServiceType", install->line, 0xFFFFFFFF,
                             service.service_type)) {
        return e;
    }
    if (service.service_type != SERVICE_KERNEL_DRIVER) {
        return InfError{inf.line_with_key(install_name, "ServiceType")->line, ERROR_GENERAL_SYNTAX,
                        "ServiceType " + std::to_string(service.service_type) +
                            " is not a kernel driver (1)"};
    }
    if (auto e =
            read_number(inf, install_name, "StartType", install->line, 4, service.start_type)) {
        return e;
    }
    if (auto e = read_number(inf, install_name, "ErrorControl", install->line, 3,
                             service.error_control)) {
        return e;
    }
    if (const InfLine* display = inf.line_with_key(install_name, "DisplayName")) {
        service.display_name = display->fields.front();
    }
    const InfLine* binary = inf.line_with_key(install_name, "ServiceBinary");
    if (binary == nullptr || binary->fields.front().empty()) {
        return InfError{install->line, ERROR_LINE_NOT_FOUND,
                        "[" + install_name + "] has no ServiceBinary"};
    }
    service.service_binary = binary->fields.front();
    const std::size_t cut = service.service_binary.find_last_of("\\/");
    service.driver_file =
        cut == std::string::npos ? service.service_binary : service.service_binary.substr(cut + 1);
    if (!copied(plan, service.driver_file)) {
        return InfError{binary->line, ERROR_GENERAL_SYNTAX,
                        "ServiceBinary names \"" + service.driver_file +
                            "\", which the INF does not copy"};
    }
    return std::nullopt;
}

} // namespace win32host::detail

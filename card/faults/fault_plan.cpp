#include "card/faults/fault_plan.h"

#include <cstdio>
#include <type_traits>

namespace card {

namespace {

std::string hex(ULONG value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string client_part(const std::optional<ClientFunction>& client) {
    return client ? " of the " + std::string(client_name(*client)) : std::string();
}

std::string byte_name(I2cByte byte) {
    switch (byte) {
    case I2cByte::Address:
        return "address";
    case I2cByte::Register:
        return "register";
    case I2cByte::Data:
        return "data";
    }
    return "?";
}

std::string gpio_operation_word(GpioOperation operation) {
    switch (operation) {
    case GpioOperation::OpenPins:
        return "open_pins";
    case GpioOperation::Write:
        return "write";
    case GpioOperation::Read:
        return "read";
    case GpioOperation::Unknown:
        break;
    }
    return "unknown";
}

std::string interface_word(QueryKind kind) {
    switch (kind) {
    case QueryKind::I2cInterface:
        return "i2c";
    case QueryKind::GpioInterface:
        return "gpio";
    case QueryKind::VideoCommand:
        return "video_command";
    case QueryKind::Unknown:
        break;
    }
    return "unknown";
}

std::string registry_failure_word(RegistryFailure failure) {
    switch (failure) {
    case RegistryFailure::Missing:
        return "missing";
    case RegistryFailure::WrongType:
        return "wrong_type";
    case RegistryFailure::TooLong:
        return "too_long";
    }
    return "?";
}

std::string tag_word(ULONG tag) {
    return "'" + hk::tag_text(tag) + "'";
}

std::string what_part(const FaultSite& what) {
    return std::visit(
        [](const auto& f) -> std::string {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, BusOpenFault>) {
                if (f.failure == OpenFailure::ZeroCookie)
                    return " zero cookie" + client_part(f.client);
                return std::string(f.failure == OpenFailure::Refused ? " refused" : " status") +
                       " " + hex(f.code, 2) + client_part(f.client);
            } else if constexpr (std::is_same_v<T, I2cNoAckFault>) {
                std::string text = " " + byte_name(f.byte);
                if (f.device)
                    text += " of " + hex(*f.device, 2);
                return text + client_part(f.client);
            } else if constexpr (std::is_same_v<T, GpioAccessFault>) {
                return " " + hex(f.code, 2) + client_part(f.client);
            } else if constexpr (std::is_same_v<T, QueryFault>) {
                std::string text =
                    " " + interface_word(f.interface) + " " + std::string(answer_mode_name(f.mode));
                if (f.mode == AnswerMode::Pending)
                    text += " after " + std::to_string(f.pending_delay / hk::kMicrosecond) + " us";
                return text + client_part(f.client);
            } else if constexpr (std::is_same_v<T, PoolAllocationFault>) {
                std::string text = !f.kind                              ? " any"
                                   : *f.kind == hk::AllocationKind::Irp ? " irp"
                                                                        : " pool";
                if (f.tag)
                    text += " tag " + tag_word(*f.tag);
                if (f.image)
                    text += " of " + *f.image;
                return text;
            } else if constexpr (std::is_same_v<T, ThreadCreationFault>) {
                return "";
            } else if constexpr (std::is_same_v<T, RegistryFault>) {
                std::string text = " " + (f.value ? *f.value : std::string("every value")) + " " +
                                   registry_failure_word(f.failure);
                if (f.failure == RegistryFailure::TooLong)
                    text += " " + std::to_string(f.length) + " bytes";
                return text + client_part(f.client);
            } else {
                static_assert(std::is_same_v<T, FilterRegistrationFault>);
                return " " + hex(static_cast<ULONG>(f.status), 8);
            }
        },
        what);
}

std::string when_part(const FaultTrigger& when) {
    if (when.probability) {
        char text[64];
        std::snprintf(text, sizeof text, " with p=%g", *when.probability);
        std::string out = text;
        if (when.seed)
            out += " (seed " + std::to_string(*when.seed) + ")";
        if (when.count != 0)
            out += ", at most " + std::to_string(when.count);
        return out;
    }
    if (when.count == 0)
        return when.at == 1 ? " every time" : " from " + std::to_string(when.at) + " on";
    if (when.count == 1)
        return " at " + std::to_string(when.at);
    return " at " + std::to_string(when.at) + " to " + std::to_string(when.at + when.count - 1);
}

bool counts_from_arming_only(const FaultSite& what) {
    return std::holds_alternative<ThreadCreationFault>(what) ||
           std::holds_alternative<FilterRegistrationFault>(what);
}

} // namespace

FaultTrigger FaultTrigger::nth(std::uint64_t at, std::uint64_t count) {
    FaultTrigger trigger;
    trigger.at = at;
    trigger.count = count;
    return trigger;
}

FaultTrigger FaultTrigger::always() {
    return nth(1, 0);
}

FaultTrigger FaultTrigger::random(double p, std::uint64_t seed, std::uint64_t limit) {
    FaultTrigger trigger;
    trigger.probability = p;
    trigger.seed = seed;
    trigger.count = limit;
    return trigger;
}

FaultPlan& FaultPlan::add(FaultSite what, FaultTrigger when) {
    faults.push_back(Fault{std::move(what), when});
    return *this;
}

std::string fault_kind_name(const FaultSite& what) {
    return std::visit(
        [](const auto& f) -> std::string {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, BusOpenFault>)
                return std::string(f.bus == ClaimBus::I2c ? "i2c_" : "gpio_") +
                       (f.release ? "release" : "open");
            else if constexpr (std::is_same_v<T, I2cNoAckFault>)
                return "i2c_nack";
            else if constexpr (std::is_same_v<T, GpioAccessFault>)
                return "gpio_" + gpio_operation_word(f.operation);
            else if constexpr (std::is_same_v<T, QueryFault>)
                return "query";
            else if constexpr (std::is_same_v<T, PoolAllocationFault>)
                return "allocation";
            else if constexpr (std::is_same_v<T, ThreadCreationFault>)
                return "thread_creation";
            else if constexpr (std::is_same_v<T, RegistryFault>)
                return "registry";
            else
                return "filter_registration";
        },
        what);
}

std::string describe_fault(const Fault& fault) {
    return fault_kind_name(fault.what) + what_part(fault.what) + when_part(fault.when);
}

std::optional<std::string> fault_plan_problem(const FaultPlan& plan) {
    bool thread_fault = false;
    bool filter_fault = false;
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        const Fault& fault = plan.faults[i];
        const std::string name =
            "fault " + std::to_string(i) + " (" + fault_kind_name(fault.what) + ")";
        const FaultTrigger& when = fault.when;
        if (when.probability) {
            if (!(*when.probability > 0.0 && *when.probability <= 1.0))
                return name + ": the probability must be above 0 and at most 1";
        } else if (when.at == 0) {
            return name + ": occurrences count from 1";
        } else if (when.seed) {
            return name + ": a seed goes with a probability only";
        }
        if (counts_from_arming_only(fault.what)) {
            if (when.probability || when.at != 1)
                return name + ": the kernel fails the next occurrences only; the trigger must be "
                              "\"at\" 1 (with any count)";
            bool& seen = std::holds_alternative<ThreadCreationFault>(fault.what) ? thread_fault
                                                                                 : filter_fault;
            if (seen)
                return name + ": one fault of this kind per plan (give it a count instead)";
            seen = true;
        }
        if (const auto* gpio = std::get_if<GpioAccessFault>(&fault.what);
            gpio && gpio->operation == GpioOperation::Unknown)
            return name + ": a GPIO fault names open_pins, write or read";
        if (const auto* open = std::get_if<BusOpenFault>(&fault.what); open && open->code == 0)
            return name + ": a failure code must be non-zero (0 is success)";
        if (const auto* open = std::get_if<BusOpenFault>(&fault.what);
            open && open->release && open->failure == OpenFailure::ZeroCookie)
            return name + ": a release names the cookie it was given; zero_cookie is a claim's";
        if (const auto* gpio = std::get_if<GpioAccessFault>(&fault.what); gpio && gpio->code == 0)
            return name + ": a failure code must be non-zero (0 is success)";
        if (const auto* nack = std::get_if<I2cNoAckFault>(&fault.what);
            nack && nack->device && (*nack->device & 1))
            return name + ": the device is named by its write address (bit 0 clear)";
        if (const auto* query = std::get_if<QueryFault>(&fault.what)) {
            if (query->interface == QueryKind::Unknown)
                return name + ": the interface is i2c, gpio or video_command";
            if (query->mode == AnswerMode::Synchronous)
                return name + ": a synchronous answer is no fault";
            if (query->pending_delay < 0)
                return name + ": a delay cannot be negative";
        }
        if (const auto* reg = std::get_if<RegistryFault>(&fault.what);
            reg && reg->failure == RegistryFailure::TooLong &&
            (reg->length == 0 || reg->length > kMaxTooLongBytes))
            return name + ": a value too long has 1 to " + std::to_string(kMaxTooLongBytes) +
                   " bytes";
        if (const auto* filter = std::get_if<FilterRegistrationFault>(&fault.what);
            filter && NT_SUCCESS(filter->status))
            return name + ": a registration fault needs a failure status";
    }
    return std::nullopt;
}

} // namespace card

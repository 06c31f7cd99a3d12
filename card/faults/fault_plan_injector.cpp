#include "card/faults/fault_plan_injector.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace card {

namespace {

std::string code_hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

bool client_matches(const std::optional<ClientFunction>& wanted, ClientFunction client) {
    return !wanted || *wanted == client;
}

bool client_matches(const std::optional<ClientFunction>& wanted, std::string_view client) {
    return !wanted || client_name(*wanted) == client;
}

bool names_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const char* role_name(I2cByte role) {
    switch (role) {
    case I2cByte::Address:
        return "address byte";
    case I2cByte::Register:
        return "register byte";
    case I2cByte::Data:
        return "data byte";
    }
    return "byte";
}

const char* query_text(QueryKind kind) {
    switch (kind) {
    case QueryKind::I2cInterface:
        return "I2C interface";
    case QueryKind::GpioInterface:
        return "GPIO interface";
    case QueryKind::VideoCommand:
        return "video command";
    case QueryKind::Unknown:
        break;
    }
    return "unknown";
}

} // namespace

std::optional<hk::RegistryValue>
apply_registry_failure(const RegistryFault& fault, const std::optional<hk::RegistryValue>& stored) {
    if (fault.failure == RegistryFailure::Missing || !stored)
        return std::nullopt;
    hk::RegistryValue value = *stored;
    if (fault.failure == RegistryFailure::WrongType) {
        if (auto dword = stored->as_dword())
            return hk::RegistryValue::string(std::to_string(*dword));
        std::uint32_t first = 0;
        for (std::size_t i = 0; i < 4 && i < stored->data.size(); ++i)
            first |= static_cast<std::uint32_t>(stored->data[i]) << (8 * i);
        return hk::RegistryValue::dword(first);
    }
    if (value.data.size() < fault.length)
        value.data.resize(fault.length, 0);
    return value;
}

FaultInjector::FaultInjector(FaultPlan plan) : plan_(std::move(plan)) {
    for (std::size_t i = 0; i < plan_.faults.size(); ++i) {
        const Fault& fault = plan_.faults[i];
        armed_.push_back(
            Armed{i, &fault, 0, 0, FaultRandom(fault_seed(fault.when.seed, plan_.seed, i))});
    }
}

bool FaultInjector::arms(const FaultSite& what) {
    return std::holds_alternative<BusOpenFault>(what) ||
           std::holds_alternative<GpioAccessFault>(what) ||
           std::holds_alternative<I2cNoAckFault>(what) ||
           std::holds_alternative<QueryFault>(what) || std::holds_alternative<RegistryFault>(what);
}

bool FaultInjector::counts_as_failure(Armed& armed) {
    const FaultTrigger& when = armed.fault->when;
    ++armed.seen;
    if (when.probability) {
        // Drawn for every occurrence, so a limit reached does not shift the stream.
        const bool hit = armed.random.chance(*when.probability);
        return hit && (when.count == 0 || armed.fails < when.count);
    }
    if (armed.seen < when.at)
        return false;
    return when.count == 0 || armed.seen - when.at < when.count;
}

void FaultInjector::record(Armed& armed, std::string detail) {
    ++armed.fails;
    FiredFault fired;
    fired.fault = armed.index;
    fired.description = describe_fault(*armed.fault);
    fired.occurrence = armed.seen;
    fired.time = hk::now();
    fired.detail = std::move(detail);
    fired_.push_back(std::move(fired));
}

template <typename T, typename Match>
std::pair<FaultInjector::Armed*, const T*> FaultInjector::first_failing(Match&& matches) {
    std::pair<Armed*, const T*> first{nullptr, nullptr};
    for (Armed& armed : armed_) {
        const T* site = std::get_if<T>(&armed.fault->what);
        if (site == nullptr || !matches(*site))
            continue;
        if (counts_as_failure(armed) && first.first == nullptr)
            first = {&armed, site};
    }
    return first;
}

std::optional<FaultInjector::OpenVerdict>
FaultInjector::on_open(ClaimBus bus, ClientFunction client, bool release) {
    std::lock_guard lock(mutex_);
    auto [armed, site] = first_failing<BusOpenFault>([&](const BusOpenFault& f) {
        return f.bus == bus && f.release == release && client_matches(f.client, client);
    });
    if (armed == nullptr)
        return std::nullopt;
    const char* call = bus == ClaimBus::I2c ? "i2cOpen" : "gpioOpen";
    const bool refused = site->failure == OpenFailure::Refused;
    const std::string who = std::string(client_name(client)) + " " + call;
    if (!release && site->failure == OpenFailure::ZeroCookie) {
        record(*armed, who + " granted with Cookie 0");
        return OpenVerdict{site->failure, site->code};
    }
    const char* what =
        release   ? (refused ? " release failed, result 0x" : " release answered Status 0x")
        : refused ? " refused, result 0x"
                  : " granted nothing, Status 0x";
    record(*armed, who + what + code_hex(site->code));
    return OpenVerdict{site->failure, site->code};
}

std::optional<ULONG> FaultInjector::on_gpio_access(GpioOperation operation, ClientFunction client) {
    std::lock_guard lock(mutex_);
    auto [armed, site] = first_failing<GpioAccessFault>([&](const GpioAccessFault& f) {
        return f.operation == operation && client_matches(f.client, client);
    });
    if (armed == nullptr)
        return std::nullopt;
    record(*armed, std::string(client_name(client)) + " gpioAccess " +
                       gpio_operation_name(operation) + " failed, result 0x" +
                       code_hex(site->code));
    return site->code;
}

bool FaultInjector::on_i2c_byte(I2cByte role, std::uint8_t address, std::string_view client,
                                std::uint8_t byte) {
    std::lock_guard lock(mutex_);
    const std::uint8_t device = static_cast<std::uint8_t>(address & 0xFE);
    auto [armed, site] = first_failing<I2cNoAckFault>([&](const I2cNoAckFault& f) {
        return f.byte == role && (!f.device || *f.device == device) &&
               client_matches(f.client, client);
    });
    if (armed == nullptr)
        return false;
    std::string detail = std::string(client) + " " + ((address & 1) ? "R " : "W ") +
                         code_hex(address) + ": " + role_name(role);
    if (role != I2cByte::Address)
        detail += " " + code_hex(byte);
    record(*armed, detail + " not acknowledged");
    return true;
}

std::optional<QueryAnswer> FaultInjector::on_query(QueryKind kind, ClientFunction client) {
    std::lock_guard lock(mutex_);
    auto [armed, site] = first_failing<QueryFault>([&](const QueryFault& f) {
        return f.interface == kind && client_matches(f.client, client);
    });
    if (armed == nullptr)
        return std::nullopt;
    record(*armed, std::string(client_name(client)) + " " + query_text(kind) +
                       " query: " + std::string(answer_mode_name(site->mode)));
    QueryAnswer answer;
    answer.mode = site->mode;
    answer.pending_delay = site->pending_delay;
    return answer;
}

std::optional<hk::RegistryValue>
FaultInjector::on_registry_query(ClientFunction client, std::string_view name,
                                 const std::optional<hk::RegistryValue>& stored) {
    std::lock_guard lock(mutex_);
    auto [armed, site] = first_failing<RegistryFault>([&](const RegistryFault& f) {
        return (!f.value || names_match(*f.value, name)) && client_matches(f.client, client);
    });
    if (armed == nullptr)
        return stored;
    std::optional<hk::RegistryValue> answer = apply_registry_failure(*site, stored);
    std::string detail = std::string(client_name(client)) + " \"" + std::string(name) + "\" ";
    if (!stored)
        detail += "is not stored: answered missing";
    else if (!answer)
        detail += "answered missing";
    else
        detail += "answered as type " + std::to_string(answer->type) + ", " +
                  std::to_string(answer->data.size()) + " bytes";
    record(*armed, std::move(detail));
    return answer;
}

std::vector<FiredFault> FaultInjector::fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

void FaultInjector::note_hooked_key(const std::shared_ptr<hk::RegistryKey>& key) {
    std::lock_guard lock(mutex_);
    hooked_keys_.push_back(key);
}

std::vector<std::weak_ptr<hk::RegistryKey>> FaultInjector::hooked_keys() const {
    std::lock_guard lock(mutex_);
    return hooked_keys_;
}

} // namespace card

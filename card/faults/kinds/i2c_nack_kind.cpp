// Fault kind i2c_nack: a byte on the I2C bus that is not acknowledged.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

namespace card {

namespace {

const Choice<I2cByte> kByteChoices[] = {
    {"address", I2cByte::Address}, {"register", I2cByte::Register}, {"data", I2cByte::Data}};

std::string byte_name(I2cByte byte) {
    return std::string(name_of(kByteChoices, byte));
}

} // namespace

FaultKind i2c_nack_kind() {
    return FaultKind{
        .name = "i2c_nack",
        .members = {"byte", "device", "client"},
        .arming = FaultArming::Card,
        .help = "a byte not acknowledged: \"byte\" address (default), register (the first byte "
                "of a write) or data (a later one); \"device\" (its write address, e.g. "
                "\"0xC2\"); \"client\"",
        .example = R"({"kind": "i2c_nack", "byte": "register", "device": "0xC2",
                       "client": "tvcard", "at": 2, "count": 3})",
        .is = [](const FaultSite& what) { return std::holds_alternative<I2cNoAckFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            I2cNoAckFault f;
            f.byte =
                in.choice_or(j, path, "byte", kByteChoices, "a byte position", I2cByte::Address);
            if (const json* device = in.member(j, "device")) {
                const JsonPath where = down(path, "device");
                const std::uint32_t address = in.word(*device, where);
                if (address > 0xFF)
                    in.fail(where, shown(*device) + " is not an I2C address byte (0x00 to 0xFE)");
                if (address & 1)
                    in.fail(where, shown(*device) + " is a read address: name the device by its "
                                                    "write address (bit 0 clear)");
                f.device = static_cast<std::uint8_t>(address);
            }
            f.client = in.client(j, path);
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<I2cNoAckFault>(what);
                out["byte"] = byte_name(f.byte);
                if (f.device)
                    out["device"] = hex(*f.device, 2);
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<I2cNoAckFault>(what);
                std::string text = " " + byte_name(f.byte);
                if (f.device)
                    text += " of " + hex(*f.device, 2);
                return text + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            const auto& f = std::get<I2cNoAckFault>(what);
            if (f.device && (*f.device & 1))
                return "the device is named by its write address (bit 0 clear)";
            return std::nullopt;
        },
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<I2cNoAckFault>(what);
            if (auto missing = missing_client(f.client, reach))
                return missing;
            if (f.device && !reach.answers_at(*f.device & 0xFE))
                return "nothing answers at " + reach.address_text(*f.device) + " on this card";
            return std::nullopt;
        },
    };
}

} // namespace card

#include "tests/xbar/xbar_fixture.h"

#include "platform/kernel/registry/device_registry.h"

#include <cstdio>
#include <cstring>

namespace xbartest {

void XBarTest::SetUp() {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("application");
    card_ = std::make_unique<card::Card>();
    btsc_ = &card::fit_btsc_processor(*card_);

    // The card's own settings, as its INF writes them.
    driver_key_ = hk::RegistryKey::create_root("0001");
    driver_data_ = driver_key_->create_subkey("DriverData");
    driver_data_->set_dword("LastVideoSource", 1);
    driver_data_->set_dword("AudioType", 1);
    hk::bind_driver_key(card_->crossbar_device(), driver_key_);
}

void XBarTest::TearDown() {
    stop_and_unload();
    hk::unbind_driver_key(card_->crossbar_device());
    card_.reset();
    scope_.reset();
}

void XBarTest::start(LONG debug_level, std::vector<ACCESS_RANGE> access_ranges) {
    load(debug_level);
    start_device(std::move(access_ranges));
}

void XBarTest::load(LONG debug_level, LONG break_on_error) {
    image_ = ldr::Image::load(
        "vandik", ldr::LoadOptions{{"DebugLevel", debug_level}, {"BreakOnError", break_on_error}});
}

void XBarTest::start_device(std::vector<ACCESS_RANGE> access_ranges) {
    sc::DeviceOptions options;
    options.lower_device = card_->crossbar_device();
    options.access_ranges = std::move(access_ranges);
    options.name = "crossbar";
    adapter_ = sc::Adapter::start(image_, options);
}

void XBarTest::stop_and_unload() {
    adapter_.reset();
    if (image_) {
        ldr::UnloadReport report = image_->unload();
        EXPECT_TRUE(report.clean()) << report.message;
        image_.reset();
    }
}

void XBarTest::clear_observations() {
    card_->trace().clear();
    btsc_->clear_messages();
    hk::clear_debug_log();
}

// ---------------------------------------------------------------- properties

sc::Reply XBarTest::caps(KSPROPERTY_CROSSBAR_CAPS_S& answer) {
    KSPROPERTY_CROSSBAR_CAPS_S property{};
    return adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_CAPS, property,
                                  answer);
}

sc::Reply XBarTest::pin_info(ULONG direction, ULONG index, KSPROPERTY_CROSSBAR_PININFO_S& answer) {
    KSPROPERTY_CROSSBAR_PININFO_S property{};
    property.Direction = static_cast<KSPIN_DATAFLOW>(direction);
    property.Index = index;
    return adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_PININFO, property,
                                  answer);
}

sc::Reply XBarTest::can_route(ULONG input, ULONG output, KSPROPERTY_CROSSBAR_ROUTE_S& answer) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{};
    property.IndexInputPin = input;
    property.IndexOutputPin = output;
    return adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_CAN_ROUTE,
                                  property, answer);
}

sc::Reply XBarTest::get_route(ULONG output, KSPROPERTY_CROSSBAR_ROUTE_S& answer) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{};
    property.IndexOutputPin = output;
    return adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, property,
                                  answer);
}

sc::Reply XBarTest::set_route(ULONG input, ULONG output, KSPROPERTY_CROSSBAR_ROUTE_S& answer) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{};
    property.IndexInputPin = input;
    property.IndexOutputPin = output;
    return adapter_->set_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, property,
                                  answer);
}

sc::Reply XBarTest::set_route(ULONG input, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S answer{};
    return set_route(input, output, answer);
}

ULONG XBarTest::routed_input(ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S answer{};
    EXPECT_EQ(get_route(output, answer).status, STATUS_SUCCESS);
    return answer.IndexInputPin;
}

std::vector<LONG> XBarTest::route_state() {
    auto bytes = image_->variable_bytes("XBarRoutes");
    std::vector<LONG> routes(bytes.size() / sizeof(LONG));
    std::memcpy(routes.data(), bytes.data(), routes.size() * sizeof(LONG));
    return routes;
}

// ---------------------------------------------------------------- the card

std::vector<card::I2cTransactionRecord> XBarTest::btsc_transactions() const {
    std::vector<card::I2cTransactionRecord> found;
    for (const card::I2cTransactionRecord& t : card_->trace().transactions())
        if (t.address == card::kBtscAddress)
            found.push_back(t);
    return found;
}

std::vector<std::string> XBarTest::btsc_messages() const {
    std::vector<std::string> messages;
    for (const card::BtscProcessor::Message& m : btsc_->messages())
        messages.push_back(hex_bytes(m.bytes));
    return messages;
}

std::vector<card::GpioRecord> XBarTest::gpio_writes() const {
    std::vector<card::GpioRecord> writes;
    for (const card::GpioRecord& r : card_->trace().gpio())
        if (r.operation == card::GpioOperation::Write && r.client == "crossbar")
            writes.push_back(r);
    return writes;
}

std::vector<card::QueryRecord> XBarTest::video_commands() const {
    std::vector<card::QueryRecord> commands;
    for (const card::QueryRecord& q : card_->trace().queries())
        if (q.kind == card::QueryKind::VideoCommand)
            commands.push_back(q);
    return commands;
}

std::size_t XBarTest::crossbar_i2c_operations() const {
    std::size_t count = 0;
    for (const card::ClaimRecord& c : card_->trace().claims())
        count += c.client == "crossbar" && c.bus == card::ClaimBus::I2c;
    for (const card::I2cAccessRecord& a : card_->trace().accesses())
        count += a.client == "crossbar";
    return count;
}

std::size_t XBarTest::crossbar_gpio_operations() const {
    std::size_t count = 0;
    for (const card::ClaimRecord& c : card_->trace().claims())
        count += c.client == "crossbar" && c.bus == card::ClaimBus::Gpio;
    for (const card::GpioRecord& r : card_->trace().gpio())
        count += r.client == "crossbar";
    return count;
}

std::optional<std::uint32_t> XBarTest::stored_last_video_source() const {
    return driver_data_->get_dword("LastVideoSource");
}

void XBarTest::use_gpio_switch_card() {
    card_->bus().detach(card::kBtscAddress);
}

std::size_t XBarTest::printed(const std::string& line) const {
    const std::string text = hk::debug_text();
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size()))
        ++count;
    return count;
}

} // namespace xbartest

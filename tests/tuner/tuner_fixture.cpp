#include "tests/tuner/tuner_fixture.h"

#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/io/io_manager.h"

#include <cstdio>

void TunerTest::SetUp() {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("request");
    fake::reset();
    fake::set_bus_mutex(nullptr);
    capture_ = std::make_unique<fake::CaptureDriver>();
    pnp_driver_ = hk::create_driver_object("pnp");
    real_pdo_ = hk::create_device_object(pnp_driver_, 0, 1, "tuner-pdo");

    // The card's own settings, as its INF writes them.
    driver_key_ = hk::RegistryKey::create_root("0000");
    driver_data_ = driver_key_->create_subkey("DriverData");
    driver_data_->set_dword("TunerType", 5);
    driver_data_->set_dword("TunerBrand", 6);
    driver_data_->set_dword("TunerI2CAddress", 0xC2);
    driver_data_->set_dword("TunerInput", 0);
    driver_data_->set_dword("TunerMode", 1);
    hk::bind_driver_key(real_pdo_, driver_key_);

    fake::i2c_script().read_answer = [this](const I2CAccessBlock&) -> ULONG {
        return tuner_status_;
    };
}

void TunerTest::TearDown() {
    stop_and_unload();
    hk::unbind_driver_key(real_pdo_);
    hk::delete_device_object(real_pdo_);
    hk::delete_driver_object(pnp_driver_);
    capture_.reset();
    fake::set_bus_mutex(nullptr);
    scope_.reset();
}

void TunerTest::start(LONG debug_level, std::vector<ACCESS_RANGE> access_ranges) {
    load(debug_level);
    start_device(std::move(access_ranges));
}

void TunerTest::load(LONG debug_level) {
    image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", debug_level}});
    fake::set_bus_mutex(&image_->variable<FAST_MUTEX>("I2CBusMutex"));
}

void TunerTest::start_device(std::vector<ACCESS_RANGE> access_ranges) {
    sc::DeviceOptions options;
    options.lower_device = capture_->device();
    options.real_pdo = real_pdo_;
    options.access_ranges = std::move(access_ranges);
    options.name = "tuner";
    adapter_ = sc::Adapter::start(image_, options);
}

void TunerTest::stop_and_unload() {
    if (adapter_) {
        adapter_->stop();
        adapter_.reset();
    }
    if (image_) {
        fake::set_bus_mutex(nullptr);
        ldr::UnloadReport report = image_->unload();
        EXPECT_TRUE(report.clean()) << report.message;
        image_.reset();
    }
}

sc::Reply TunerTest::set_frequency(ULONG hz) {
    KSPROPERTY_TUNER_FREQUENCY_S data{};
    data.Frequency = hz;
    return set(KSPROPERTY_TUNER_FREQUENCY, data);
}

sc::Reply TunerTest::set_mode(ULONG mode) {
    KSPROPERTY_TUNER_MODE_S data{};
    data.Mode = mode;
    return set(KSPROPERTY_TUNER_MODE, data);
}

sc::Reply TunerTest::set_input(ULONG input) {
    KSPROPERTY_TUNER_INPUT_S data{};
    data.InputIndex = input;
    return set(KSPROPERTY_TUNER_INPUT, data);
}

ULONG TunerTest::get_mode() {
    KSPROPERTY_TUNER_MODE_S data{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_MODE, data).status, STATUS_SUCCESS);
    return data.Mode;
}

ULONG TunerTest::get_frequency() {
    KSPROPERTY_TUNER_FREQUENCY_S data{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_FREQUENCY, data).status, STATUS_SUCCESS);
    return data.Frequency;
}

std::vector<std::string> TunerTest::bus() const {
    std::vector<std::string> transactions;
    std::string current;
    char byte[8];
    for (const fake::I2CCall& call : fake::i2c_calls()) {
        if (call.kind != fake::CallKind::Access || call.result != 0)
            continue;
        const I2CAccessBlock& b = call.block;
        // The register accesses send their address byte without the start
        // flag; on an idle bus, or after a read (which takes no bytes from
        // the master), it opens a transaction all the same.
        bool begins = b.Command == I2C_COMMAND_WRITE &&
                      ((b.Flags & I2C_FLAGS_START) || current.empty() || current[0] == 'R');
        if (begins) {
            if (!current.empty())
                transactions.push_back(current);
            std::snprintf(byte, sizeof byte, "%02X", b.Data & 0xFF);
            current = std::string((b.Data & 1) ? "R " : "W ") + byte;
        } else {
            std::snprintf(byte, sizeof byte, " %02X",
                          (b.Command == I2C_COMMAND_READ ? call.answered_data : b.Data) & 0xFF);
            current += byte;
        }
        if (b.Flags & I2C_FLAGS_STOP) {
            transactions.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        transactions.push_back(current);
    return transactions;
}

std::vector<std::string> TunerTest::pll_writes() const {
    std::vector<std::string> writes;
    for (const std::string& t : bus())
        if (t[0] == 'W')
            writes.push_back(t);
    return writes;
}

std::size_t TunerTest::status_reads() const {
    std::size_t reads = 0;
    for (const std::string& t : bus())
        reads += t[0] == 'R';
    return reads;
}

std::vector<std::string> TunerTest::reset_line() const {
    std::vector<std::string> lines;
    hk::VirtualTime first = -1;
    for (const fake::GpioCall& call : fake::gpio_calls()) {
        if (call.kind != fake::CallKind::Access || call.block.Command != GPIO_COMMAND_WRITE)
            continue;
        if (first < 0)
            first = call.time;
        char text[64];
        std::snprintf(text, sizeof text, "mask %X value %X @%lldms", call.mask, call.value,
                      static_cast<long long>((call.time - first) / hk::kMillisecond));
        lines.emplace_back(text);
    }
    return lines;
}

void TunerTest::clear_bus() {
    fake::I2CScript script = fake::i2c_script();
    fake::GpioScript gpio = fake::gpio_script();
    fake::reset();
    fake::i2c_script() = script;
    fake::gpio_script() = gpio;
}

#include "tests/card_demod/demod_chip_fixture.h"

#include <sstream>

namespace demodchiptest {

namespace {

// NxtContext as the image has it at load, before any test touched it.
const NxtContextRecord kLoadState = NxtContext;

constexpr const char* kPrefix = "plimtor: ";

} // namespace

card::DemodInput vsb_station(double snr_db) {
    card::DemodInput input;
    input.present = true;
    input.modulation = card::DemodModulation::Vsb8;
    input.snr_db = snr_db;
    return input;
}

card::DemodInput moving_echo_station(double snr_db) {
    card::DemodInput input = vsb_station(snr_db);
    card::DemodEcho echo;
    echo.delay_us = 15.0;
    echo.amplitude = 0.3;
    echo.moving = true;
    input.echoes.push_back(echo);
    return input;
}

card::DemodInput qam_station(card::DemodModulation modulation, double snr_db) {
    card::DemodInput input;
    input.present = true;
    input.modulation = modulation;
    input.snr_db = snr_db;
    return input;
}

card::DemodInput no_station() {
    return card::DemodInput{};
}

void DemodChipTest::SetUp() {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("tracking");
    NxtContext = kLoadState;
    I2CBusMutexReady = 0;
    DebugLevel = 0;
    BreakOnError = 0;
    station_ = vsb_station();
    MakeCard();
    hk::clear_debug_log();
}

void DemodChipTest::MakeCard(const card::DemodChipSettings& settings) {
    card_.reset();
    card_ = std::make_unique<card::Card>();
    chip_ = &card_->add_device<card::DemodChip>(
        card::kDemodAddress, [this] { return InputAt(hk::now()); }, settings);
    card_->wire_reset(card::kChipResetPin, *chip_);

    ext_ = TunerDeviceExtension{};
    ext_.pPhysicalDeviceObject = card_->tuner_device();
    ext_.pRealPhysicalDeviceObject = card_->tuner_device();
    ASSERT_EQ(I2CGetInterface(&ext_.I2CInterface, card_->tuner_device()), 1u);
    ASSERT_EQ(GPIOGetInterface(&ext_.GPIOInterface, card_->tuner_device()), 1u);
    channel_ = NxtChannel{};
}

void DemodChipTest::HoldInput() {
    card::DemodInputFeed feed;
    feed.read = [this](hk::VirtualTime now) {
        card::DemodHeldInput held;
        held.input = InputAt(now);
        held.until = change_at_ && now < *change_at_ ? *change_at_
                                                     : std::numeric_limits<hk::VirtualTime>::max();
        return held;
    };
    feed.changes = &input_changes_;
    chip_->set_input(std::move(feed));
}

void DemodChipTest::TearDown() {
    NxtRelease();
    card_.reset();
    scope_.reset();
}

void DemodChipTest::SetUpLibrary() {
    NxtInit(&ext_);
    NxtSoftReset(&ext_);
    NxtConfigOutput(&ext_, 1, 1, 0, 1);
    NxtClearStopRequest();
    hk::clear_debug_log();
}

void DemodChipTest::DriveResetLine(bool high) {
    ASSERT_NE(GPIOWrite(&ext_.GPIOInterface, card_->tuner_device(), high ? 0x08 : 0x00, 0x08), 0u);
}

bool DemodChipTest::WriteRegister(std::uint8_t reg, std::vector<std::uint8_t> bytes) {
    return I2CWriteRegister(&ext_.I2CInterface, card_->tuner_device(), card::kDemodAddress, reg,
                            bytes.data(), static_cast<LONG>(bytes.size())) != 0;
}

std::optional<std::uint8_t> DemodChipTest::ReadRegister(std::uint8_t reg) {
    UCHAR byte = 0;
    if (!I2CReadRegister(&ext_.I2CInterface, card_->tuner_device(), card::kDemodAddress, reg, &byte,
                         1))
        return std::nullopt;
    return byte;
}

std::vector<std::uint8_t> DemodChipTest::ReadBlock(std::uint8_t first, int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(ReadRegister(static_cast<std::uint8_t>(first + i)).value_or(0xEE));
    return bytes;
}

void DemodChipTest::Wait(hk::VirtualTime span) {
    LARGE_INTEGER interval;
    interval.QuadPart = -span;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

int DemodChipTest::CountLockedPolls(hk::VirtualTime span, hk::VirtualTime period, int* polls) {
    int locked = 0;
    int count = 0;
    for (hk::VirtualTime waited = 0; waited < span; waited += period) {
        Wait(period);
        locked += NxtIsLocked(&ext_) ? 1 : 0;
        ++count;
    }
    if (polls != nullptr)
        *polls = count;
    return locked;
}

std::vector<std::string> DemodChipTest::Messages() const {
    std::vector<std::string> bodies;
    std::istringstream text(hk::debug_text());
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind(kPrefix, 0) == 0)
            bodies.push_back(line.substr(std::string(kPrefix).size()));
    }
    return bodies;
}

int DemodChipTest::CountMessage(const std::string& body) const {
    int count = 0;
    for (const std::string& m : Messages())
        count += m == body ? 1 : 0;
    return count;
}

std::vector<std::string>
DemodChipTest::MessagesAmong(const std::vector<std::string>& wanted) const {
    std::vector<std::string> picked;
    for (const std::string& m : Messages())
        for (const std::string& w : wanted)
            if (m == w)
                picked.push_back(m);
    return picked;
}

} // namespace demodchiptest

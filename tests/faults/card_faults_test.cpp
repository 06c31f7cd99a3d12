// Each card-side fault of a plan fires at its occurrence and nowhere else, as
// the drivers see it through the capture driver's answers and as the bus shows
// it in the trace; probability triggers repeat by seed.
#include "card/capture/capture_status.h"
#include "app/machine/fault_arming.h"
#include "tests/card/card_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using card::ClientFunction;
using card::FaultPlan;
using card::FaultTrigger;

constexpr ULONG W = I2C_COMMAND_WRITE;
constexpr ULONG P = I2C_FLAGS_STOP;
constexpr ULONG A = I2C_FLAGS_ACK;
constexpr ULONG S = I2C_FLAGS_START;

class CardFaultTest : public cardtest::CardTest {
  protected:
    CardFaultTest() {
        regs_ = &card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
        pll_ = &card_->add_device<card::RegisterFileDevice>(0xC2, "pll", 256);
        i2c_ = i2c_interface(ClientFunction::Tuner);
        gpio_ = gpio_interface(ClientFunction::Tuner);
    }

    void arm(const FaultPlan& plan) { machine::apply_fault_plan(*card_, plan); }

    struct OpenResult {
        ULONG result;
        ULONG status;
        ULONG cookie;
    };

    OpenResult open_bus(card::ClaimBus bus, ClientFunction client = ClientFunction::Tuner) {
        PDEVICE_OBJECT device = card_->device_below(client);
        OpenResult out{};
        if (bus == card::ClaimBus::I2c) {
            I2CAccessBlock block{};
            block.ClockRate = 100000;
            out.result = i2c_.i2cOpen(device, 1, &block);
            out.status = block.Status;
            out.cookie = block.Cookie;
            if (out.result == 0 && out.status == 0) {
                I2CAccessBlock release{};
                release.Cookie = block.Cookie;
                release.ClockRate = 100000;
                EXPECT_EQ(i2c_.i2cOpen(device, 0, &release), 0u);
            }
        } else {
            GPIOAccessBlock block{};
            out.result = gpio_.gpioOpen(device, 1, &block);
            out.status = block.Status;
            out.cookie = block.Cookie;
            if (out.result == 0 && out.status == 0) {
                GPIOAccessBlock release{};
                release.Cookie = block.Cookie;
                EXPECT_EQ(gpio_.gpioOpen(device, 0, &release), 0u);
            }
        }
        return out;
    }

    // A register write of one byte as the bus-access library sends it; the
    // result of each access, up to the first that fails.
    std::vector<ULONG> write_register(std::uint8_t address, std::uint8_t reg, std::uint8_t value) {
        const ULONG cookie = claim_i2c(i2c_, 400000);
        std::vector<ULONG> results;
        for (const cardtest::Access& a :
             {cardtest::Access{W, address, A}, cardtest::Access{W, reg, A},
              cardtest::Access{W, value, A | P}}) {
            results.push_back(access(i2c_, cookie, a, 400000));
            if (results.back() != 0)
                break;
        }
        EXPECT_EQ(release_i2c(i2c_, cookie), 0u);
        return results;
    }

    // A PLL write of four bytes with a start on the address.
    ULONG write_pll(const std::vector<std::uint8_t>& bytes) {
        const ULONG cookie = claim_i2c(i2c_);
        ULONG result = access(i2c_, cookie, {W, 0xC2, S | A}, 100000);
        for (std::size_t i = 0; result == 0 && i < bytes.size(); ++i)
            result =
                access(i2c_, cookie, {W, bytes[i], i + 1 == bytes.size() ? (A | P) : A}, 100000);
        EXPECT_EQ(release_i2c(i2c_, cookie), 0u);
        return result;
    }

    // One gpioAccess command under a claim of its own, a write after an open
    // of its pins: the result of each access.
    std::vector<ULONG> gpio_command(ULONG command, ULONG mask, ULONG value, ULONG* read = nullptr) {
        GPIOAccessBlock open{};
        EXPECT_EQ(gpio_.gpioOpen(card_->tuner_device(), 1, &open), 0u);
        std::vector<ULONG> results;
        if (command == GPIO_COMMAND_WRITE) {
            GPIOAccessBlock pins{};
            pins.Command = GPIO_COMMAND_OPEN_PINS;
            pins.Cookie = open.Cookie;
            pins.pPinMask = &mask;
            results.push_back(gpio_.gpioAccess(card_->tuner_device(), &pins));
        }
        GPIOAccessBlock block{};
        block.Command = command;
        block.Cookie = open.Cookie;
        block.pPinMask = &mask;
        block.pValue = &value;
        results.push_back(gpio_.gpioAccess(card_->tuner_device(), &block));
        if (read != nullptr)
            *read = value;
        GPIOAccessBlock close{};
        close.Cookie = open.Cookie;
        EXPECT_EQ(gpio_.gpioOpen(card_->tuner_device(), 0, &close), 0u);
        return results;
    }

    std::vector<std::uint64_t> fired_occurrences() {
        std::vector<std::uint64_t> occurrences;
        for (const card::FiredFault& f : machine::fired_faults(*card_))
            occurrences.push_back(f.occurrence);
        return occurrences;
    }

    card::RegisterFileDevice* regs_ = nullptr;
    card::RegisterFileDevice* pll_ = nullptr;
    I2CInterfaceRecord i2c_{};
    GPIOInterfaceRecord gpio_{};
};

// ---------------------------------------------------------------- opens

struct OpenCase {
    const char* name;
    card::ClaimBus bus;
    card::OpenFailure failure;
};

class OpenFaultTest : public CardFaultTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFaultTest, FailsTheSecondAndThirdClaimsOnlyAndGrantsNothing) {
    const OpenCase& c = GetParam();
    arm(FaultPlan().add(card::BusOpenFault{c.bus, c.failure, 0x33, std::nullopt},
                        FaultTrigger::nth(2, 2)));
    std::vector<OpenResult> opens;
    for (int i = 0; i < 4; ++i) {
        opens.push_back(open_bus(c.bus));
        EXPECT_FALSE(card_->i2c_claimed());
        EXPECT_FALSE(card_->gpio_claimed());
    }
    for (int i : {0, 3}) {
        EXPECT_EQ(opens[i].result, 0u) << i;
        EXPECT_EQ(opens[i].status, 0u) << i;
        EXPECT_NE(opens[i].cookie, 0u) << i;
    }
    for (int i : {1, 2}) {
        if (c.failure == card::OpenFailure::Refused) {
            EXPECT_EQ(opens[i].result, 0x33u) << i;
        } else {
            EXPECT_EQ(opens[i].result, 0u) << i;
            EXPECT_EQ(opens[i].status, 0x33u) << i;
            EXPECT_EQ(opens[i].cookie, 0u) << i;
        }
    }
    // The trace shows the claims as the driver saw them.
    std::vector<ULONG> claim_results;
    for (const card::ClaimRecord& r : card_->trace().claims())
        if (r.open == 1 && r.bus == c.bus)
            claim_results.push_back(r.result | r.status);
    EXPECT_EQ(claim_results, (std::vector<ULONG>{0, 0x33, 0x33, 0}));
    EXPECT_EQ(fired_occurrences(), (std::vector<std::uint64_t>{2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Opens, OpenFaultTest,
    ::testing::Values(OpenCase{"I2cRefused", card::ClaimBus::I2c, card::OpenFailure::Refused},
                      OpenCase{"I2cStatus", card::ClaimBus::I2c, card::OpenFailure::Status},
                      OpenCase{"GpioRefused", card::ClaimBus::Gpio, card::OpenFailure::Refused},
                      OpenCase{"GpioStatus", card::ClaimBus::Gpio, card::OpenFailure::Status}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardFaultTest, AFaultForOneClientNeitherFailsNorCountsTheOther) {
    arm(FaultPlan().add(card::BusOpenFault{card::ClaimBus::I2c, card::OpenFailure::Refused,
                                           card::kInjectedFaultCode, ClientFunction::Crossbar},
                        FaultTrigger::nth(2)));
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, 0u);
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, 0u);
    EXPECT_EQ(open_bus(card::ClaimBus::I2c, ClientFunction::Crossbar).result, 0u);
    EXPECT_EQ(open_bus(card::ClaimBus::I2c, ClientFunction::Crossbar).result,
              card::kInjectedFaultCode);
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].detail, "crossbar i2cOpen refused, result 0xFA");
    EXPECT_EQ(fired[0].description, "i2c_open refused 0xFA of the crossbar at 2");
}

class ReleaseFaultTest : public CardFaultTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ReleaseFaultTest, AnswersTheReleaseAsFailedButLetsTheBusGo) {
    const OpenCase& c = GetParam();
    card::BusOpenFault fault{c.bus, c.failure, 0x21, std::nullopt};
    fault.release = true;
    arm(FaultPlan().add(fault, FaultTrigger::nth(1)));
    PDEVICE_OBJECT device = card_->tuner_device();
    ULONG result = 0;
    ULONG status = 0;
    if (c.bus == card::ClaimBus::I2c) {
        const ULONG cookie = claim_i2c(i2c_);
        I2CAccessBlock release{};
        release.Cookie = cookie;
        release.ClockRate = 100000;
        result = i2c_.i2cOpen(device, 0, &release);
        status = release.Status;
    } else {
        GPIOAccessBlock open{};
        ASSERT_EQ(gpio_.gpioOpen(device, 1, &open), 0u);
        GPIOAccessBlock release{};
        release.Cookie = open.Cookie;
        result = gpio_.gpioOpen(device, 0, &release);
        status = release.Status;
    }
    if (c.failure == card::OpenFailure::Refused) {
        EXPECT_EQ(result, 0x21u);
    } else {
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(status, 0x21u);
    }
    EXPECT_FALSE(card_->i2c_claimed());
    EXPECT_FALSE(card_->gpio_claimed());
    EXPECT_EQ(open_bus(c.bus).result, 0u) << "the next claim is granted";
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NE(fired[0].detail.find("release"), std::string::npos) << fired[0].detail;
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseFaultTest,
    ::testing::Values(OpenCase{"I2cRefused", card::ClaimBus::I2c, card::OpenFailure::Refused},
                      OpenCase{"I2cStatus", card::ClaimBus::I2c, card::OpenFailure::Status},
                      OpenCase{"GpioRefused", card::ClaimBus::Gpio, card::OpenFailure::Refused},
                      OpenCase{"GpioStatus", card::ClaimBus::Gpio, card::OpenFailure::Status}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- acknowledges

TEST_F(CardFaultTest, AnAddressWithoutAcknowledgeReachesNoDevice) {
    arm(FaultPlan().add(card::I2cNoAckFault{card::I2cByte::Address, 0x14, std::nullopt},
                        FaultTrigger::nth(2)));
    EXPECT_EQ(write_register(0x14, 0x05, 0x11), (std::vector<ULONG>{0, 0, 0}));
    EXPECT_EQ(write_register(0xC2, 0x05, 0x22), (std::vector<ULONG>{0, 0, 0}))
        << "another device's address is neither failed nor counted";
    EXPECT_EQ(write_register(0x14, 0x06, 0x33), (std::vector<ULONG>{card::kCaptureNoAcknowledge}));
    EXPECT_EQ(write_register(0x14, 0x07, 0x44), (std::vector<ULONG>{0, 0, 0}));

    EXPECT_EQ(regs_->reg(5), 0x11);
    EXPECT_EQ(regs_->reg(6), 0x00) << "the refused transaction wrote nothing";
    EXPECT_EQ(regs_->reg(7), 0x44);
    EXPECT_EQ(regs_->starts(), 2);
    auto transactions = card_->trace().transactions();
    ASSERT_EQ(transactions.size(), 4u);
    EXPECT_TRUE(transactions[1].address_acked);
    EXPECT_FALSE(transactions[2].address_acked);
    EXPECT_EQ(transactions[2].device, "");
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].occurrence, 2u);
    EXPECT_EQ(fired[0].detail, "tuner W 14: address byte not acknowledged");
}

TEST_F(CardFaultTest, ARegisterByteWithoutAcknowledgeFailsItsAccess) {
    arm(FaultPlan().add(card::I2cNoAckFault{card::I2cByte::Register, std::nullopt, std::nullopt},
                        FaultTrigger::nth(1)));
    EXPECT_EQ(write_register(0x14, 0x09, 0x5A),
              (std::vector<ULONG>{0, card::kCaptureNoAcknowledge}));
    EXPECT_EQ(write_register(0x14, 0x09, 0x5B), (std::vector<ULONG>{0, 0, 0}));
    EXPECT_EQ(regs_->reg(9), 0x5B);
    auto transactions = card_->trace().transactions();
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[0].bytes, (std::vector<std::uint8_t>{0x09}));
    EXPECT_EQ(transactions[0].acks, (std::vector<bool>{false}));
    EXPECT_EQ(transactions[0].end, card::TransactionEnd::Released);
}

TEST_F(CardFaultTest, DataBytesCountFromTheSecondByteOfEachWrite) {
    // The third data byte written to 0xC2: the second PLL write's byte 0xB0.
    arm(FaultPlan().add(card::I2cNoAckFault{card::I2cByte::Data, 0xC2, std::nullopt},
                        FaultTrigger::nth(4)));
    EXPECT_EQ(write_pll({0x06, 0xB0, 0xCE, 0xA3}), 0u);
    EXPECT_EQ(write_pll({0x07, 0xB1, 0xCF, 0xA4}), card::kCaptureNoAcknowledge);
    auto transactions = card_->trace().transactions();
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[1].bytes, (std::vector<std::uint8_t>{0x07, 0xB1}));
    EXPECT_EQ(transactions[1].acks, (std::vector<bool>{true, false}));
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].detail, "tuner W C2: data byte B1 not acknowledged");
}

TEST_F(CardFaultTest, ReadTransactionsCountTheirAddressToo) {
    arm(FaultPlan().add(card::I2cNoAckFault{card::I2cByte::Address, 0xC2, std::nullopt},
                        FaultTrigger::always()));
    const ULONG cookie = claim_i2c(i2c_);
    EXPECT_EQ(access(i2c_, cookie, {W, 0xC3, S}, 100000), card::kCaptureNoAcknowledge);
    ULONG data = 0;
    EXPECT_EQ(access(i2c_, cookie, {I2C_COMMAND_READ, 0, P}, 100000, &data),
              card::kCaptureNoAcknowledge);
    EXPECT_EQ(data, 0xFFu) << "nobody pulls the line low";
    EXPECT_EQ(release_i2c(i2c_, cookie), 0u);
    EXPECT_EQ(pll_->starts(), 0);
}

// ---------------------------------------------------------------- GPIO commands

struct GpioCase {
    const char* name;
    card::GpioOperation operation;
};

class GpioFaultTest : public CardFaultTest, public ::testing::WithParamInterface<GpioCase> {};

TEST_P(GpioFaultTest, TheFailingCommandReturnsItsCodeAndChangesNothing) {
    const GpioCase& c = GetParam();
    arm(FaultPlan().add(card::GpioAccessFault{c.operation, 0x44, std::nullopt},
                        FaultTrigger::nth(2)));
    const ULONG mask = 0x08;
    const bool writes = c.operation != card::GpioOperation::Read;
    const ULONG command = writes ? GPIO_COMMAND_WRITE : GPIO_COMMAND_READ;
    const std::vector<ULONG> ok = writes ? std::vector<ULONG>{0, 0} : std::vector<ULONG>{0};

    EXPECT_EQ(gpio_command(command, mask, 0), ok);
    const ULONG levels = card_->gpio_levels();
    EXPECT_EQ(levels & mask, writes ? 0u : mask);

    // A read leaves this in the value; a write would raise the pin.
    const ULONG value = writes ? 0x08 : 0x1234;
    ULONG read = 0;
    const std::vector<ULONG> second = gpio_command(command, mask, value, &read);
    switch (c.operation) {
    case card::GpioOperation::OpenPins:
        // Pins left closed: the write after it is refused by the model itself.
        EXPECT_EQ(second, (std::vector<ULONG>{0x44, card::kCapturePinsNotOpen}));
        break;
    case card::GpioOperation::Write:
        EXPECT_EQ(second, (std::vector<ULONG>{0, 0x44}));
        break;
    default:
        EXPECT_EQ(second, (std::vector<ULONG>{0x44}));
        EXPECT_EQ(read, 0x1234u) << "nothing was read into the value";
        break;
    }
    EXPECT_EQ(card_->gpio_levels(), levels) << "no line moved";
    // The trace tells what was asked: the value a refused write carried, and
    // nothing read back by a refused read.
    const card::GpioRecord refused = card_->trace().gpio().back();
    EXPECT_EQ(refused.result, second.back());
    EXPECT_EQ(refused.mask, mask);
    EXPECT_EQ(refused.value, writes ? value : 0u);
    EXPECT_EQ(gpio_command(command, mask, 0x08), ok) << "the third goes through";
    EXPECT_EQ(fired_occurrences(), (std::vector<std::uint64_t>{2}));
}

INSTANTIATE_TEST_SUITE_P(Commands, GpioFaultTest,
                         ::testing::Values(GpioCase{"OpenPins", card::GpioOperation::OpenPins},
                                           GpioCase{"Write", card::GpioOperation::Write},
                                           GpioCase{"Read", card::GpioOperation::Read}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- query answers

struct QueryCase {
    const char* name;
    card::AnswerMode mode;
    bool completed;
    NTSTATUS status; // IoStatus.Status at completion
};

class QueryFaultTest : public CardFaultTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryFaultTest, TheSecondQueryOfTheKindGetsTheFaultsAnswer) {
    const QueryCase& c = GetParam();
    card::QueryFault fault;
    fault.interface = card::QueryKind::GpioInterface;
    fault.mode = c.mode;
    arm(FaultPlan().add(fault, FaultTrigger::nth(2)));

    I2CInterfaceRecord i2c{};
    const auto i2c_answer = query(card_->tuner_device(), GUID_I2C_INTERFACE, sizeof(i2c),
                                  BUS_INTERFACE_VERSION, &i2c.Header);
    EXPECT_EQ(i2c_answer.final_status, STATUS_SUCCESS) << "another kind is not counted";
    GPIOInterfaceRecord first{};
    query(card_->tuner_device(), GUID_GPIO_INTERFACE, sizeof(first), BUS_INTERFACE_VERSION,
          &first.Header);
    EXPECT_NE(first.gpioOpen, nullptr);

    GPIOInterfaceRecord second{};
    PIRP irp = nullptr;
    const auto outcome = query(card_->tuner_device(), GUID_GPIO_INTERFACE, sizeof(second),
                               BUS_INTERFACE_VERSION, &second.Header, false, &irp);
    EXPECT_EQ(outcome.completed, c.completed);
    if (c.completed) {
        EXPECT_EQ(outcome.final_status, c.status);
    }
    EXPECT_EQ(second.gpioOpen, nullptr);
    EXPECT_EQ(second.gpioAccess, nullptr);
    EXPECT_EQ(card_->trace().queries().back().mode, std::string(card::answer_mode_name(c.mode)));
    if (!c.completed) {
        EXPECT_EQ(card_->held_query_count(), 1u);
        EXPECT_EQ(card_->complete_held_queries(STATUS_CANCELLED), 1u);
    }
    IoFreeIrp(irp);
    EXPECT_EQ(fired_occurrences(), (std::vector<std::uint64_t>{2}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QueryFaultTest,
    ::testing::Values(QueryCase{"EmptyRecord", card::AnswerMode::EmptyRecord, true, STATUS_SUCCESS},
                      QueryCase{"NotAnswered", card::AnswerMode::NotAnswered, true,
                                STATUS_NOT_SUPPORTED},
                      QueryCase{"NeverCompleted", card::AnswerMode::NeverCompleted, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- probability

std::vector<ULONG> open_pattern(std::uint64_t seed, double p, std::uint64_t limit, int opens) {
    hk::reset();
    std::vector<ULONG> results;
    {
        hk::ThreadScope scope("test");
        card::Card board;
        I2CInterfaceRecord i2c{};
        {
            cardtest::Completion completion;
            KeInitializeEvent(&completion.event, NotificationEvent, FALSE);
            PIRP irp = IoAllocateIrp(board.tuner_device()->StackSize, FALSE);
            PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
            next->MajorFunction = IRP_MJ_PNP;
            next->MinorFunction = IRP_MN_QUERY_INTERFACE;
            next->Parameters.QueryInterface.InterfaceType = &GUID_I2C_INTERFACE;
            next->Parameters.QueryInterface.Size = sizeof(i2c);
            next->Parameters.QueryInterface.Version = BUS_INTERFACE_VERSION;
            next->Parameters.QueryInterface.Interface = &i2c.Header;
            IoSetCompletionRoutine(irp, cardtest::record_completion, &completion, TRUE, TRUE, TRUE);
            IofCallDriver(board.tuner_device(), irp);
            IoFreeIrp(irp);
        }
        machine::apply_fault_plan(
            board, FaultPlan().add(card::BusOpenFault{}, FaultTrigger::random(p, seed, limit)));
        for (int i = 0; i < opens; ++i) {
            I2CAccessBlock block{};
            block.ClockRate = 100000;
            const ULONG result = i2c.i2cOpen(board.tuner_device(), 1, &block);
            results.push_back(result);
            if (result == 0) {
                I2CAccessBlock release{};
                release.Cookie = block.Cookie;
                release.ClockRate = 100000;
                i2c.i2cOpen(board.tuner_device(), 0, &release);
            }
        }
        machine::clear_fault_plan(board);
    }
    hk::reset();
    return results;
}

std::size_t failures(const std::vector<ULONG>& results) {
    std::size_t n = 0;
    for (ULONG r : results)
        n += r != 0;
    return n;
}

TEST(ProbabilityFaultTest, TheSameSeedFailsTheSameOccurrences) {
    const auto first = open_pattern(42, 0.3, 0, 400);
    const auto again = open_pattern(42, 0.3, 0, 400);
    const auto other = open_pattern(43, 0.3, 0, 400);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // 400 draws at 0.3: 120 expected, far outside [80, 160] only by a broken generator.
    EXPECT_GT(failures(first), 80u);
    EXPECT_LT(failures(first), 160u);
}

TEST(ProbabilityFaultTest, ALimitStopsTheFailuresWithoutMovingTheEarlierOnes) {
    const auto unlimited = open_pattern(7, 0.5, 0, 100);
    const auto limited = open_pattern(7, 0.5, 5, 100);
    EXPECT_EQ(failures(limited), 5u);
    std::size_t seen = 0;
    for (std::size_t i = 0; i < limited.size() && seen < 5; ++i) {
        EXPECT_EQ(limited[i], unlimited[i]) << i;
        seen += limited[i] != 0;
    }
}

// ---------------------------------------------------------------- arming

TEST_F(CardFaultTest, APlanThatCannotBeArmedIsRefusedAndTheOldOneStays) {
    arm(FaultPlan().add(card::BusOpenFault{}, FaultTrigger::always()));
    FaultPlan bad;
    bad.add(card::ThreadCreationFault{}, FaultTrigger::nth(3));
    EXPECT_THROW(machine::apply_fault_plan(*card_, bad), std::invalid_argument);
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, card::kInjectedFaultCode);
    machine::clear_fault_plan(*card_);
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, 0u);
    EXPECT_TRUE(machine::fired_faults(*card_).empty());
}

TEST_F(CardFaultTest, ArmingAgainStartsTheCountsAfresh) {
    arm(FaultPlan().add(card::BusOpenFault{}, FaultTrigger::nth(2)));
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, 0u);
    arm(FaultPlan().add(card::BusOpenFault{}, FaultTrigger::nth(2)));
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, 0u);
    EXPECT_EQ(open_bus(card::ClaimBus::I2c).result, card::kInjectedFaultCode);
}

} // namespace

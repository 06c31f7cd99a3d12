// Events: notification and synchronization semantics, the previous state that
// KeSetEvent returns, and waits with and without time-outs on the virtual clock.
#include "tests/kernel_sched/kernel_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace kernel_test {
namespace {

class Events : public KernelTest {
  protected:
    static NTSTATUS wait(KEVENT* event, const LONGLONG* timeout = nullptr) {
        LARGE_INTEGER t;
        if (timeout != nullptr)
            t.QuadPart = *timeout;
        return KeWaitForSingleObject(event, Executive, KernelMode, FALSE,
                                     timeout != nullptr ? &t : nullptr);
    }
};

TEST_F(Events, InitializeSetsTypeAndStateAndSetReturnsThePreviousState) {
    struct Case {
        EVENT_TYPE type;
        BOOLEAN initial;
    };
    for (const Case c : {Case{NotificationEvent, FALSE}, Case{NotificationEvent, TRUE},
                         Case{SynchronizationEvent, FALSE}, Case{SynchronizationEvent, TRUE}}) {
        KEVENT event;
        KeInitializeEvent(&event, c.type, c.initial);
        EXPECT_EQ(event.Header.Type, c.type);
        EXPECT_EQ(KeReadStateEvent(&event), c.initial ? 1 : 0);
        EXPECT_EQ(KeSetEvent(&event, 0, FALSE), c.initial ? 1 : 0);
        EXPECT_EQ(KeSetEvent(&event, 0, FALSE), 1);
        KeClearEvent(&event);
        EXPECT_EQ(KeReadStateEvent(&event), 0);
    }
}

TEST_F(Events, ASignalledNotificationEventStaysSignalledThroughWaits) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, TRUE);
    EXPECT_EQ(wait(&event), STATUS_SUCCESS);
    EXPECT_EQ(wait(&event), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&event), 1);
    EXPECT_EQ(hk::now(), 0); // satisfied waits do not block
}

TEST_F(Events, ASynchronizationEventIsConsumedByTheWaitItSatisfies) {
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, TRUE);
    EXPECT_EQ(wait(&event), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&event), 0);
    const LONGLONG poll = 0;
    EXPECT_EQ(wait(&event, &poll), STATUS_TIMEOUT);
}

TEST_F(Events, NotificationReleasesEveryWaiterSynchronizationExactlyOne) {
    for (EVENT_TYPE type : {NotificationEvent, SynchronizationEvent}) {
        KEVENT event;
        KeInitializeEvent(&event, type, FALSE);
        std::vector<std::string> released;
        auto waiter = [&](std::string name) {
            return [&, name] {
                const LONGLONG give_up = -100 * hk::kMillisecond;
                if (wait(&event, &give_up) == STATUS_SUCCESS)
                    released.push_back(name + "@" + std::to_string(now_ms()));
            };
        };
        hk::SimThread one("one", waiter("one")), two("two", waiter("two"));
        sleep_ms(10);
        EXPECT_EQ(KeSetEvent(&event, 0, FALSE), 0);
        one.join();
        two.join();
        if (type == NotificationEvent) {
            EXPECT_EQ(released, (std::vector<std::string>{"one@10", "two@10"}));
            EXPECT_EQ(KeReadStateEvent(&event), 1);
        } else {
            // The first waiter got the signal; the event is not signalled any more,
            // so the second timed out at 100 ms.
            EXPECT_EQ(released, (std::vector<std::string>{"one@10"}));
            EXPECT_EQ(KeReadStateEvent(&event), 0);
            EXPECT_EQ(now_ms(), 100);
        }
        hk::reset();
    }
}

// Setting an event reaches every thread still waiting on it, however many
// wait, after others gave up at their time-out; every third waiter gives up
// at 5 ms, before the sets at 10 ms (of 384, 256 stay: more than the
// header's count holds).
TEST_F(Events, SetsReachEveryWaiterHoweverManyWaitAndSomeGaveUp) {
    struct Case {
        EVENT_TYPE type;
        int waiters;
    };
    for (const Case c : {Case{NotificationEvent, 3}, Case{NotificationEvent, 384},
                         Case{SynchronizationEvent, 3}, Case{SynchronizationEvent, 384}}) {
        SCOPED_TRACE(std::to_string(c.waiters) + " waiters on a " +
                     (c.type == NotificationEvent ? "notification" : "synchronization") + " event");
        KEVENT event;
        KeInitializeEvent(&event, c.type, FALSE);
        int released_at_10 = 0, gave_up_at_5 = 0, other = 0;
        std::vector<std::unique_ptr<hk::SimThread>> threads;
        for (int i = 0; i < c.waiters; ++i)
            threads.push_back(std::make_unique<hk::SimThread>("waiter", [&, i] {
                const LONGLONG give_up = -5 * hk::kMillisecond;
                const NTSTATUS status = wait(&event, i % 3 == 0 ? &give_up : nullptr);
                if (status == STATUS_SUCCESS && now_ms() == 10)
                    ++released_at_10;
                else if (status == STATUS_TIMEOUT && now_ms() == 5)
                    ++gave_up_at_5;
                else
                    ++other;
            }));
        sleep_ms(10);
        const int staying = c.waiters - (c.waiters + 2) / 3;
        for (int set = 0; set < (c.type == NotificationEvent ? 1 : staying); ++set)
            EXPECT_EQ(KeSetEvent(&event, 0, FALSE), 0) << "set " << set;
        for (auto& thread : threads)
            thread->join();
        EXPECT_EQ(released_at_10, staying);
        EXPECT_EQ(gave_up_at_5, c.waiters - staying);
        EXPECT_EQ(other, 0);
        // Nobody waits any more: the event may be made again, and a set
        // with nobody to release leaves it signalled.
        KeInitializeEvent(&event, c.type, FALSE);
        EXPECT_EQ(KeSetEvent(&event, 0, FALSE), 0);
        EXPECT_EQ(KeReadStateEvent(&event), 1);
        hk::reset();
    }
}

// Hundreds of events waited on at once, each by two threads, the first of
// which gives up on some of them; then set one by one in a scrambled order.
// Each set must reach exactly its own event's waiters, in the order they came,
// however the events' waiter queues share and leave the kernel's tables.
TEST_F(Events, EachOfManyEventsReleasesOnlyItsOwnWaitersInTheOrderTheyCame) {
    constexpr int kEvents = 300;
    std::vector<KEVENT> events(kEvents);
    for (KEVENT& event : events)
        KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    std::vector<std::string> woken;
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (int e = 0; e < kEvents; ++e)
        for (int turn = 0; turn < 2; ++turn)
            threads.push_back(std::make_unique<hk::SimThread>("waiter", [&, e, turn] {
                const LONGLONG give_up = -5 * hk::kMillisecond;
                const bool gives_up = turn == 0 && e % 4 == 0;
                const NTSTATUS status = wait(&events[e], gives_up ? &give_up : nullptr);
                woken.push_back(std::to_string(e) + "/" + std::to_string(turn) +
                                (status == STATUS_SUCCESS ? " set" : " gave up") + "@" +
                                std::to_string(now_ms()));
            }));
    sleep_ms(10);
    std::vector<std::string> expected;
    for (int e = 0; e < kEvents; e += 4)
        expected.push_back(std::to_string(e) + "/0 gave up@5");
    // Each set releases the first waiter still in its event's queue; a
    // released waiter runs once the setter sleeps.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kEvents; ++i) {
            const int e = (i * 7919) % kEvents;
            if (round == 0 || e % 4 != 0) {
                const int turn = round == 0 && e % 4 != 0 ? 0 : 1;
                KeSetEvent(&events[e], 0, FALSE);
                expected.push_back(std::to_string(e) + "/" + std::to_string(turn) + " set@" +
                                   std::to_string(10 + round));
            }
        }
        sleep_ms(1);
    }
    for (auto& thread : threads)
        thread->join();
    EXPECT_EQ(woken, expected);
    for (KEVENT& event : events)
        EXPECT_EQ(KeReadStateEvent(&event), 0);
}

TEST_F(Events, TimeOutsAreRelativeAbsoluteOrAPoll) {
    struct Case {
        const char* what;
        LONGLONG timeout;
        LONGLONG expected_ms;
    };
    const Case cases[] = {
        {"relative 30 ms", -30 * hk::kMillisecond, 30},
        {"absolute 50 ms", 50 * hk::kMillisecond, 50},
        {"absolute in the past", 10 * hk::kMillisecond, 50},
        {"poll", 0, 50},
    };
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    for (const Case& c : cases) {
        EXPECT_EQ(wait(&never, &c.timeout), STATUS_TIMEOUT) << c.what;
        EXPECT_EQ(now_ms(), c.expected_ms) << c.what;
    }
}

TEST_F(Events, AWaitWithATimeOutEndsWithSuccessWhenSetInTime) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    hk::SimThread setter("setter", [&] {
        sleep_ms(40);
        KeSetEvent(&event, 0, FALSE);
    });
    const LONGLONG timeout = -100 * hk::kMillisecond;
    EXPECT_EQ(wait(&event, &timeout), STATUS_SUCCESS);
    EXPECT_EQ(now_ms(), 40);
    setter.join();
}

TEST_F(Events, TheStopHandshakeOfATrackingThread) {
    // A stopper sets a flag and waits without time-out for the worker's exit
    // event; the worker polls the flag between delays.
    KEVENT exited;
    KeInitializeEvent(&exited, NotificationEvent, FALSE);
    bool stop = false;
    int rounds = 0;
    hk::SimThread worker("worker", [&] {
        KeClearEvent(&exited);
        while (!stop) {
            ++rounds;
            sleep_ms(250);
        }
        KeSetEvent(&exited, 0, FALSE);
    });
    sleep_ms(1000);
    stop = true;
    EXPECT_EQ(wait(&exited), STATUS_SUCCESS);
    EXPECT_EQ(now_ms(), 1000);
    KeClearEvent(&exited);
    EXPECT_EQ(rounds, 4);
    worker.join();
}

} // namespace
} // namespace kernel_test

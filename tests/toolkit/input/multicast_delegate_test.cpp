/*
 * Checks a MulticastDelegate with int handlers: the order of calls, duplicate subscriptions,
 * removal, and changes made from inside a handler. Each Sub logs its name and the value it
 * received, so the log shows who ran in which call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/input/MulticastDelegate.h"

namespace {

using Event = MulticastDelegate<int>;

struct Sub {
    std::string name;
    std::vector<std::string>* log;
    Event* ev = nullptr;
    void on(int v) { log->push_back(name + std::to_string(v)); }
    // Removes two subscriptions while the delegate is calling this one, its own and one that has
    // not run yet.
    void dropSelfAndOther(int v) {
        log->push_back(name + std::to_string(v));
        *ev -= Event::Handler{this, &Sub::dropSelfAndOther};
        *ev -= Event::Handler{other, &Sub::on};
    }
    Sub* other = nullptr;
};

TEST(MulticastDelegateTest, SubscriptionOrderDuplicatesAndRemoval) {
    std::vector<std::string> log;
    Event ev;
    Sub a{"a", &log}, b{"b", &log};
    ev(1);  // no subscribers: nothing
    ev += {&a, &Sub::on};
    ev += {&b, &Sub::on};
    ev += {&a, &Sub::on};
    ev(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a1"}));
    log.clear();
    ev -= {&a, &Sub::on};  // the latest of the two goes
    ev -= {&b, &Sub::dropSelfAndOther};  // never subscribed: nothing
    ev(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "b2"}));
}

TEST(MulticastDelegateTest, ChangesDuringACallTakeEffectFromTheNextCall) {
    std::vector<std::string> log;
    Event ev;
    Sub a{"a", &log, &ev}, b{"b", &log, &ev};
    a.other = &b;
    ev += {&a, &Sub::dropSelfAndOther};
    ev += {&b, &Sub::on};
    ev(1);
    ev(2);
    // b is already unsubscribed when its turn comes in the first call but still gets the 1. The
    // second call finds no handlers, so no 2 is logged.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
    EXPECT_TRUE(ev.empty());
}

}  // namespace

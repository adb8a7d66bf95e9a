/*
 * Checks an EventDispatcher, which calls its listeners in the order they were attached and passes
 * on arguments held in std::any. Each Node logs its calls to a shared list, so the tests compare
 * that list with the expected order. A node can also carry a one-time action that attaches or
 * removes listeners while a dispatch is under way, which is where the exact order matters most.
 * The last tests cover argument lists that fit a listener and those that don't.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/input/EventDispatcher.h"

namespace {

// Listeners that log their calls and, once, change the dispatcher they listen to.
struct Node {
    std::string name;
    std::vector<std::string>* log;
    EventDispatcher* d;
    std::function<void()> once;
    void call() {
        log->push_back(name);
        if (once) {
            // Taken out and cleared before it runs, because the action may cause this same node to
            // be called again in the same dispatch. The explicit null is needed as a moved-from
            // std::function has no guaranteed state.
            auto f = std::move(once);
            once = nullptr;
            f();
        }
    }
    void withInt(int v) { log->push_back(name + ":" + std::to_string(v)); }
    void withTwo(int v, const std::string& s) { log->push_back(name + ":" + std::to_string(v) + s); }
    EventListener l() { return {this, &Node::call}; }
};

class EventDispatcherTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    EventDispatcher d;
    Node a{"a", &log, &d, {}}, b{"b", &log, &d, {}}, c{"c", &log, &d, {}}, x{"x", &log, &d, {}};
    // The + operator changes d itself and can be chained, so the result needs no assignment. The -
    // operator works the same way.
    void attachAbc() { d + a.l() + b.l() + c.l(); }
};

TEST_F(EventDispatcherTest, AttachIsOnceByObjectAndMethod) {
    d.AttachListener(a.l());
    d.AttachListener(a.l());
    d.AttachListener({&a, &Node::withInt});  // same object, other method: a second listener
    EXPECT_EQ(d.ToString(), "[EventsDispatcher] 2");
    EXPECT_TRUE(d.HasListener(a.l()));
    EXPECT_FALSE(d.HasListener(b.l()));
    d - a.l();
    EXPECT_FALSE(d.HasListener(a.l()));
    EXPECT_EQ(d.ToString(), "[EventsDispatcher] 1");
    EventDispatcher empty;
    empty.Dispatch();
    EXPECT_EQ(empty.ToString(), "[EventsDispatcher] 0");
}

TEST_F(EventDispatcherTest, RemovalDuringADispatch) {
    struct Case {
        const char* label;
        Node* who;
        Node* whom;
        std::vector<std::string> first, second;
    };
    // The outcomes match a loop whose index steps back by one on a removal. When b at index 1
    // removes itself, c slides into index 1 and is called next. When a at index 0 removes b, the
    // index steps back too, so a runs a second time before c.
    const Case table[] = {
        {"itself: the next one is still called", &b, &b, {"a", "b", "c"}, {"a", "c"}},
        {"an earlier one: the loop stays on track", &b, &a, {"a", "b", "c"}, {"b", "c"}},
        {"a later one: the current one runs again, the removed one not at all", &a, &b, {"a", "a", "c"}, {"a", "c"}},
    };
    for (const Case& k : table) {
        SCOPED_TRACE(k.label);
        log.clear();
        d = EventDispatcher{};
        attachAbc();
        Node* whom = k.whom;
        k.who->once = [this, whom] { d.RemoveListener(whom->l()); };
        d.Dispatch();
        EXPECT_EQ(log, k.first);
        log.clear();
        // Shows the list as the removal left it, with no action pending.
        d.Dispatch();
        EXPECT_EQ(log, k.second);
    }
}

// Two removals from index 0 would step back twice and land before the start. The expected log
// shows a single repeat of a, the same as for one removal.
TEST_F(EventDispatcherTest, RemovingTwoLaterListenersFromOneCallDoesNotReadBeforeTheList) {
    attachAbc();
    a.once = [this] { d - b.l() - c.l(); };
    d.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
}

TEST_F(EventDispatcherTest, AttachDuringADispatchWaitsForTheNext) {
    attachAbc();
    b.once = [this] { d + x.l(); };
    d.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    log.clear();
    d.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "x"}));
}

TEST_F(EventDispatcherTest, ArgumentsReachListenersOfAnyParameterList) {
    d + EventListener{&a, &Node::withInt};
    d.Dispatch(std::any(7));
    EventDispatcher two;
    two + EventListener{&b, &Node::withTwo};
    // Several arguments travel as a vector with one std::any for each parameter. The string is
    // built explicitly because a bare literal would be stored as const char*.
    two.Dispatch(std::vector<std::any>{3, std::string("x")});
    EXPECT_EQ(log, (std::vector<std::string>{"a:7", "b:3x"}));
}

TEST_F(EventDispatcherTest, AListenerThatDoesNotFitStopsTheDispatch) {
    const struct {
        const char* label;
        std::function<void(EventDispatcher&)> dispatch;
    } cases[] = {
        {"no argument array", [](EventDispatcher& e) { e.Dispatch(); }},
        {"wrong type", [](EventDispatcher& e) { e.Dispatch(std::any(std::string("7"))); }},
        {"too many", [](EventDispatcher& e) { e.Dispatch(std::vector<std::any>{1, 2}); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        log.clear();
        EventDispatcher e;
        // The listener that can't take the arguments comes first and x second, so an empty log
        // proves that the exception ended the dispatch before x was reached.
        e + EventListener{&a, &Node::withInt} + x.l();
        EXPECT_THROW(k.dispatch(e), std::invalid_argument);
        EXPECT_TRUE(log.empty());
        e - EventListener{&a, &Node::withInt};
        // With the misfit removed, a dispatch without arguments suits x and must run normally
        // after the failure.
        e.Dispatch();  // the failed dispatch left nothing half-done
        EXPECT_EQ(log, (std::vector<std::string>{"x"}));
    }
}

}  // namespace

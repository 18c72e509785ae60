// Entities and their weak handles.
#include <gtest/gtest.h>

#include <optional>

#include "ui/entity.h"

namespace velmora::ui {
namespace {

// The counter is the entity's whole state, so each test can see whether an update ran by checking
// `value`.
struct Counter {
    int value = 0;
};

TEST(Entity, UpdateNotifiesThroughTheHook) {
    int redraws = 0;
    // The second argument is the redraw hook. It runs only when an update calls `ctx.notify()`,
    // and here it counts those calls in `redraws`.
    auto e = Entity<Counter>::create(Counter{}, [&] { ++redraws; });
    WeakEntity<Counter> weak = e.weak();
    EXPECT_TRUE(weak.update([](Counter& c, EntityContext& ctx) {
        ++c.value;
        ctx.notify();
    }));
    EXPECT_TRUE(weak.update([](Counter& c, EntityContext&) { ++c.value; }));  // no notify: no redraw
    // Both updates changed the value, so it is 2, but only the first one notified. That leaves one
    // redraw.
    EXPECT_EQ(e.get()->value, 2);
    EXPECT_EQ(redraws, 1);
    int seen = 0;
    EXPECT_TRUE(weak.read([&](const Counter& c) { seen = c.value; }));
    EXPECT_EQ(seen, 2);
}

TEST(Entity, WeakHandleFailsQuietlyOnceTheEntityIsGone) {
    int redraws = 0;
    std::optional<Entity<Counter>> owner = Entity<Counter>::create(Counter{}, [&] { ++redraws; });
    WeakEntity<Counter> weak = owner->weak();
    EXPECT_TRUE(weak.alive());
    // Dropping the only owner shown ends the entity, and the weak handle sees this at once.
    owner.reset();
    EXPECT_FALSE(weak.alive());
    bool ran = false;
    // On a dead handle, `update` returns false without running the closure. So `ran` stays false
    // and the hook never fires.
    EXPECT_FALSE(weak.update([&](Counter&, EntityContext& ctx) {
        ran = true;
        ctx.notify();
    }));
    EXPECT_FALSE(weak.read([&](const Counter&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(redraws, 0);
    EXPECT_FALSE(WeakEntity<Counter>().update([](Counter&, EntityContext&) {}));  // never bound
}

TEST(Entity, EntityDroppedInsideItsOwnUpdateStaysValidUntilTheUpdateEnds) {
    // A null hook is allowed; `notify` then has nothing to call.
    std::optional<Entity<Counter>> owner = Entity<Counter>::create(Counter{}, nullptr);
    WeakEntity<Counter> weak = owner->weak();
    // The outer update still reports success, though the owner is reset inside it. The entity ends
    // only after the closure returns.
    EXPECT_TRUE(weak.update([&](Counter& c, EntityContext& ctx) {
        owner.reset();  // e.g. a handler that closes the window
        c.value = 5;    // still alive until the update returns
        ctx.notify();   // no hook: nothing happens
    }));
    EXPECT_FALSE(weak.alive());
}

TEST(Entity, ReservedEntityWorksOnceFilled) {
    // `reserve` makes an owner with no value yet, so weak handles can exist before the value does.
    // Until `fill`, those handles count as dead and `get()` is null.
    auto e = Entity<Counter>::reserve(nullptr);
    WeakEntity<Counter> weak = e.weak();  // e.g. held by a close guard made first
    EXPECT_FALSE(weak.alive());
    EXPECT_FALSE(weak.update([](Counter&, EntityContext&) {}));
    EXPECT_EQ(e.get(), nullptr);
    // Handles taken before `fill` see the value afterwards.
    e.fill(Counter{7});
    int seen = 0;
    EXPECT_TRUE(weak.read([&](const Counter& c) { seen = c.value; }));
    EXPECT_EQ(seen, 7);
}

TEST(Entity, NestedUpdateOfTheSameEntityFailsQuietly) {
    auto e = Entity<Counter>::create(Counter{}, nullptr);
    WeakEntity<Counter> weak = e.weak();
    bool inner = true;
    EXPECT_TRUE(weak.update([&](Counter& c, EntityContext&) {
        // Updating the same entity again while its update runs is refused. The inner closure never
        // sets 100, so the final value is 1.
        inner = weak.update([](Counter& again, EntityContext&) { again.value = 100; });
        ++c.value;
    }));
    EXPECT_FALSE(inner);
    EXPECT_EQ(e.get()->value, 1);
    // The guard is released after the update: the next one runs.
    EXPECT_TRUE(weak.update([](Counter& c, EntityContext&) { ++c.value; }));
}

TEST(Entity, ListenerRunsTheHandlerOnlyWhileTheEntityExists) {
    int redraws = 0;
    std::optional<Entity<Counter>> owner = Entity<Counter>::create(Counter{}, [&] { ++redraws; });
    bool quit = false;
    // `listener` binds a weak handle and a handler into a `ClickListener`. The handler gets the
    // state, the entity context and the window context of each click.
    ClickListener on_click = listener(owner->weak(), [](Counter& c, EntityContext& ctx, WindowContext& window) {
        ++c.value;
        ctx.notify();
        // `quit` is a callback that may be unset, so it is tested before the call. It fires on the
        // second click, when the value reaches 2.
        if (c.value == 2 && window.quit) window.quit();
    });
    WindowContext window;
    window.quit = [&] { quit = true; };
    ClickEvent event{"next", {1, 1}, false};
    on_click(event, window);
    on_click(event, window);
    EXPECT_EQ(owner->get()->value, 2);
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(quit);
    owner.reset();
    // With the entity gone, the listener does nothing: no handler and no redraw.
    on_click(event, window);  // dropped silently
    EXPECT_EQ(redraws, 2);
}

}  // namespace
}  // namespace velmora::ui

// Entities: state owned by the window's application, reached by weak handles.
//
// The owner holds an Entity<T>; listeners and tasks hold WeakEntity<T>
// handles, which fail quietly (update returns false) once the owner has
// dropped the entity, or while it is only reserved. An update gets mutable
// access and an EntityContext; ctx.notify() calls the change hook given at
// creation (the Win32 half supplies one that schedules a redraw of the window
// that shows the entity). An update of an entity from inside its own update
// fails quietly as well. Everything here runs on the UI thread; a weak handle
// may be carried by another thread but only used on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/element.h"

namespace velmora::ui {

// Passed to every update: ask for a redraw of what shows the entity.
class EntityContext {
public:
    explicit EntityContext(const std::function<void()>* hook) : hook_(hook) {}
    void notify() const {
        if (hook_ && *hook_) (*hook_)();
    }

private:
    const std::function<void()>* hook_;
};

namespace detail {
template <class T>
struct EntityCell {
    std::optional<T> value;
    std::function<void()> on_change;
    bool busy = false;
};

template <class T, class F>
bool update_cell(EntityCell<T>& cell, F&& f) {
    if (!cell.value || cell.busy) return false;
    cell.busy = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{cell.busy};
    EntityContext ctx(&cell.on_change);
    std::forward<F>(f)(*cell.value, ctx);
    return true;
}
}  // namespace detail

template <class T>
class WeakEntity {
public:
    WeakEntity() = default;

    // Runs f(T&, EntityContext&) when the entity exists; false otherwise.
    template <class F>
    bool update(F&& f) const {
        auto cell = cell_.lock();
        return cell && detail::update_cell(*cell, std::forward<F>(f));
    }
    // Runs f(const T&) when the entity exists; false otherwise.
    template <class F>
    bool read(F&& f) const {
        auto cell = cell_.lock();
        if (!cell || !cell->value) return false;
        std::forward<F>(f)(std::as_const(*cell->value));
        return true;
    }
    bool alive() const {
        auto cell = cell_.lock();
        return cell && cell->value.has_value();
    }

private:
    template <class>
    friend class Entity;
    explicit WeakEntity(std::weak_ptr<detail::EntityCell<T>> cell) : cell_(std::move(cell)) {}
    std::weak_ptr<detail::EntityCell<T>> cell_;
};

// The owning handle: move-only; dropping it releases the entity.
template <class T>
class Entity {
public:
    // A reserved entity: weak handles can be taken now (for a close guard
    // made before the state exists) and start working once fill() runs.
    static Entity reserve(std::function<void()> on_change) {
        Entity e;
        e.cell_ = std::make_shared<detail::EntityCell<T>>();
        e.cell_->on_change = std::move(on_change);
        return e;
    }
    static Entity create(T value, std::function<void()> on_change) {
        Entity e = reserve(std::move(on_change));
        e.cell_->value.emplace(std::move(value));
        return e;
    }

    Entity(Entity&&) noexcept = default;
    Entity& operator=(Entity&&) noexcept = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    void fill(T value) { cell_->value.emplace(std::move(value)); }
    // Replace the change hook (for example once the window exists).
    void set_on_change(std::function<void()> on_change) { cell_->on_change = std::move(on_change); }

    WeakEntity<T> weak() const { return WeakEntity<T>(cell_); }

    template <class F>
    bool update(F&& f) {
        return cell_ && detail::update_cell(*cell_, std::forward<F>(f));
    }
    // nullptr while reserved.
    const T* get() const { return cell_ && cell_->value ? &*cell_->value : nullptr; }

private:
    Entity() = default;
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

// A click listener bound to an entity through a weak handle: runs
// handler(T&, EntityContext&, WindowContext&) inside an update of the entity,
// and does nothing once the entity is gone.
template <class T, class H>
ClickListener listener(WeakEntity<T> weak, H handler) {
    return [weak = std::move(weak), handler = std::move(handler)](const ClickEvent&, WindowContext& window) {
        weak.update([&](T& value, EntityContext& ctx) { handler(value, ctx, window); });
    };
}

}  // namespace velmora::ui

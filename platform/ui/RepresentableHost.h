#pragma once

// The make/update cycle of a declarative host for a view that wraps a platform view: the host
// makes a coordinator and the view once per identity, updates the view right after making it
// and whenever the host's values change, and makes both anew when the identity changes.

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

/// What a wrapped view is given when it is made and updated.
template <typename Coordinator>
struct RepresentableContext {
    Coordinator& coordinator;
};

/// A plain value that describes one platform view: it makes the coordinator, makes the view and
/// brings the view in line with its own values. It may tear down (`dismantleNSView`) before the
/// view goes.
template <typename R>
concept Representable = requires(const R& r, typename R::ViewType& view,
                                 RepresentableContext<typename R::Coordinator>& context) {
    typename R::ViewType;
    typename R::Coordinator;
    requires std::derived_from<typename R::ViewType, View>;
    { r.makeCoordinator() } -> std::convertible_to<std::shared_ptr<typename R::Coordinator>>;
    { r.makeNSView(context) } -> std::convertible_to<typename R::ViewType*>;
    r.updateNSView(view, context);
};

/// Hosts one representable inside `container`. The body gives the representable as the host's
/// values now are; the identity, when given, tells views apart: a new identity retires the old
/// coordinator and view and makes new ones. The made view fills the container.
template <Representable R>
class RepresentableHost {
public:
    using Coordinator = typename R::Coordinator;
    using ViewType = typename R::ViewType;
    using Context = RepresentableContext<Coordinator>;
    using Body = std::function<R()>;
    using Identity = std::function<QString()>;

    RepresentableHost(View& container, Body body, Identity identity = {})
        : container_(&container), body_(std::move(body)), identity_(std::move(identity))
    {
    }
    /// Everything the host made goes with it, at once: the view (also one retired earlier and
    /// still waiting for its turn), then its coordinator.
    ~RepresentableHost()
    {
        retire();
        for (const QPointer<ViewType>& view : retired_)
            delete view.data();
    }
    RepresentableHost(const RepresentableHost&) = delete;
    RepresentableHost& operator=(const RepresentableHost&) = delete;

    /// Evaluates the body now. Without a view, or with a new identity: makeCoordinator, then
    /// makeNSView, then updateNSView. Otherwise updateNSView with the new value. Asked from
    /// inside a render (an update that renders again), it renders on a later turn instead.
    void render()
    {
        if (rendering_) {
            setNeedsRender();
            return;
        }
        rendering_ = true;
        renderOnce();
        rendering_ = false;
    }

private:
    void renderOnce()
    {
        renderQueued_ = false;
        R value = body_();
        const QString identity = identity_ ? identity_() : QString();
        if (!view_ || !coordinator_ || identity != currentIdentity_) {
            retire();
            currentIdentity_ = identity;
            coordinator_ = value.makeCoordinator();
            Context context{*coordinator_};
            ViewType* made = value.makeNSView(context);
            view_ = made;
            if (made && container_) {
                made->setFrame(container_->bounds());
                made->setAutoresizingMask(AutoresizingMask::widthSizable | AutoresizingMask::heightSizable);
                container_->addSubview(made);
            }
            ++makeCount_;
        }
        value_.emplace(std::move(value));
        if (view_) {
            Context context{*coordinator_};
            value_->updateNSView(*view_, context);
        }
    }

public:
    /// Renders on a later main-queue turn; requests before it runs give one render.
    void setNeedsRender()
    {
        if (renderQueued_)
            return;
        renderQueued_ = true;
        MainQueue::async(std::weak_ptr<int>(alive_), [this] {
            if (renderQueued_)
                render();
        });
    }

    /// Renders (on a later turn) whenever `state` changes.
    template <typename T>
    void observe(const State<T>& state)
    {
        state.onChange([alive = std::weak_ptr<int>(alive_), this] {
            if (alive.lock())
                setNeedsRender();
        });
    }

    ViewType* view() const { return view_.data(); }
    Coordinator* coordinator() const { return coordinator_.get(); }
    /// The representable of the last render.
    const R* value() const { return value_ ? &*value_ : nullptr; }
    /// How many times a view was made (one per identity).
    int makeCount() const { return makeCount_; }

private:
    // The old view leaves the container and is deleted on a later turn; its coordinator lives
    // until the view is gone, since the view may still call it (as its delegate) until then.
    void retire()
    {
        if (ViewType* old = view_.data()) {
            if constexpr (requires { R::dismantleNSView(*old, *coordinator_); }) {
                if (coordinator_)
                    R::dismantleNSView(*old, *coordinator_);
            }
            QObject::connect(old, &QObject::destroyed, [keep = coordinator_] { (void)keep; });
            if (old->superview())
                old->removeFromSuperview();
            else
                old->deleteLater();
            std::erase_if(retired_, [](const QPointer<ViewType>& view) { return view.isNull(); });
            retired_.emplace_back(old);
        }
        view_.clear();
        coordinator_.reset();
        value_.reset();
    }

    QPointer<View> container_;
    Body body_;
    Identity identity_;
    QString currentIdentity_;
    std::shared_ptr<Coordinator> coordinator_;
    QPointer<ViewType> view_;
    std::vector<QPointer<ViewType>> retired_;
    std::optional<R> value_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool renderQueued_ = false;
    bool rendering_ = false;
    int makeCount_ = 0;
};

} // namespace platform

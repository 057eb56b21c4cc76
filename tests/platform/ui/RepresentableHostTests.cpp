// The declarative host stand-in: bindings, state, and the make/update cycle with its identity
// rules and lifetimes.
#include "platform/ui/Binding.h"
#include "platform/ui/RepresentableHost.h"
#include "platform/ui/View.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;

namespace {

void turn()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

struct Journal {
    std::vector<QString> calls;
    int coordinatorsAlive = 0;
    bool coordinatorOutlivedItsView = true;
};

struct LabelView : View {
    using View::View;
    QString shown;
};

struct LabelCoordinator {
    explicit LabelCoordinator(Journal& j, Binding<QString> text) : journal(j), text(std::move(text))
    {
        ++journal.coordinatorsAlive;
    }
    ~LabelCoordinator()
    {
        --journal.coordinatorsAlive;
        if (view)
            journal.coordinatorOutlivedItsView = false;
    }
    Journal& journal;
    Binding<QString> text;
    QPointer<LabelView> view;
};

// A representable that shows a text binding's value and can write it back through its
// coordinator, as an editor does.
struct Label {
    using ViewType = LabelView;
    using Coordinator = LabelCoordinator;

    Binding<QString> text;
    QString tag;
    Journal* journal;
    std::function<void()> duringUpdate;

    std::shared_ptr<LabelCoordinator> makeCoordinator() const
    {
        journal->calls.push_back("coordinator");
        return std::make_shared<LabelCoordinator>(*journal, text);
    }
    LabelView* makeNSView(RepresentableContext<LabelCoordinator>& context) const
    {
        journal->calls.push_back("make");
        auto* view = new LabelView;
        context.coordinator.view = view;
        return view;
    }
    void updateNSView(LabelView& view, RepresentableContext<LabelCoordinator>&) const
    {
        journal->calls.push_back("update " + text.get() + tag);
        view.shown = text.get();
        if (duringUpdate)
            duringUpdate();
    }
};

struct HostFixture {
    Journal journal;
    View container{QRectF(0, 0, 300, 200)};
    State<QString> text{QStringLiteral("a")};
    State<QString> identity{QStringLiteral("note-1")};
    QString tag;
    std::function<void()> duringUpdate;
    std::unique_ptr<RepresentableHost<Label>> host;

    HostFixture()
    {
        host = std::make_unique<RepresentableHost<Label>>(
            container, [this] { return Label{text.binding(), tag, &journal, duringUpdate}; }, [this] { return identity.value(); });
        host->observe(text);
        host->observe(identity);
    }
};

} // namespace

TEST(Binding, readsAndWritesTheHostsStorage)
{
    State<int> state(1);
    int changes = 0;
    state.onChange([&] { ++changes; });
    const Binding<int> binding = state.binding();
    const Binding<int> copy = binding;
    EXPECT_EQ(binding.get(), 1);
    copy.set(5);
    EXPECT_EQ(state.value(), 5);
    EXPECT_EQ(binding.get(), 5);
    EXPECT_EQ(changes, 1);
    binding.set(5); // the same value is no change
    EXPECT_EQ(changes, 1);

    const Binding<int> fixed = Binding<int>::constant(3);
    fixed.set(9);
    EXPECT_EQ(fixed.get(), 3);
}

TEST(RepresentableHost, makesCoordinatorThenViewThenUpdatesOnce)
{
    HostFixture f;
    f.host->render();
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"coordinator", "make", "update a"}));
    ASSERT_NE(f.host->view(), nullptr);
    EXPECT_EQ(f.host->view()->superview(), &f.container);
    EXPECT_EQ(f.host->view()->frame(), QRectF(0, 0, 300, 200));
    EXPECT_EQ(f.host->view()->shown, "a");
    EXPECT_EQ(f.host->makeCount(), 1);

    // The made view follows the container's size.
    f.container.setFrameSize(QSizeF(320, 240));
    EXPECT_EQ(f.host->view()->frame().size(), QSizeF(320, 240));
}

TEST(RepresentableHost, valueChangesUpdateTheSameViewOnALaterTurn)
{
    HostFixture f;
    f.host->render();
    LabelView* first = f.host->view();
    LabelCoordinator* coordinator = f.host->coordinator();
    f.journal.calls.clear();

    // Two changes before the next turn give one update with the latest values.
    f.text.setValue("b");
    f.text.setValue("c");
    EXPECT_TRUE(f.journal.calls.empty());
    turn();
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"update c"}));
    EXPECT_EQ(f.host->view(), first);
    EXPECT_EQ(f.host->coordinator(), coordinator);
    EXPECT_EQ(first->shown, "c");

    // A write through the coordinator's binding (the view's own edit) reaches the host's state
    // and brings one more update that sees it.
    f.journal.calls.clear();
    coordinator->text.set("typed");
    EXPECT_EQ(f.text.value(), "typed");
    turn();
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"update typed"}));

    // An explicit render with values that did not change still updates (the host decides).
    f.journal.calls.clear();
    f.tag = "!";
    f.host->render();
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"update typed!"}));
    EXPECT_EQ(f.host->makeCount(), 1);
}

TEST(RepresentableHost, newIdentityMakesAFreshCoordinatorAndView)
{
    HostFixture f;
    f.host->render();
    QPointer<LabelView> old = f.host->view();
    f.journal.calls.clear();

    f.identity.setValue("note-2");
    f.text.setValue("second");
    f.host->render(); // what the queued render would do, run now to look in between
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"coordinator", "make", "update second"}));
    EXPECT_EQ(f.host->makeCount(), 2);
    EXPECT_NE(f.host->view(), old.data());
    EXPECT_EQ(f.container.subviews().size(), 1u);
    EXPECT_EQ(f.container.subviews().front(), f.host->view());
    // The old view waits for the next turn, and its coordinator with it.
    EXPECT_FALSE(old.isNull());
    EXPECT_EQ(f.journal.coordinatorsAlive, 2);

    turn();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(f.journal.coordinatorsAlive, 1);
    EXPECT_TRUE(f.journal.coordinatorOutlivedItsView);
    EXPECT_EQ(f.journal.calls.size(), 3u); // the queued render found nothing left to do

    // A host that goes while a retired view still waits takes it along at once.
    f.identity.setValue("note-3");
    f.host->render();
    f.host.reset();
    EXPECT_EQ(f.journal.coordinatorsAlive, 0);
    EXPECT_TRUE(f.journal.coordinatorOutlivedItsView);
    EXPECT_TRUE(f.container.subviews().empty());
}

TEST(RepresentableHost, goingAwayCancelsAQueuedRenderAndReleasesEverything)
{
    auto f = std::make_unique<HostFixture>();
    f->host->render();
    QPointer<LabelView> view = f->host->view();
    Journal& journal = f->journal;
    f->text.setValue("late");
    f->host.reset();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(journal.coordinatorsAlive, 0);
    EXPECT_EQ(journal.calls.back(), "update a");
    turn();
    EXPECT_EQ(journal.calls.back(), "update a");
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(journal.coordinatorsAlive, 0);
    EXPECT_TRUE(journal.coordinatorOutlivedItsView);
    // The state outlives the host; its writes no longer reach it.
    f->text.setValue("after");
    turn();
    EXPECT_EQ(journal.calls.back(), "update a");
}

TEST(RepresentableHost, aRenderAskedForDuringAnUpdateWaitsForALaterTurn)
{
    HostFixture f;
    f.host->render();
    f.journal.calls.clear();
    int nested = 0;
    f.duringUpdate = [&] {
        if (nested++ == 0)
            f.host->render();
    };
    f.tag = "#";
    f.host->render();
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"update a#"}));
    turn();
    EXPECT_EQ(f.journal.calls, (std::vector<QString>{"update a#", "update a#"}));
}

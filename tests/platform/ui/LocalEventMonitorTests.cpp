/*
 * Types into line edits and compares what a key-down monitor saw with what the widget received. A
 * monitor runs ahead of the widget and answers pass or consume, and it stays registered as long as
 * its token lives. One test follows a single monitor through passed, consumed and directly sent
 * presses and then drops the token; the other puts two monitors in a row to check their order.
 */
#include "platform/ui/LocalEventMonitor.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Copied out of the event, which reaches the monitor only as a reference for the length of the
// call.
struct Seen {
    int virtualKeyCode;
    ModifierFlags flags;
    QString characters;
};

// Notes the presses that reach a widget.
class PressRecorder : public QObject {
public:
    explicit PressRecorder(QStringList& log) : log_(log) {}

protected:
    // Returns false for each event, so it watches without holding anything back and the field
    // still gets its text.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            // Qt reports Tab with Shift as a key of its own, Key_Backtab, so both are logged under
            // one name.
            const int key = static_cast<QKeyEvent*>(event)->key();
            log_ << (key == Qt::Key_Tab || key == Qt::Key_Backtab ? QStringLiteral("tab")
                     : key == Qt::Key_Escape                      ? QStringLiteral("escape")
                                                                  : QStringLiteral("other"));
        }
        return false;
    }

private:
    // A reference, so the list must outlive the recorder; the test declares the list first.
    QStringList& log_;
};

} // namespace

TEST(LocalEventMonitor, SeesEachPressOnceAndMayConsumeIt)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    field->setFocus();

    QStringList delivered;
    PressRecorder recorder(delivered);
    field->installEventFilter(&recorder);
    std::vector<Seen> seen;
    bool consumeTabs = true;
    // The closure refers to locals of the test. The token is declared after them and reset before
    // the end, so the monitor cannot run once they are gone.
    LocalEventMonitor::Token token = LocalEventMonitor::addLocalMonitorForKeyDown([&](const Event& event) {
        EXPECT_EQ(event.type, EventType::keyDown);
        EXPECT_EQ(event.widget, field);
        seen.push_back(Seen{event.virtualKeyCode, event.modifierFlags, event.charactersIgnoringModifiers});
        return consumeTabs && event.virtualKeyCode == VirtualKey::tab ? MonitorDecision::consume : MonitorDecision::pass;
    });
    ASSERT_TRUE(token);

    // A press the field leaves unhandled travels up to the window: still seen once.
    QTest::keyClick(field, Qt::Key_F5);
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(seen.size(), 6u);
    // F5 is reported with code 0, while Tab and Escape have codes of their own.
    EXPECT_EQ(seen[0].virtualKeyCode, 0);
    EXPECT_EQ(seen[1].characters, QStringLiteral("a"));
    EXPECT_EQ(seen[2].virtualKeyCode, VirtualKey::tab);
    // Backtab arrives as the plain tab code plus the shift flag, so a monitor compares one code
    // and reads the direction from the flags.
    EXPECT_EQ(seen[3].virtualKeyCode, VirtualKey::tab);
    EXPECT_TRUE(seen[3].flags.contains(ModifierFlag::shift));
    EXPECT_EQ(seen[4].virtualKeyCode, VirtualKey::escape);
    // Qt's ControlModifier is reported as the command flag.
    EXPECT_TRUE(seen[5].flags.contains(ModifierFlag::command));
    EXPECT_EQ(seen[5].characters, QStringLiteral("="));
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    // The consumed presses never reached the field.
    EXPECT_EQ(delivered.filter(QStringLiteral("tab")).size(), 0);
    EXPECT_EQ(delivered.filter(QStringLiteral("escape")).size(), 1);

    // A press sent straight to the widget, without the shortcut pass, is seen as well.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));

    // Without the token the monitor is gone.
    token.reset();
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST(LocalEventMonitor, NewerMonitorsRunFirstAndAConsumedPressStopsThere)
{
    QLineEdit field;
    field.show();
    QStringList order;
    // Both tokens are kept in locals, as either monitor would be gone without its token.
    auto older = LocalEventMonitor::addLocalMonitorForKeyDown([&](const Event&) {
        order << QStringLiteral("older");
        return MonitorDecision::pass;
    });
    auto newer = LocalEventMonitor::addLocalMonitorForKeyDown([&](const Event& event) {
        order << QStringLiteral("newer");
        return event.charactersIgnoringModifiers == u"x" ? MonitorDecision::consume : MonitorDecision::pass;
    });
    QTest::keyClick(&field, Qt::Key_Y);
    QTest::keyClick(&field, Qt::Key_X);
    // Y passes through both, newest first. X is consumed by the newer monitor, so the older is not
    // asked: three entries and not four.
    EXPECT_EQ(order, (QStringList{QStringLiteral("newer"), QStringLiteral("older"), QStringLiteral("newer")}));
    EXPECT_EQ(field.text(), QStringLiteral("y"));
}

#pragma once

// The fixture of the shell tests: a private home, settings, a store, preferences and a UI state, and
// a stand-in root view with one text field that records the exit-focus callback it is given.

#include "StoreTestSupport.h"

#include "app/DesktopWidgetWindowController.h"
#include "app/NoteStore.h"
#include "app/WidgetPreferences.h"
#include "app/WidgetUIState.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>

namespace velun::test {

struct ShellFixture : ::testing::Test {
    TemporaryHome home;
    platform::UserDefaults defaults{home.path(QStringLiteral("config/Velun/defaults.json"))};
    NoteStore store{home.notesFile()};
    WidgetPreferences preferences{defaults};
    WidgetUIState uiState;
    std::function<void()> onExitFocus;
    QPointer<QLineEdit> editor;

    DesktopWidgetWindowController::RootViewFactory factory()
    {
        return [this](std::function<void()> exit) {
            onExitFocus = std::move(exit);
            auto* root = new QWidget;
            editor = new QLineEdit(root);
            editor->setGeometry(20, 20, 200, 30);
            return root;
        };
    }

    bool frameStored() const { return defaults.object(QStringLiteral("widget.frame")).has_value(); }

    /// Runs `change` as if under an input event of `type`.
    template <typename F>
    static void underEvent(platform::EventType type, F&& change)
    {
        platform::Application::CurrentEventScope scope(platform::Event::make(type));
        change();
    }

    static void closeByWindowManager(platform::Window& window)
    {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        qApp->notify(window.widget(), &close);
    }
};


} // namespace velun::test

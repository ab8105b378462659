/*
 * Checks runGuarded and guardedSlot against scripted dialogs. An exception from a handler ends it,
 * and its own text is shown as one error message under the application title; nothing is shown
 * when nothing is thrown. A guarded slot passes the signal's arguments, references included, on to
 * the member it wraps.
 */
#include "HandlerGuard.h"
#include "ApplicationTitle.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QObject>

#include <stdexcept>

TEST(HandlerGuardTest, ShowsTheErrorsOwnTextAndStopsTheHandler) {
    ScriptedDialogsScope dialogs;
    // Set here so the caption checked below has a known value.
    setApplicationTitle(QStringLiteral("TabvoraV4.0"));
    bool reachedEnd = false;
    runGuarded([&] {
        throw std::runtime_error("no such table: PData");
        reachedEnd = true;
    });
    EXPECT_FALSE(reachedEnd);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("no such table: PData"));
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("TabvoraV4.0"));
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
}

TEST(HandlerGuardTest, QuietWhenNothingIsThrown) {
    ScriptedDialogsScope dialogs;
    runGuarded([] {});
    EXPECT_TRUE(dialogs->calls.empty());
}

namespace {
class Receiver : public QObject {
public:
    void take(const QString &text, bool &answer) {
        received = text;
        // Set before the empty-text throw, so the caller's variable shows that the handler was
        // reached through the reference.
        answer = true;
        if (text.isEmpty())
            throw std::runtime_error("empty text");
    }
    QString received;
};

class Sender : public QObject {
    Q_OBJECT
signals:
    void asked(const QString &text, bool &answer);
};
} // namespace

TEST(HandlerGuardTest, GuardedSlotPassesTheSignalsArgumentsOnAndGuardsThem) {
    ScriptedDialogsScope dialogs;
    Sender sender;
    Receiver receiver;
    QObject::connect(&sender, &Sender::asked, &receiver, guardedSlot(&receiver, &Receiver::take));
    bool answer = false;
    emit sender.asked(QStringLiteral("小星星"), answer);
    EXPECT_EQ(receiver.received, QStringLiteral("小星星"));
    EXPECT_TRUE(answer) << "a reference argument reaches the handler itself";
    EXPECT_TRUE(dialogs->calls.empty());

    // An empty text makes take throw; the guard turns this into a single message rather than
    // letting it leave the emit.
    emit sender.asked(QString(), answer);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("empty text"));
}

#include "HandlerGuardTest.moc"

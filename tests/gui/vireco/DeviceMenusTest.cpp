/*
 * Tests the device window's menus through the DeviceWindowTest fixture, which supplies the window,
 * its engine, selectDevice and the log reader. Each test triggers a menu item or calls its
 * handler, then checks what the engine holds, which items are enabled and what the Memo1 log
 * gained. VCR items only succeed once selectDevice(true) has picked the simulated card. The
 * deinterlacer tests must add the filter before its dialog can be shown.
 */
#include "DeviceWindowFixture.h"
#include "ExtraFilterDialog.h"

#include <QComboBox>
#include <QMenu>

namespace {

// An empty subclass, so these tests get a suite name of their own over the shared fixture.
class DeviceMenusTest : public DeviceWindowTest {};

TEST_F(DeviceMenusTest, VCRItemsSendTheirCommands) {
    // The captions in menu order; a caption's position here is the index the cases below use to
    // find its action.
    const QStringList captions{QStringLiteral("Play"),
                               QStringLiteral("Stop"),
                               QStringLiteral("Freeze"),
                               QStringLiteral("FF"),
                               QStringLiteral("Rew"),
                               QStringLiteral("Record"),
                               QStringLiteral("Record freeze"),
                               QStringLiteral("Step Fwd"),
                               QStringLiteral("Step Rev"),
                               QStringLiteral("Play fastest fwd"),
                               QStringLiteral("Play slowest fwd"),
                               QStringLiteral("Play fastest rev"),
                               QStringLiteral("Play slowest rev")};
    QStringList shown;
    // Reads Edit5's actions in order, so a missing, extra or reordered item fails the comparison.
    for (const QAction *item : window->Edit5->actions())
        shown << item->text();
    EXPECT_EQ(shown, captions);

    // selectDevice(true) picks the last list entry, the simulated card, which has the transport
    // these commands need.
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    const struct {
        const char *caption;
        int number, transportMode;
    } cases[] = {{"Step Rev", 8, 4905}, {"Play slowest rev", 12, 5032}, {"Play", 0, 4296}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        QAction *item = window->Edit5->actions().at(c.number);
        // Checks the caption before triggering, so a reordered menu fails here rather than sending
        // a different command.
        ASSERT_EQ(item->text(), QString::fromUtf8(c.caption));
        // Cleared before each trigger, so logLines() holds only this command's line.
        window->Memo1->clear();
        item->trigger();
        EXPECT_EQ(engine().VCRTransportMode(), c.transportMode);
        EXPECT_EQ(logLines(), QStringList{QStringLiteral("VCR command successful.")});
    }
    // Without a transport every command fails (the menu is disabled then; the handler still says so).
    ASSERT_NO_FATAL_FAILURE(selectDevice(false));
    EXPECT_FALSE(window->Edit5->isEnabled());
    window->Memo1->clear();
    // The disabled menu cannot be triggered, so the handler is called directly.
    window->SendVCRCommand(window->VCRCommands.at(1));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("VCR command failed.")});
}

TEST_F(DeviceMenusTest, DeinterlacerItemsToggle) {
    QMenu *dscaler = window->DSCALERdeinterlacer1;
    ASSERT_EQ(dscaler->menuAction()->text(), QStringLiteral("DSCALER deinterlacer"));
    EXPECT_TRUE(window->Filters1->actions().contains(dscaler->menuAction()));
    // The first row has no item and checks the state at start; Add and Clear then flip which of
    // the two items is enabled and change the video source's filter count between 0 and 1.
    const struct {
        QAction *item;
        bool addEnabled, showEnabled;
        int filters;
    } steps[] = {
        {nullptr, true, false, 0},
        {window->AddtoList1, false, true, 1},
        {window->ClearList1, true, false, 0},
        {window->AddtoList1, false, true, 1},
    };
    for (const auto &step : steps) {
        if (step.item)
            step.item->trigger();
        SCOPED_TRACE(step.item ? step.item->text().toStdString() : "at start");
        EXPECT_EQ(window->AddtoList1->isEnabled(), step.addEnabled);
        EXPECT_EQ(window->ShowDialog1->isEnabled(), step.showEnabled);
        EXPECT_EQ(engine().ExtraFilters(tpf_VideoSource).size(), step.filters);
    }
    // The last step left the filter in the list, at position 0.
    EXPECT_EQ(window->DSCALERFilterIndex, 0);
    const ExtraFilter added = engine().ExtraFilters(tpf_VideoSource).first();
    EXPECT_EQ(added.classId, QStringLiteral("{463D645D-48F7-11D4-8464-0008C782A257}"));
    EXPECT_EQ(added.name, QStringLiteral("DSCALER deinterlacer"));
    EXPECT_TRUE(added.option1 && added.option2);
    EXPECT_TRUE(logLines().isEmpty());

    // Added a second time: refused, and the items stay as they are.
    window->AddtoList1Click();
    EXPECT_EQ(logLines(),
              QStringList{QStringLiteral("[Error] filter inserted more than 1 time: DSCALER deinterlacer")});
    EXPECT_EQ(window->DSCALERFilterIndex, -1);
    EXPECT_FALSE(window->AddtoList1->isEnabled());
    EXPECT_TRUE(window->ShowDialog1->isEnabled());
}

TEST_F(DeviceMenusTest, DeinterlacerDialogSetsTheElementsSettings) {
    // A filter must be in the list before its dialog can be shown.
    window->AddtoList1->trigger();
    QStringList offered;
    // Pushed onto the fixture's modals queue, this callback gets the page that ShowDialog1 opens,
    // and its return value stands as that dialog's result.
    dialogs->modals.push_back([&offered](QDialog &page) {
        EXPECT_NE(dynamic_cast<ExtraFilterDialog *>(&page), nullptr);
        EXPECT_EQ(page.windowTitle(), QStringLiteral("DSCALER deinterlacer"));
        for (const QComboBox *box : page.findChildren<QComboBox *>())
            offered << box->objectName();
        if (auto *method = page.findChild<QComboBox *>(QStringLiteral("method"))) {
            const int linear = method->findText(QStringLiteral("linear"));
            method->setCurrentIndex(linear);
            // setCurrentIndex does not emit activated, so the signal is emitted here to stand for
            // a user's pick.
            emit method->activated(linear);
        }
        return int(QDialog::Rejected);
    });
    window->ShowDialog1->trigger();
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("method"), QStringLiteral("fields"), QStringLiteral("mode")}));
    const ExtraFilterSetting method = engine().ExtraFilterSettings(tpf_VideoSource, 0).first();
    // Finds where the current value sits in values and reads the choice at that position; if the
    // value is absent, value() returns an empty string and the check fails.
    EXPECT_EQ(method.choices.value(method.values.indexOf(method.value)), QStringLiteral("linear"));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(DeviceMenusTest, AboutShowsTheEnginesNameAndVersion) {
    window->About1->trigger();
    // Exactly one dialog call: the About box, and nothing else before it.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs->calls[0].text.contains(TCaptureEngine::EngineName() + QLatin1Char(' ') +
                                                TCaptureEngine::EngineVersion()));
}

} // namespace

// The main window's side of the device settings: the four settings dialogs and where they show,
// the device's own pages, the VCR commands, the DSCALER deinterlacer and the engine's about box.

#include "TForm_MainDemo.h"

#include "CaptureTypes.h"
#include "DevicePagesDialog.h"
#include "Dialogs.h"
#include "ExtraFilterDialog.h"
#include "HandlerGuard.h"
#include "TForm_CameraControl.h"
#include "TForm_DrawOverFrames.h"
#include "TForm_FrameCapture.h"
#include "TForm_TVTuner.h"
#include "TForm_VideoControl.h"
#include "TForm_VideoQuality.h"
#include "VideoArea.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The "编辑" menu's items in the order of the engine's command numbers.
const char *const vcrCaptions[] = {"Play",
                                   "Stop",
                                   "Freeze",
                                   "FF",
                                   "Rew",
                                   "Record",
                                   "Record freeze",
                                   "Step Fwd",
                                   "Step Rev",
                                   "Play fastest fwd",
                                   "Play slowest fwd",
                                   "Play fastest rev",
                                   "Play slowest rev"};
// Builds the four settings dialogs and the VCR and DSCALER menu entries, which must exist before
// connectDeviceHandlers wires them. ShowDialogNearVideo places a dialog that is not yet shown
// through placeBeside, avoiding the frames of the other visible dialogs. DSCALERFilterIndex is
// shared by the add, show and clear actions, and their enabled states follow it. The tuning events
// write their lines into the tuner dialog's memo. The assertion keeps the caption count equal to
// the engine's command count, so an item's place in the menu is its command number.
static_assert(std::size(vcrCaptions) == vcrCommandCount);

const QString dscalerName = QStringLiteral("DSCALER deinterlacer");

} // namespace

void TForm_MainDemo::createDeviceDialogsAndMenus() {
    // Each dialog gets the engine and this window as parent, so Qt deletes it with the window.
    Form_VideoQuality = new TForm_VideoQuality(VideoGrabber1, this);
    Form_CameraControl = new TForm_CameraControl(VideoGrabber1, this);
    Form_TVTuner = new TForm_TVTuner(VideoGrabber1, this);
    Form_VideoControl = new TForm_VideoControl(VideoGrabber1, this);

    // Items are appended in caption order, so an action's index in VCRCommands is its command
    // number. Spaces are dropped from object names, so "Record freeze" becomes "Recordfreeze1".
    for (const char *caption : vcrCaptions) {
        QAction *item = Edit5->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(caption).remove(QLatin1Char(' ')) + QStringLiteral("1"));
        VCRCommands.append(item);
    }
    DSCALERdeinterlacer1 = Filters1->addMenu(dscalerName);
    DSCALERdeinterlacer1->setObjectName(QStringLiteral("DSCALERdeinterlacer1"));
    AddtoList1 = DSCALERdeinterlacer1->addAction(QStringLiteral("Add to List"));
    ShowDialog1 = DSCALERdeinterlacer1->addAction(QStringLiteral("Show Dialog (must be in list)"));
    // Stays disabled until AddtoList1Click has put the filter in the source's list.
    ShowDialog1->setEnabled(false);
    ClearList1 = DSCALERdeinterlacer1->addAction(QStringLiteral("Clear List"));
}

void TForm_MainDemo::connectDeviceHandlers() {
    onClick(Button13, &TForm_MainDemo::Button13Click);
    onClick(Button11, &TForm_MainDemo::Button11Click);
    onClick(Button27, &TForm_MainDemo::Button27Click);
    onClick(Button26, &TForm_MainDemo::Button26Click);
    onClick(Button10, &TForm_MainDemo::Button10Click);
    onClick(Button3, &TForm_MainDemo::Button3Click);
    connect(About1, &QAction::triggered, this, guardedSlot(this, &TForm_MainDemo::About1Click));
    // Each lambda captures its own action, so one handler can tell the commands apart by index.
    for (QAction *item : std::as_const(VCRCommands))
        connect(item, &QAction::triggered, this, [this, item] { runGuarded([&] { SendVCRCommand(item); }); });
    connect(AddtoList1, &QAction::triggered, this, guardedSlot(this, &TForm_MainDemo::AddtoList1Click));
    connect(ShowDialog1, &QAction::triggered, this, guardedSlot(this, &TForm_MainDemo::ShowDialog1Click));
    connect(ClearList1, &QAction::triggered, this, guardedSlot(this, &TForm_MainDemo::ClearList1Click));
    connect(VideoGrabber1, &TCaptureEngine::OnTVTuningChannel, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1TVTuningChannel));
    connect(VideoGrabber1, &TCaptureEngine::OnTVTuningCompleted, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1TVTuningCompleted));
}

void TForm_MainDemo::ShowDialogNearVideo(QWidget *dialog) {
    if (!dialog)
        return;
    // One already open stays where the user has it.
    if (!dialog->isVisible()) {
        fitCaptions(dialog);
        // Only the other dialogs that are visible count, so the new one is stacked below those
        // already on the screen.
        QList<QRect> open;
        for (QWidget *other :
             {static_cast<QWidget *>(Form_VideoQuality), static_cast<QWidget *>(Form_CameraControl),
              static_cast<QWidget *>(Form_TVTuner), static_cast<QWidget *>(Form_VideoControl),
              static_cast<QWidget *>(Form_DrawOverFrames), static_cast<QWidget *>(Form_FrameCapture)})
            if (other && other != dialog && other->isVisible())
                open << other->frameGeometry();
        const QScreen *onScreen = screen();
        // With no screen known, the window's own frame serves as the area.
        const QRect screenArea = onScreen ? onScreen->availableGeometry() : frameGeometry();
        dialog->move(placeBeside(frameGeometry(), dialog->frameGeometry().size(), screenArea, open));
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QPoint TForm_MainDemo::placeBeside(const QRect &window, const QSize &dialog, const QRect &screen,
                                   const QList<QRect> &open) {
    // Right of the window where the screen has room, else left of it, else at the screen's right
    // edge over the window: never off the screen the window is on.
    int left = window.right() + 1;
    // With a screen spanning x 0 to 1919 and a dialog 400 wide: a window whose right edge is at
    // 799 gives left 800, and 800 + 400 fits. A right edge at 1699 gives 2100, which is too far,
    // so the dialog goes left of the window when that fits, else at 1520, flush with the screen's
    // right edge.
    if (left + dialog.width() > screen.right() + 1)
        left = window.left() - dialog.width() >= screen.left() ? window.left() - dialog.width()
                                                               : screen.right() + 1 - dialog.width();
    // Handles a dialog wider than the screen, which would otherwise start left of it.
    left = std::max(left, screen.left());
    // Below the dialogs already open in that column, from the window's top down, so none covers
    // another; a column that is full starts again at the top, a step to the side.
    int top = std::max(window.top(), screen.top());
    // Passes repeat because dropping below one frame can run into a frame listed earlier. Each
    // move sets top past a frame the dialog overlapped, so top only grows and the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect &other : open)
            if (QRect(QPoint(left, top), dialog).intersects(other)) {
                top = other.bottom() + 1;
                moved = true;
            }
    }
    // With the screen spanning y 0 to 1079, a 400-high dialog pushed to 900 would reach 1300. It
    // goes back to 680, and two open dialogs shift it 60 to the left, clamped to the screen.
    if (top + dialog.height() > screen.bottom() + 1) {
        top = std::max(screen.top(), screen.bottom() + 1 - dialog.height());
        left = std::clamp(left - 30 * int(open.size()), screen.left(),
                          std::max(screen.left(), screen.right() + 1 - dialog.width()));
    }
    return {left, top};
}

void TForm_MainDemo::Button13Click() {
    ShowDialogNearVideo(Form_VideoQuality);
}

void TForm_MainDemo::Button11Click() {
    ShowDialogNearVideo(Form_CameraControl);
}

void TForm_MainDemo::Button27Click() {
    ShowDialogNearVideo(Form_TVTuner);
}

void TForm_MainDemo::Button26Click() {
    ShowDialogNearVideo(Form_VideoControl);
}

void TForm_MainDemo::Button10Click() {
    TCaptureEngine &engine = *VideoGrabber1;
    // Returns without any dialog when the engine reports that the device cannot show it.
    if (!engine.CanShowDeviceDialog(0))
        return;
    DevicePagesDialog pages(&engine, this);
    if (pages.empty()) {
        // An empty page would only puzzle: say why there is nothing, and where to look instead.
        showInformation(
            QStringLiteral("视频设备“%1”没有可在这里调整的属性（亮度、对比度等控制项或视频标准）。\n"
                           "如需查看设备支持的控制项，请安装 v4l-utils（sudo apt install v4l-utils），"
                           "再运行 v4l2-ctl --list-ctrls。")
                .arg(linesOf(engine.VideoDevices()).value(engine.VideoDevice())));
        return;
    }
    // Once the modal pages close, the combo box is set to the standard the engine now has. The
    // blocker keeps that change from reaching the box's handlers.
    Dialogs::current().execModal(pages);
    const QSignalBlocker quiet(ComboBox8);
    ComboBox8->setCurrentIndex(engine.AnalogVideoStandard());
}

void TForm_MainDemo::Button3Click() {
    TCaptureEngine &engine = *VideoGrabber1;
    if (!engine.CanShowDeviceDialog(3))
        return;
    FormatPagesDialog pages(&engine, this);
    // Changes reach the engine only on Accepted. The frame rate, size and subtype fields are
    // refreshed either way, showing what the engine now holds.
    if (Dialogs::current().execModal(pages) == QDialog::Accepted)
        pages.apply();
    Edit1->setText(QString::number(engine.FrameRate(), 'f', 2));
    const QSignalBlocker quietSize(ComboBox1), quietSubtype(ComboBox7);
    ComboBox1->setCurrentIndex(engine.VideoSize());
    ComboBox7->setCurrentIndex(engine.VideoSubtype());
}

void TForm_MainDemo::About1Click() {
    Dialogs::current().messageBox(QStringLiteral("About"), TCaptureEngine::AboutText(),
                                  Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void TForm_MainDemo::SendVCRCommand(QAction *sender) {
    // The action's position in VCRCommands is the engine command number. An action not in the list
    // gives -1.
    const int command = int(VCRCommands.indexOf(sender));
    log(VideoGrabber1->SendVCRCommand(command) ? QStringLiteral("VCR command successful.")
                                               : QStringLiteral("VCR command failed."));
}

void TForm_MainDemo::AddtoList1Click() {
    // A result of -1 means the filter was not added and the menu stays as it is. Otherwise the
    // index is kept for ShowDialog1Click.
    DSCALERFilterIndex = VideoGrabber1->AddExtraFilter(tpf_VideoSource, QString::fromLatin1(dscalerClassId),
                                                       true, true, dscalerName);
    if (DSCALERFilterIndex != -1) {
        AddtoList1->setEnabled(false);
        ShowDialog1->setEnabled(true);
    }
}

void TForm_MainDemo::ShowDialog1Click() {
    // Returns with no dialog when the engine declines for this filter index.
    if (!VideoGrabber1->ShowExtraFilterDialog(tpf_VideoSource, DSCALERFilterIndex))
        return;
    ExtraFilterDialog settings(VideoGrabber1, tpf_VideoSource, DSCALERFilterIndex, this);
    Dialogs::current().execModal(settings);
}

void TForm_MainDemo::ClearList1Click() {
    // Puts the menu back to its state before Add to List. ShowDialog1 is disabled, so the old
    // index is not used again.
    VideoGrabber1->ClearExtraFilterList(tpf_VideoSource);
    AddtoList1->setEnabled(true);
    ShowDialog1->setEnabled(false);
}

void TForm_MainDemo::VideoGrabber1TVTuningChannel(int channel, bool success, bool isWeak,
                                                  qint64 videoFrequency, qint64) {
    QString line = QString::number(channel);
    if (success) {
        // The (+) and (-) marks appear only when weak channels are tuned too.
        if (VideoGrabber1->TVAutoTuneWeakChannels)
            line += isWeak ? QStringLiteral("(-)") : QStringLiteral("(+)");
        // The division is integer, so 175250000 Hz shows as "175 Mhz". The audio frequency is not
        // used.
        line += QStringLiteral(": ") + QString::number(videoFrequency / 1000000) + QStringLiteral(" Mhz");
    } else {
        line += QStringLiteral("...");
    }
    // Events that arrive without the tuner dialog are dropped.
    if (Form_TVTuner)
        Form_TVTuner->Memo1->appendPlainText(line);
}

void TForm_MainDemo::VideoGrabber1TVTuningCompleted(bool success) {
    if (Form_TVTuner)
        Form_TVTuner->Memo1->appendPlainText(success ? QStringLiteral("done.")
                                                     : QStringLiteral("cancelled."));
}

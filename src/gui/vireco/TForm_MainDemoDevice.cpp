// The main window's side of the device settings: the four settings dialogs and where they show,
// the device's own pages, the VCR commands, the DSCALER deinterlacer and the engine's about box.

#include "TForm_MainDemo.h"

#include "DevicePagesDialog.h"
#include "Dialogs.h"
#include "ExtraFilterDialog.h"
#include "HandlerGuard.h"
#include "TForm_CameraControl.h"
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
static_assert(std::size(vcrCaptions) == vcrCommandCount);

const QString dscalerName = QStringLiteral("DSCALER deinterlacer");

} // namespace

void TForm_MainDemo::createDeviceDialogsAndMenus() {
    Form_VideoQuality = new TForm_VideoQuality(VideoGrabber1, this);
    Form_CameraControl = new TForm_CameraControl(VideoGrabber1, this);
    Form_TVTuner = new TForm_TVTuner(VideoGrabber1, this);
    Form_VideoControl = new TForm_VideoControl(VideoGrabber1, this);

    for (const char *caption : vcrCaptions) {
        QAction *item = Edit5->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(caption).remove(QLatin1Char(' ')) + QStringLiteral("1"));
        VCRCommands.append(item);
    }
    DSCALERdeinterlacer1 = Filters1->addMenu(dscalerName);
    DSCALERdeinterlacer1->setObjectName(QStringLiteral("DSCALERdeinterlacer1"));
    AddtoList1 = DSCALERdeinterlacer1->addAction(QStringLiteral("Add to List"));
    ShowDialog1 = DSCALERdeinterlacer1->addAction(QStringLiteral("Show Dialog (must be in list)"));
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
    // The area's corner: its place in the window's client area, which starts below the menu bar,
    // plus the window's place (frame and menu not counted); a detached area's own place on the
    // screen.
    const QPoint corner = isAncestorOf(VideoGrabber1Area) ? VideoGrabber1Area->mapTo(this, QPoint(0, 0)) -
                                                                QPoint(0, MainMenu1->height()) + pos()
                                                          : VideoGrabber1Area->mapToGlobal(QPoint(0, 0));
    const int top = std::max(0, corner.y() - dialog->height());
    const int left = std::max(0, corner.x() - dialog->width());
    dialog->move(left, top);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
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
    if (!engine.CanShowDeviceDialog(0))
        return;
    DevicePagesDialog pages(&engine, this);
    Dialogs::current().execModal(pages);
    const QSignalBlocker quiet(ComboBox8);
    ComboBox8->setCurrentIndex(engine.AnalogVideoStandard());
}

void TForm_MainDemo::Button3Click() {
    TCaptureEngine &engine = *VideoGrabber1;
    if (!engine.CanShowDeviceDialog(3))
        return;
    FormatPagesDialog pages(&engine, this);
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
    const int command = int(VCRCommands.indexOf(sender));
    log(VideoGrabber1->SendVCRCommand(command) ? QStringLiteral("VCR command successful.")
                                               : QStringLiteral("VCR command failed."));
}

void TForm_MainDemo::AddtoList1Click() {
    DSCALERFilterIndex = VideoGrabber1->AddExtraFilter(tpf_VideoSource, QString::fromLatin1(dscalerClassId),
                                                       true, true, dscalerName);
    if (DSCALERFilterIndex != -1) {
        AddtoList1->setEnabled(false);
        ShowDialog1->setEnabled(true);
    }
}

void TForm_MainDemo::ShowDialog1Click() {
    if (!VideoGrabber1->ShowExtraFilterDialog(tpf_VideoSource, DSCALERFilterIndex))
        return;
    ExtraFilterDialog settings(VideoGrabber1, tpf_VideoSource, DSCALERFilterIndex, this);
    Dialogs::current().execModal(settings);
}

void TForm_MainDemo::ClearList1Click() {
    VideoGrabber1->ClearExtraFilterList(tpf_VideoSource);
    AddtoList1->setEnabled(true);
    ShowDialog1->setEnabled(false);
}

void TForm_MainDemo::VideoGrabber1TVTuningChannel(int channel, bool success, bool isWeak,
                                                  qint64 videoFrequency, qint64) {
    QString line = QString::number(channel);
    if (success) {
        if (VideoGrabber1->TVAutoTuneWeakChannels)
            line += isWeak ? QStringLiteral("(-)") : QStringLiteral("(+)");
        line += QStringLiteral(": ") + QString::number(videoFrequency / 1000000) + QStringLiteral(" Mhz");
    } else {
        line += QStringLiteral("...");
    }
    if (Form_TVTuner)
        Form_TVTuner->Memo1->appendPlainText(line);
}

void TForm_MainDemo::VideoGrabber1TVTuningCompleted(bool success) {
    if (Form_TVTuner)
        Form_TVTuner->Memo1->appendPlainText(success ? QStringLiteral("done.")
                                                     : QStringLiteral("cancelled."));
}

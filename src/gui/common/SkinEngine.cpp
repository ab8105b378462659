#include "SkinEngine.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

bool SkinEngine::loadFromFile(const QString &fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    styleSheet_ = QString::fromUtf8(file.readAll());
    skinFile_ = fileName;
    apply();
    return true;
}

void SkinEngine::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    apply();
}

void SkinEngine::apply() const {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(active_ ? styleSheet_ : QString());
}

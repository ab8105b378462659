#include "QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// The translators installed while it lives are taken out again, so that other tests see Qt as it was.
struct TranslationsScope {
    ~TranslationsScope() {
        qDeleteAll(qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly));
    }
};

TEST(QtTranslationsTest, StandardButtonsAndFileDialogsSpeakChinese) {
    const TranslationsScope scope;
    const QStringList loaded = loadQtTranslations();
    ASSERT_TRUE(loaded.contains(QStringLiteral("qtbase_zh_CN"))) << "qt6-translations-l10n is not installed";

    QMessageBox box(QMessageBox::Question, QStringLiteral("消息"), QStringLiteral("确认删除书签吗?"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    const struct {
        QMessageBox::StandardButton button;
        const char16_t *text;
    } buttons[] = {{QMessageBox::Ok, u"确定"},
                   {QMessageBox::Cancel, u"取消"},
                   {QMessageBox::Yes, u"是"},
                   {QMessageBox::No, u"否"}};
    for (const auto &[button, text] : buttons) {
        // The mnemonic the translation may carry is not part of what the user reads.
        QString shown = box.button(button)->text();
        shown.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        EXPECT_EQ(shown, QString::fromUtf16(text));
    }

    // Qt's own file dialog, as the desktop without a portal shows it.
    QFileDialog files(nullptr, QStringLiteral("添加图片曲谱:"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    const QLabel *fileName = files.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(fileName, nullptr);
    EXPECT_TRUE(fileName->text().contains(QStringLiteral("文件名"))) << fileName->text().toStdString();
    const QLabel *lookIn = files.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_FALSE(lookIn->text().contains(QStringLiteral("Look in"))) << lookIn->text().toStdString();
}

} // namespace

/*
 * Shows one extra filter's settings, chosen by place and index, as a form of combo boxes. The
 * title is the filter's name, which is empty when index is outside the engine's list. Each
 * setting's choices become the items, with the matching values as item data, and the current value
 * is preselected. A user's choice is written to the engine at once, by setting name.
 */
#include "ExtraFilterDialog.h"

#include "HandlerGuard.h"
#include "TCaptureEngine.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

ExtraFilterDialog::ExtraFilterDialog(TCaptureEngine *engine, TThirdPartyFilterList place, int index,
                                     QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ExtraFilterDialog"));
    setWindowTitle(engine->ExtraFilters(place).value(index).name);
    auto *form = new QFormLayout(this);
    for (const ExtraFilterSetting &setting : engine->ExtraFilterSettings(place, index)) {
        auto *box = new QComboBox(this);
        box->setObjectName(setting.name);
        box->setAccessibleName(setting.caption);
        for (int i = 0; i < setting.choices.size(); ++i)
            box->addItem(setting.choices[i], setting.values.value(i));
        // findData leaves no item selected when the current value is not among the values.
        box->setCurrentIndex(box->findData(setting.value));
        const QString name = setting.name;
        // Everything is captured by value, so each handler keeps its own box, name, place and
        // index after the loop ends. The inner [&] then refers to those copies.
        connect(box, &QComboBox::activated, this, [=](int item) {
            runGuarded(
                [&] { engine->setExtraFilterSetting(place, index, name, box->itemData(item).toInt()); });
        });
        form->addRow(setting.caption, box);
    }
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(close);
}

#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class QWidget;

// Runs an action on a left click or double-click of a widget that has no signal for it (edits,
// memos, pictures). The filter is owned by the widget.
void onClick(QWidget *widget, std::function<void()> action);
void onDoubleClick(QWidget *widget, std::function<void()> action);

class ClickFilter : public QObject {
    Q_OBJECT
public:
    ClickFilter(QObject *parent, QEvent::Type type, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

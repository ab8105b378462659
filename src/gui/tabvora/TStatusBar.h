#pragma once

#include <QFrame>
#include <QList>

class QLabel;

// A status bar of fixed panels, each a label with its own bevel; panel 0 takes what the others leave.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { Lowered, Raised };

    explicit TStatusBar(QWidget *parent = nullptr);

    void addPanel(Bevel bevel, const QString &text = {});
    int panelCount() const { return static_cast<int>(panels_.size()); }
    QLabel *panel(int index) const { return panels_.at(index); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    int panelWidth(int index) const;
    void setPanelWidth(int index, int width);
    // The width a panel needs to show the text whole, its bevel and the label's own indent included.
    int widthFor(int index, const QString &text) const;

private:
    QList<QLabel *> panels_;
};

/*
 * Builds the marking tool bar from three exclusive action groups (tools, widths and colours) plus
 * plain undo, redo and finish commands. Each choice keeps its value in its action's data: a kind
 * string, a width or a colour, with every fingering stamp sharing the kind "stamp" and carrying
 * its text in a "stamp" property. tool() reads the checked action of each group back into a
 * MarkTool, and a trigger in any of the three groups emits toolChanged with the whole tool
 * rebuilt. The commands are left for the window to connect.
 */
#include "MarkToolBar.h"

#include <QAction>
#include <QActionGroup>
#include <QPainter>
#include <QPixmap>

namespace {

// A flat 16-pixel swatch of the colour, used as the colour choice's icon.
QIcon colourIcon(QRgb colour) {
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgba(colour));
    return QIcon(swatch);
}

} // namespace

MarkToolBar::MarkToolBar(QWidget *parent) : QToolBar(QStringLiteral("标注"), parent) {
    setObjectName(QStringLiteral("MarkToolBar"));
    setAccessibleName(QStringLiteral("标注工具栏"));
    setMovable(false);
    setFloatable(false);
    // Adds a checkable action to the bar and to the group; the group's default exclusive policy
    // keeps one action checked at a time.
    auto choice = [this](QActionGroup *group, const QString &name, const QString &caption,
                         const QVariant &data) {
        QAction *action = addAction(caption);
        action->setObjectName(name);
        action->setToolTip(caption);
        action->setStatusTip(caption);
        action->setCheckable(true);
        action->setData(data);
        group->addAction(action);
        return action;
    };

    tools_ = new QActionGroup(this);
    PenTool = choice(tools_, QStringLiteral("PenTool"), QStringLiteral("钢笔"), QStringLiteral("pen"));
    HighlighterTool = choice(tools_, QStringLiteral("HighlighterTool"), QStringLiteral("荧光笔"),
                             QStringLiteral("highlighter"));
    EraserTool =
        choice(tools_, QStringLiteral("EraserTool"), QStringLiteral("橡皮"), QStringLiteral("eraser"));
    TextTool = choice(tools_, QStringLiteral("TextTool"), QStringLiteral("文字"), QStringLiteral("text"));
    addSeparator();
    // The fingerings of both hands: the left hand's fingers, then the right hand's p i m a.
    for (const char *stamp : {"1", "2", "3", "4", "p", "i", "m", "a"}) {
        const QString text = QLatin1String(stamp);
        QAction *action = choice(tools_, QStringLiteral("StampTool") + text, text, QStringLiteral("stamp"));
        action->setToolTip(QStringLiteral("指法 ") + text);
        action->setStatusTip(action->toolTip());
        action->setProperty("stamp", text);
    }
    // Pen, the first width and the first colour start checked, so tool() first answers a black pen
    // of width 2.
    PenTool->setChecked(true);
    addSeparator();

    widths_ = new QActionGroup(this);
    const struct {
        const char *name;
        QString caption;
        float width;
    } widths[] = {{"ThinPen", QStringLiteral("细"), 2},
                  {"MediumPen", QStringLiteral("中"), 4},
                  {"ThickPen", QStringLiteral("粗"), 7}};
    // Widths go into the action data as floats and come back through toFloat().
    for (const auto &width : widths)
        choice(widths_, QLatin1String(width.name), width.caption, width.width);
    widths_->actions().at(0)->setChecked(true);
    addSeparator();

    colours_ = new QActionGroup(this);
    const struct {
        const char *name;
        QString caption;
        QRgb colour;
    } colours[] = {
        {"BlackInk", QStringLiteral("黑"), 0xff000000},  {"RedInk", QStringLiteral("红"), 0xffd81e1e},
        {"BlueInk", QStringLiteral("蓝"), 0xff1e50d8},   {"GreenInk", QStringLiteral("绿"), 0xff1a9a2a},
        {"OrangeInk", QStringLiteral("橙"), 0xfff07800}, {"PurpleInk", QStringLiteral("紫"), 0xff8a2be2}};
    // The colour goes in as an unsigned integer, matching the toUInt() read in tool().
    for (const auto &colour : colours)
        choice(colours_, QLatin1String(colour.name), colour.caption, static_cast<uint>(colour.colour))
            ->setIcon(colourIcon(colour.colour));
    colours_->actions().at(0)->setChecked(true);
    // Shows each button's icon beside its caption, so the colour swatches appear next to their
    // names.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addSeparator();

    // Plain actions outside any group, so triggering them never emits toolChanged.
    auto command = [this](const char *name, const QString &caption) {
        QAction *action = addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(caption);
        action->setStatusTip(caption);
        return action;
    };
    UndoMark = command("UndoMark", QStringLiteral("撤销"));
    UndoMark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoMark = command("RedoMark", QStringLiteral("重做"));
    RedoMark->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    DoneMarking = command("DoneMarking", QStringLiteral("完成"));

    // Any change in a group sends the whole tool, so a listener never has to combine partial
    // choices.
    for (QActionGroup *group : {tools_, widths_, colours_})
        connect(group, &QActionGroup::triggered, this, [this] { emit toolChanged(tool()); });
}

MarkTool MarkToolBar::tool() const {
    MarkTool tool;
    const QAction *chosen = tools_->checkedAction();
    // With nothing checked the kind falls back to the pen, and an unknown kind string also leaves
    // the pen.
    const QString kind = chosen ? chosen->data().toString() : QStringLiteral("pen");
    if (kind == QLatin1String("highlighter"))
        tool.kind = MarkTool::Kind::Highlighter;
    else if (kind == QLatin1String("eraser"))
        tool.kind = MarkTool::Kind::Eraser;
    else if (kind == QLatin1String("text"))
        tool.kind = MarkTool::Kind::Text;
    else if (kind == QLatin1String("stamp")) {
        tool.kind = MarkTool::Kind::Stamp;
        // Reached only when chosen is set, since the kind came from it.
        tool.stamp = chosen->property("stamp").toString();
    }
    // Without a checked width or colour the MarkTool defaults stand.
    if (const QAction *width = widths_->checkedAction())
        tool.screenWidth = width->data().toFloat();
    if (const QAction *colour = colours_->checkedAction())
        tool.colour = static_cast<QRgb>(colour->data().toUInt());
    return tool;
}

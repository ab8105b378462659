#pragma once

#include <QString>

class QWidget;

// Skins are Qt style sheets kept in ".skn" files. The built-in look is the application without a
// style sheet; a skin file that cannot be read leaves whatever look is in force.
class SkinEngine {
public:
    // Applies the style sheet in fileName to the whole application. Answers false, changing
    // nothing, when the file does not exist or cannot be read.
    bool loadFromFile(const QString &fileName);

    bool active() const { return active_; }
    void setActive(bool active);

    const QString &skinFile() const { return skinFile_; }

private:
    void apply() const;

    bool active_ = true;
    QString skinFile_;
    QString styleSheet_;
};

// Makes room for the caption of each push button, check box and radio button under root that is
// placed by hand (not by a layout) where it needs more than the style in force leaves it inside its
// border and padding: a push button first gives up the skin's side padding, then any button is
// widened, so a skin's padding or larger font never cuts a caption off. Run after a skin
// is applied and before a window of hand-placed controls is shown.
void fitCaptions(QWidget *root);
// The width a button's caption lacks in the room its style leaves it; 0 when it fits.
int captionShortfall(const QWidget *button);

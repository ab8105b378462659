#pragma once

#include <QString>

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

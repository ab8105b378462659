#pragma once

#include "Database.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
struct Favourite;

// The GTP favourites: Guitar Pro and TuxGuitar files kept whole in the catalogue file, each with a
// name, a category and a remark; listed, filtered by category, found by name, viewed and played in
// the program's own score view or opened in the desktop's program for their type, and deleted.
class TMediaForm : public QDialog {
    Q_OBJECT
public:
    explicit TMediaForm(QWidget *parent = nullptr);
    ~TMediaForm() override;

    // Kept while the program runs and shared by every window of this kind.
    struct UnitState {
        QString pendingFile;      // the file the next save stores
        QString pendingExtension; // stored with it, and the extension of the temporary copy
        QString currentName;      // the favourite last opened or double-clicked
    };
    static UnitState &unitState();
    // "tmp" with the pending extension, in the program folder.
    static QString temporaryCopyPath();
    // The same with the extension given.
    static QString temporaryCopyPath(QString extension);
    // The filter of the import dialog.
    static const QString OpenDialog1Filter;

    void FormCreate();
    void RadioButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void DBGrid1CellClick();
    void BitBtn4Click();
    // Shows the current favourite in the score view, as a double-click does.
    void ViewButtonClick();
    void DBGrid1DblClick();
    void BitBtn3Click();
    void BitBtn5Click();
    void ComboBox2Change();
    bool FileInUse(const QString &path);

    QComboBox *ComboBox2;
    QLineEdit *Edit3;
    QPushButton *BitBtn5;
    QTableWidget *DBGrid1;
    QLineEdit *Edit2;
    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1, *BitBtn2, *ViewButton, *BitBtn4, *BitBtn3;
    QRadioButton *RadioButton1, *RadioButton2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    db::Connection &catalogue();
    // Every favourite again, the first one current.
    void Reload();
    void showFavourites(const std::vector<Favourite> &favourites);
    // What open and double-click share: the current row's file written to the temporary copy (on a
    // worker, streamed from the row), which becomes the pending file, the list reloaded and the row's
    // texts in the boxes; then runs then. Nothing more when there is no row to open.
    void copyCurrentFavourite(std::function<void()> then);
    // The dialog's commands, held back while a file is stored or copied.
    QList<QWidget *> commandSurfaces() const;
    void clearBoxes();
    // The song information of the row's file as the row's tooltip.
    void ShowSongInfo(int row);
    // The temporary copy just written, in a score view beside this window.
    void viewPendingFile();

    std::optional<db::Connection> catalogue_;
};

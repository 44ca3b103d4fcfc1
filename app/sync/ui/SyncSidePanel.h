// One side's frame on the synchronization wizard's page of root directories: the folder below
// which documents copied to that side are written, whether that side is portable, and the
// volume name and label of its medium, with the checks before the run.
#pragma once

#include <QGroupBox>
#include <QString>
#include <functional>

#include "app/sync/SyncSides.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace klv {

struct MediaFields;

class SyncSidePanel : public QGroupBox {
    Q_OBJECT
public:
    // The target's frame ("fraDest") or the source's ("fraSrc").
    SyncSidePanel(bool target, QWidget* parent);

    // The catalogue whose folder a portable side takes.
    std::function<QString()> databasePath;
    // Whether the page of root directories is shown: the portable box acts only then.
    std::function<bool()> pageShown;

    bool isTarget() const { return target_; }
    QString directory() const;
    void setDirectory(const QString& dir);
    // A folder chosen for the side, as in the folder browser: it is also remembered for the run.
    void chooseDirectory(const QString& dir);
    bool isPortable() const;
    void setPortable(bool on);
    // The hidden "Add new entries" box of the side.
    bool addsNew() const;
    void setAddsNew(bool on);
    void setAddNewEnabled(bool on);
    // New entries are no longer added to this side: its folder and portable box are let go.
    void stopAddingNew();
    // The side needs no root directory, or has a usable one with its medium.
    bool valid() const;
    // The checks before the run: the first one that fails says what is missing and takes the
    // focus there. A portable folder on a fixed drive then gets its label file (false when its
    // disk does not answer).
    bool check();
    // The values the run reads; db is the side's catalogue.
    SyncSide values(const QString& db) const;

signals:
    // A field the validity of the settings depends on changed.
    void changed();
    // The hidden "Add new entries" box changed.
    void addsNewToggled(bool on);

private:
    void selectDirectoryClick();
    void portableClick();
    void directoryChanged();
    // The fields as for no folder: placeholders to fill in.
    void showNoMedium(MediaFields& fields);
    // A portable folder on a fixed drive gets its label file; false when its disk did not answer
    // (said so) or the wait was cancelled.
    bool writePortableLabel();

    bool target_;
    QCheckBox* portable_ = nullptr;
    QCheckBox* addNew_ = nullptr;
    QPushButton* selectDirectory_ = nullptr;
    QLineEdit* directory_ = nullptr;
    QLineEdit* volumeName_ = nullptr;
    QComboBox* label_ = nullptr;
    NotedMedium medium_;  // the folder's, as the fields show it
};

}  // namespace klv

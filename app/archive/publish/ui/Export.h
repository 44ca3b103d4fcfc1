// The publish dialog: the publish folder, the medium's volume name and label, the published
// catalogue's name, and the one start button that begins, stops, resumes and closes the run.
#pragma once

// Modal over the main window. The first press checks the published catalogue (creating it, or
// asking its login when it has one) and then publishes the items one at a time on the one
// runner of long operations, so Stop takes effect between any two items; their copies and rows
// are settled in batches (PublishRun) over one connection to the published catalogue, always
// before the run stops or closes. An item that fails is said, recorded, and the run goes on
// with the next one.

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "app/archive/publish/Publish.h"
#include "app/common/ui/LongOperationDialog.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace klv {

class Export : public LongOperationDialog {
    Q_OBJECT
public:
    explicit Export(const QList<qint32>& ids, QWidget* parent = nullptr);
    ~Export() override;

    qint64 SpaceEstimate() const { return spaceEstimate_; }
    QString PublishDbPath() const { return publishDbPath_; }
    // The items that failed in this run, with the message said for each.
    const QList<std::pair<qint32, QString>>& Failures() const { return failures_; }

    // Makes dir the publish folder, as a choice in the folder browser does. The run writes to the
    // medium remembered with it, else to the one there now.
    void choosePublishDir(const QString& dir, const std::optional<NotedMedium>& remembered = std::nullopt);

private:
    void selectDirectory();
    void listDatabases();
    void checkSpace();
    void updateOkButton();
    LongOperation::Begin begin();
    bool preparePublishedCatalogue();
    bool createPublishedCatalogue();
    void said(qint32 id, int code);

    QList<qint32> ids_;
    QString publishDir_;
    // The publish folder's medium, noted when the folder was chosen.
    NotedMedium publishMedium_;
    // The run's media from the first press on: the catalogue is made and labelled only there.
    RunMedia media_;
    QString publishDbPath_;
    qint64 spaceEstimate_ = 0;
    bool spaceOk_ = true;
    QList<std::pair<qint32, QString>> failures_;
    std::unique_ptr<PublishRun> publishing_;

    QPushButton* cmdSelectDirectory = nullptr;
    QLineEdit* txtPublishDir = nullptr;
    QLineEdit* vol_label = nullptr;
    QComboBox* VolLabels = nullptr;
    QComboBox* DBList = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* Ok = nullptr;
};

// The Publish command: "No Items to Publish." when nothing is selected, else the dialog.
void ShowPublishDialog(const QList<qint32>& ids, QWidget* parent);

}  // namespace klv

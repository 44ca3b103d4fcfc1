// A restore dialog for tests: records the items it was shown for and lets a test act as the user.
#pragma once

#include <QList>
#include <functional>

#include "app/storage/layers/TransformStoredFile.h"

class ScriptedRestore : public klv::RestoreOffer {
public:
    std::function<void(QList<qint32>&)> onShow;
    QList<QList<qint32>> shown;
    void ShowRestoreDialog(QList<qint32>& ids) override {
        shown << ids;
        if (onShow) onShow(ids);
    }
};

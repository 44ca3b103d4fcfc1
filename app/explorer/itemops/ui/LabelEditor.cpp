#include "app/explorer/itemops/ui/LabelEditor.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "app/common/HandlerGuard.h"

namespace klv {

namespace {

const char* const kEditorName = "LabelEdit";

class LabelLineEdit : public QLineEdit {
public:
    LabelLineEdit(QAbstractItemView* view, QString original, LabelCommit commit)
        : QLineEdit(view->viewport()),
          view_(view),
          original_(std::move(original)),
          commit_(std::move(commit)) {
        setObjectName(QLatin1String(kEditorName));
        setText(original_);
        selectAll();
        connect(this, &QLineEdit::editingFinished, this, [this] { finish(true); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QLineEdit::keyPressEvent(event);
        // The line edit lets Enter pass on; the view under it would take it as its own Enter
        // and open the row.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }

private:
    void finish(bool commit) {
        // A message box of the rename takes the focus and would finish the edit a second time.
        if (finished_) return;
        finished_ = true;
        setObjectName(QString());
        const QString text = this->text();
        QPointer<QAbstractItemView> view = view_;
        hide();
        if (commit && text != original_)
            RunGuarded(QStringLiteral("AfterLabelEdit"), [&] { (void)commit_(text); });
        if (view) view->setFocus();
        deleteLater();
    }

    QPointer<QAbstractItemView> view_;
    QString original_;
    LabelCommit commit_;
    bool finished_ = false;
};

}  // namespace

void EditLabel(QAbstractItemView* view, const QModelIndex& index, const QString& text, LabelCommit commit) {
    if (!view || !index.isValid()) return;
    if (view->viewport()->findChild<QLineEdit*>(QLatin1String(kEditorName), Qt::FindDirectChildrenOnly))
        return;
    view->scrollTo(index);
    QRect cell = view->visualRect(index);
    // Room for a name longer than the cell's text.
    cell.setWidth(qMax(cell.width(), view->viewport()->width() - cell.left()));
    auto* edit = new LabelLineEdit(view, text, std::move(commit));
    edit->setGeometry(cell);
    edit->show();
    edit->setFocus();
}

}  // namespace klv

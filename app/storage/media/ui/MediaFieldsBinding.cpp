/*
 * Carries the medium fields out of a dialog's widgets into plain values and back, so the logic
 * between the two calls needs no widgets. Neither function keeps state.
 */
#include "app/storage/media/ui/MediaFieldsBinding.h"

#include <QComboBox>
#include <QLineEdit>

namespace klv {

MediaFields ReadMediaFields(const QLineEdit* volumeName, const QComboBox* label) {
    MediaFields f;
    f.volumeName.text = volumeName->text();
    f.volumeName.enabled = volumeName->isEnabled();
    // isHidden tells the widget's own setting; isVisible would also be false while the window is
    // not yet shown.
    f.volumeName.visible = !volumeName->isHidden();
    f.label.text = label->currentText();
    f.label.enabled = label->isEnabled();
    f.label.visible = !label->isHidden();
    for (int i = 0; i < label->count(); ++i) f.label.list << label->itemText(i);
    return f;
}

void ApplyMediaFields(const MediaFields& f, QLineEdit* volumeName, QComboBox* label) {
    volumeName->setText(f.volumeName.text);
    volumeName->setEnabled(f.volumeName.enabled);
    volumeName->setVisible(f.volumeName.visible);
    QStringList items;
    for (int i = 0; i < label->count(); ++i) items << label->itemText(i);
    // An unchanged list is left alone, which spares the combo a clear and refill.
    if (items != f.label.list) {
        label->clear();
        label->addItems(f.label.list);
    }
    // Filling the list may pick an entry; the text shown is the one the logic chose.
    label->setEditText(f.label.text);
    label->setEnabled(f.label.enabled);
    label->setVisible(f.label.visible);
    // Focus comes after the enabled states, since a disabled widget cannot take it.
    if (f.focus == MediaFocus::VolumeName && volumeName->isEnabled()) volumeName->setFocus();
    if (f.focus == MediaFocus::Label && label->isEnabled()) label->setFocus();
    if (f.selectLabelText && label->lineEdit()) label->lineEdit()->selectAll();
}

}  // namespace klv

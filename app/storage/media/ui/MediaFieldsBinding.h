// Copies the medium fields between their plain values and a dialog's two widgets.
#pragma once

#include "app/storage/media/MediaFields.h"

class QComboBox;
class QLineEdit;

namespace klv {

MediaFields ReadMediaFields(const QLineEdit* volumeName, const QComboBox* label);
// Shows the values: texts, enabled and visible states, the label list, focus and selection.
void ApplyMediaFields(const MediaFields& fields, QLineEdit* volumeName, QComboBox* label);

}  // namespace klv

// Editing the label of a tree node or a list row in place: a line edit over the cell.
#pragma once

// Enter, or focus moving elsewhere, commits; Escape cancels. The commit hands the new text to
// a rename routine that returns the label edit's Cancel value: on 0 the label shows the new
// name (the item news redraws the cell), on 1 it keeps the old one. An unchanged text commits
// nothing. One editor per view at a time.

#include <QModelIndex>
#include <QString>
#include <functional>

class QAbstractItemView;

namespace klv {

using LabelCommit = std::function<int(const QString& newText)>;

// Opens the editor over index with text; nothing for an invalid index or while the view
// already has an editor open.
void EditLabel(QAbstractItemView* view, const QModelIndex& index, const QString& text, LabelCommit commit);

}  // namespace klv

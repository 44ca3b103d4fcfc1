/*
 * Forwards each cursor, field and edit call to the RecordsetImpl it owns, keeping the engine's
 * types out of the public header. State and error checks live behind impl_, which Close() leaves
 * in place, so a later call still reaches it and is answered there. The pointer handed to the
 * constructor must not be null, as the members use it unchecked.
 */
#include "platform/dao/Recordset.h"

#include "platform/dao/RecordsetImpl.h"

namespace dao {

Recordset::Recordset(std::unique_ptr<detail::RecordsetImpl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting impl_ needs the complete RecordsetImpl, which the header only
// declares.
Recordset::~Recordset() = default;

void Recordset::MoveFirst() { impl_->moveFirst(); }
void Recordset::MoveNext() { impl_->moveNext(); }
void Recordset::MovePrevious() { impl_->movePrevious(); }
void Recordset::MoveLast() { impl_->moveLast(); }
bool Recordset::IsEOF() const { return impl_->isEOF(); }
bool Recordset::IsBOF() const { return impl_->isBOF(); }
long long Recordset::RecordCount() const { return impl_->recordCount(); }
long long Recordset::AbsolutePosition() const { return impl_->absolutePosition(); }
QVariant Recordset::Field(const QString& name) const { return impl_->field(name); }
QVariant Recordset::Field(int index) const { return impl_->field(index); }
void Recordset::SetField(const QString& name, const QVariant& value) { impl_->setField(name, value); }
QStringList Recordset::FieldNames() const { return impl_->fieldNames(); }
int Recordset::FieldCount() const { return impl_->fieldCount(); }
bool Recordset::HasField(const QString& name) const { return impl_->hasField(name); }
void Recordset::AddNew() { impl_->addNew(); }
void Recordset::Edit() { impl_->edit(); }
void Recordset::Update() { impl_->update(); }
void Recordset::CancelUpdate() { impl_->cancelUpdate(); }
void Recordset::Delete() { impl_->remove(); }
EditMode Recordset::GetEditMode() const { return impl_->editMode(); }
bool Recordset::Updatable() const { return impl_->updatable(); }
void Recordset::MoveToLastModified() { impl_->moveToLastModified(); }
void Recordset::Close() { impl_->close(); }
bool Recordset::IsOpen() const { return impl_->isOpen(); }

}  // namespace dao

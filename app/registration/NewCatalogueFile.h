// A new, empty catalogue put where a window chose it on a destination (the other catalogue of a
// synchronization, a publish's catalogue): made on this machine's disk, the one way a catalogue is
// made, then written whole beside its place and put there by the caller's own act.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace klv {

// The bytes of a new, empty catalogue without a login, made in a private scratch folder. Nothing
// when it could not be made; it was said (its own box, or "A new database cannot be written in the
// folder of <path>.", owner's).
std::optional<QByteArray> NewCatalogueBytes(const QString& path, QObject* owner);

// The caller's act that puts the durable temporary (a name beside path) in path's place: 0, or an
// errno; refused, when set, is the whole of what the user is told then.
using CataloguePlacing = std::function<int(const QString& temporary, QString& refused)>;

// Writes bytes under a temporary name beside path, on its medium, and has place put it there; the
// folder is flushed once it is. The temporary goes on any failure. Empty text, or what the user is
// told. Runs where its caller's door puts it (FileDoor.h); DoorCancelled from place passes.
QString PlaceNewCatalogue(const QByteArray& bytes, const QString& path, const CataloguePlacing& place);

// "The new database could not take the place of <path>: <why>"
QString NewCatalogueNotPlaced(const QString& path, const QString& why);

}  // namespace klv

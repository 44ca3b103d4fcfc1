// The media a run writes to, as they were when the user chose a folder on each: a run checks at
// its start and before each copy and each commit that its destination is still that medium.
#pragma once

// A medium is known by its file system's own identity (its UUID where the system gives one,
// else its f_fsid), its mount point (through the volume table, which tests fake), the device,
// file system type and name the table gives it, the device number of its root folder as the
// kernel reports it, and the content of the label file at its root. An unmounted medium leaves
// its bare mount-point folder behind on another file system, anywhere a user mounted it; a
// swapped one brings another file system, device, name or label file, or another disk through
// the same device at the same point: either way nothing may be written, labelled, verified,
// recorded or trusted there. So the medium is noted when its folder is chosen, not at the first
// write, which would note whatever lies there then, and a folder remembered for a later run
// keeps the medium it was chosen on.
//
// A check asks whether the volume table changed, one poll of the table the program keeps open
// (the kernel reports every mount and unmount, and another medium only ever comes by one); only
// when it did is the whole comparison made again. A label file rewritten on the medium while it
// stays mounted leaves it the same medium.

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "app/storage/files/WatchedRead.h"
#include "platform/volumes/NotedMedium.h"

namespace klv {

// The medium that carries folder now (ready or not); not noted when folder lies on no volume or
// its root cannot be reached.
NotedMedium NoteMedium(const QString& folder);

// The program wrote the label file at the medium's root: what it holds now is the medium's from
// here on. Nothing changes unless the root is still that medium's.
void NoteLabelWritten(NotedMedium& medium);

// Empty while folder lies on the medium as noted: mounted where it was, the same file system
// with the same name and label file, and ready; else what the user is told. A medium never
// noted is not there. What the comparison found is kept in medium, so the next look is quick.
QString CheckNotedMedium(NotedMedium& medium, const QString& folder);

// A dialog opening again on a folder remembered with the medium it was chosen on: True while that
// medium is there. Otherwise "Drive is not ready." says that it is not, and nothing is asked about
// whatever lies at its mount point now (the bare mount point, or another disk); Retry looks
// again. False once the user cancels, or when the medium does not answer (the door says so; then
// answered, when given, is set false).
bool RememberedMediumThere(NotedMedium medium, const QString& folder, QObject* owner = nullptr,
                           bool* answered = nullptr);

class RunMedia {
public:
    RunMedia() = default;
    // A run that begins on the medium chosen for it.
    explicit RunMedia(const NotedMedium& chosen) { note(chosen); }

    // The watch of the run these media are a run's: every look that reaches a disk (a medium's
    // root, its label file) is made on a reading thread under it, so a medium that stopped
    // answering ends the look with the stall limit or at Stop, never the window; such a look
    // says the medium did not answer, and the run stops. Without one, where it is called. A look
    // whose answer the volume table gives alone (no mount or unmount since the last) stays here.
    void watchWith(ReadWatch watch) { watch_ = std::move(watch); }

    // Takes a medium noted when its folder was chosen, unless one noted before has its root.
    void note(const NotedMedium& chosen);
    // Notes the medium that carries folder now, unless a medium noted before holds it: for a
    // destination nobody chose (a document's own folder), once its identity was checked.
    void note(const QString& folder);
    // Empty while folder lies on a medium noted and that medium checks (CheckNotedMedium); else
    // what the user is told. A folder on no medium noted yet has its medium noted now, and passes.
    QString checkOrNote(const QString& folder);
    // The medium that carries folder now was checked to be the one a row names: it is the one
    // the run writes there from now on, in place of any noted before at its mount point.
    void noteConfirmed(const QString& folder);
    // checkOrNote(), throwing NumberedError 68 (device unavailable) with its text.
    void requireOrNote(const QString& folder);
    // The run wrote the label file of the medium holding folder: what it holds now is the
    // medium's from here on. Nothing changes unless the medium still checks.
    void labelWritten(const QString& folder);
    // After a failure: why, when a medium the run noted is gone (what a check would say), so the
    // run stops with that cause rather than the failure's, which the medium's going brought;
    // empty while every one checks. Notes nothing.
    QString whyGone();
    // The medium noted for folder as the run knows it now (its label file once written); not
    // noted when there is none.
    NotedMedium notedFor(const QString& folder);

private:
    NotedMedium* noted(const QString& folder);
    // The medium that carries folder now, looked at under the watch.
    NotedMedium lookAt(const QString& folder);
    // CheckNotedMedium of m under the watch.
    QString check(NotedMedium& m, const QString& folder);
    QList<NotedMedium> media_;
    std::optional<ReadWatch> watch_;
};

// Whether an error of an item means every later item of the run would meet it too: no room
// left on the medium (61), or the medium gone (68). A run stops after the first such item.
bool StopsTheRun(int errorNumber);

// The one message of a run stopped so: why, and how many items were not done.
QString RunStoppedMessage(const QString& why, int notDone);

// For a window's Begin: true while folder lies on the medium noted in media (checkOrNote) and,
// with ready, that medium is ready (CheckMediaLabel). Looked at through the door (FileDoor.h) on
// a copy of media, kept once the look returns: a medium that did not answer throws
// DiskDidNotAnswer naming folder, a look cancelled DoorCancelled.
bool MediumThereThroughDoor(RunMedia& media, const QString& folder, bool ready);

// Writes the label file of a noted medium (VolNameAndLabel's rules, not forced) only while
// folder still lies on it; afterwards media knows the new label. False when the medium is gone
// (nothing written) or the label file does not name that identity now. On the window's thread it
// is done through the door, as MediumThereThroughDoor is.
bool LabelNotedMedium(RunMedia& media, const QString& folder, const QString& volumeName,
                      const QString& label);

}  // namespace klv
